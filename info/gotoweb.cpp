// SPDX-License-Identifier: GPL-3.0-or-later
#include "info/gotoweb.h"

#include <QProcess>

// The component's own defaults: its maker's home page and contact address.
TGoToWeb::TGoToWeb(QObject* parent)
    : QObject(parent), m_url(QStringLiteral("https://zbq-zovozerivador.example/")),
      m_email(QStringLiteral("contact@zbq-zovozerivador.example"))
{
}

bool TGoToWeb::GoToWeb()
{
    // The address goes to the opener as a single argument, with no shell in between, so no
    // character in it is ever interpreted.
    return QProcess::startDetached(QString::fromLatin1(Opener), {m_url});
}
