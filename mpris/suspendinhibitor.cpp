// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/suspendinhibitor.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <utility>

namespace {

// The flag of automatic suspend, the same in the portal and in GNOME's session manager.
constexpr uint suspendFlag = 4;
// How long the program waits at exit for the service to have the release.
constexpr int releaseAtExitMs = 1000;
// How long a portal request may go without its Response before it counts as refused: the portal
// answers within milliseconds of its back-end, but sends nothing at all where its permission
// store denies every flag; play must not go on unguarded for long meanwhile.
constexpr int portalResponseMs = 3000;

enum Service
{
    Portal,
    PowerManagement,
    GnomeSession,
    serviceCount
};

QString reason()
{
    return QStringLiteral("Playing an audio CD");
}

// The object of the portal's request for `token`, which the portal names after the caller's
// unique name: known before the call, so that its Response cannot come before it is listened for.
QString portalRequestPath(const QDBusConnection& connection, const QString& token)
{
    QString sender = connection.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

QDBusMessage inhibitCall(int service, const QString& portalToken = QString())
{
    const QString application = QCoreApplication::applicationName();
    QDBusMessage call;
    switch (service) {
    case Portal:
        call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                              QStringLiteral("/org/freedesktop/portal/desktop"),
                                              QStringLiteral("org.freedesktop.portal.Inhibit"),
                                              QStringLiteral("Inhibit"));
        call << QString() << suspendFlag
             << QVariantMap{{QStringLiteral("reason"), reason()},
                            {QStringLiteral("handle_token"), portalToken}};
        // Asked only where the desktop runs it: on one that does not, a portal started here may
        // pass the request to a back-end that cannot hold off suspend, and still answer.
        call.setAutoStartService(false);
        break;
    case PowerManagement:
        call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.PowerManagement"),
            QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
            QStringLiteral("org.freedesktop.PowerManagement.Inhibit"), QStringLiteral("Inhibit"));
        call << application << reason();
        break;
    default:
        call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
            QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
        call << application << 0u << reason() << suspendFlag;
        break;
    }
    return call;
}

// The call that ends the inhibition a service granted with `reply`; none for an answer that
// grants nothing.
std::optional<QDBusMessage> releaseCall(int service, const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QVariant granted = reply.arguments().value(0);
    const QDBusMessage asked = inhibitCall(service);
    if (service == Portal) {
        // The portal grants a request object, ended by closing it.
        if (reply.signature() != QLatin1String("o"))
            return std::nullopt;
        return QDBusMessage::createMethodCall(
            asked.service(), granted.value<QDBusObjectPath>().path(),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"));
    }
    if (reply.signature() != QLatin1String("u"))
        return std::nullopt;
    QDBusMessage release = QDBusMessage::createMethodCall(
        asked.service(), asked.path(), asked.interface(),
        service == PowerManagement ? QStringLiteral("UnInhibit") : QStringLiteral("Uninhibit"));
    release << granted.toUInt();
    return release;
}

// The answers come on the bus's own thread, so the user-interface thread may wait for one.
void waitFor(const QDBusPendingCall& call, const QDeadlineTimer& deadline)
{
    while (!call.isFinished() && !deadline.hasExpired())
        QThread::msleep(5);
}

} // namespace

SuspendInhibitor::SuspendInhibitor(const QDBusConnection& connection, const CdAudioPlayer* device,
                                   QObject* parent)
    : QObject(parent), m_connection(connection)
{
    connect(device, &CdAudioPlayer::modeChanged, this, &SuspendInhibitor::follow);
    connect(device, &CdAudioPlayer::discChanged, this, [this, device] { follow(device->mode()); });
    follow(device->mode());
}

SuspendInhibitor::~SuspendInhibitor()
{
    const QDeadlineTimer deadline(releaseAtExitMs);
    if (m_asking) {
        waitFor(*m_asking, deadline);
        m_release = releaseCall(m_service, m_asking->reply());
    }
    if (m_release)
        release();
    if (m_releasing)
        waitFor(*m_releasing, deadline);
}

void SuspendInhibitor::follow(CdAudioPlayer::Mode mode)
{
    m_wanted = mode == CdAudioPlayer::Mode::Playing;
    // With a call under way, or a portal request not yet answered, the answer decides.
    if (m_asking || m_pendingResponse)
        return;
    if (m_wanted && !m_release)
        ask(m_service);
    else if (!m_wanted && m_release)
        release();
}

void SuspendInhibitor::ask(int service)
{
    m_service = service;
    QString token;
    if (service == Portal) {
        token = QStringLiteral("brolt%1").arg(++m_tokens);
        m_portalRequest = portalRequestPath(m_connection, token);
        m_connection.connect(QStringLiteral("org.freedesktop.portal.Desktop"), m_portalRequest,
                             QStringLiteral("org.freedesktop.portal.Request"),
                             QStringLiteral("Response"), this,
                             SLOT(portalResponded(uint, QVariantMap)));
    }
    m_asking =
        new QDBusPendingCallWatcher(m_connection.asyncCall(inhibitCall(service, token)), this);
    connect(m_asking, &QDBusPendingCallWatcher::finished, this, &SuspendInhibitor::answered);
}

void SuspendInhibitor::answered(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    m_asking = nullptr;
    std::optional<QDBusMessage> release = releaseCall(m_service, call->reply());
    if (!release) {
        m_earlyResponse.reset();
        stopListening();
        refused();
        return;
    }
    if (m_service == Portal && !m_portalRequest.isEmpty()) {
        // Granted as a request only: held once its Response says so. The request's own path
        // is the one to close, whichever the portal gave.
        m_release = release;
        if (!m_portalWait) {
            m_portalWait = new QTimer(this);
            m_portalWait->setSingleShot(true);
            connect(m_portalWait, &QTimer::timeout, this, [this] { portalResponded(2, {}); });
        }
        m_portalWait->start(portalResponseMs);
        m_pendingResponse = true;
        if (const std::optional<uint> early = std::exchange(m_earlyResponse, std::nullopt))
            portalResponded(*early, {});
        return;
    }
    m_release = release;
    if (!m_wanted)
        this->release();
}

void SuspendInhibitor::portalResponded(uint response, const QVariantMap&)
{
    if (m_asking && m_service == Portal) {
        m_earlyResponse = response; // before the call's own answer: taken with it
        return;
    }
    if (!m_pendingResponse)
        return; // an answer to a request already given up
    m_pendingResponse = false;
    m_portalWait->stop();
    stopListening();
    if (response != 0) {
        // Refused by the back-end, or never answered: the request is closed, and the next
        // service asked.
        release();
        refused();
        return;
    }
    if (!m_wanted)
        release();
}

void SuspendInhibitor::refused()
{
    // Not there, or it would not: the next one, until none is left. Then play goes on without,
    // and the next play asks again from the first.
    if (m_wanted && m_service + 1 < serviceCount)
        ask(m_service + 1);
    else
        m_service = 0;
}

void SuspendInhibitor::stopListening()
{
    if (m_portalRequest.isEmpty())
        return;
    m_connection.disconnect(QStringLiteral("org.freedesktop.portal.Desktop"), m_portalRequest,
                            QStringLiteral("org.freedesktop.portal.Request"),
                            QStringLiteral("Response"), this,
                            SLOT(portalResponded(uint, QVariantMap)));
    m_portalRequest.clear();
}

void SuspendInhibitor::release()
{
    m_releasing = m_connection.asyncCall(*m_release);
    m_release.reset();
}
