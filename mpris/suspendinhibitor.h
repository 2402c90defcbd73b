// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/cdaudioplayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QVariantMap>
#include <optional>

class QDBusPendingCallWatcher;
class QTimer;

// Keeps the computer from suspending by itself while the device plays, and only then: paused,
// stopped, at the end of the disc, with the disc out and once the program ends, it may suspend
// again. The screen may still blank and lock. It asks the desktop portal first, where the
// desktop runs one, then the power-management service of KDE and Xfce, then GNOME's session
// manager; where none answers, play goes on without. The portal grants a request at once and
// says later, in the request's Response, whether its back-end could hold off suspend (Xfce's
// cannot): only a response of 0 counts as held, and one that never comes counts as refused. Every
// call is asynchronous but the release at exit, which is waited for briefly so that it reaches the
// service before the program ends.
class SuspendInhibitor : public QObject
{
    Q_OBJECT

public:
    SuspendInhibitor(const QDBusConnection& connection, const CdAudioPlayer* device,
                     QObject* parent);
    ~SuspendInhibitor() override;

    SuspendInhibitor(const SuspendInhibitor&) = delete;
    SuspendInhibitor& operator=(const SuspendInhibitor&) = delete;

private slots:
    // The portal's answer to a request, in its Response signal: 0 granted, else refused.
    void portalResponded(uint response, const QVariantMap& results);

private:
    void follow(CdAudioPlayer::Mode mode);
    void ask(int service);
    void answered(QDBusPendingCallWatcher* call);
    void refused();
    void stopListening();
    void release();

    QDBusConnection m_connection;
    bool m_wanted = false;
    int m_service = 0; // the service asked first: the one that answered last time
    QDBusPendingCallWatcher* m_asking = nullptr;
    // A portal request whose Response has not come yet: its object, and the bound on the wait.
    QString m_portalRequest;
    QTimer* m_portalWait = nullptr;
    bool m_pendingResponse = false;
    std::optional<uint> m_earlyResponse; // a Response that came before the call's answer
    uint m_tokens = 0;
    std::optional<QDBusMessage> m_release;       // the call that ends the inhibition held
    std::optional<QDBusPendingCall> m_releasing; // the last release sent
};
