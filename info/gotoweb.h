// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// The link component: opens a web address in the user's web browser through the desktop's own
// opener, and shows nothing when it cannot.
class TGoToWeb : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Url READ Url WRITE setUrl)
    Q_PROPERTY(QString EMail READ EMail WRITE setEMail)

public:
    explicit TGoToWeb(QObject* parent = nullptr);

    QString Url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }
    QString EMail() const { return m_email; }
    void setEMail(const QString& email) { m_email = email; }

    // Starts the desktop's opener for Url without waiting for it; true when it was started.
    bool GoToWeb();

    // The program the desktop opens web addresses with, looked up on PATH.
    static constexpr const char* Opener = "xdg-open";

private:
    QString m_url;
    QString m_email;
};
