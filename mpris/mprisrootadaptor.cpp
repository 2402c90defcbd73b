// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mprisrootadaptor.h"

#include "mpris/mprisservice.h"
#include "player/unit1.h"

// Answers the desktop's identity questions with fixed strings and hands its requests to the
// service, where Quit runs the window's Button2Click handler so that an exception there becomes
// the call's error reply.
MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Temra Sound Brolt Player (CD)");
}

QString MprisRootAdaptor::DesktopEntry() const
{
    return QStringLiteral("brolt-player");
}

void MprisRootAdaptor::Raise()
{
    m_service->raiseWindow();
}

void MprisRootAdaptor::Quit()
{
    m_service->run(m_service->currentCall(), &TForm1::Button2Click, this);
}
