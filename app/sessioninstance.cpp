// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sessioninstance.h"

#include "app/applicationadaptor.h"
#include "base/handlererror.h"
#include "player/cd_audio/emcideviceerror.h"
#include "player/discargument.h"
#include "player/unit1.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
const QString interfaceName = QStringLiteral("org.freedesktop.Application");
// Answered by a player still starting, or ending, which has no window to take a disc.
const QString noWindowError = QStringLiteral("io.example.zbq.BroltPlayer.NoWindow");
// How long a later start waits for the running player's answer: past it, the running one counts
// as hung, and the new start plays on its own.
constexpr int answerWithinMs = 2500;
// A drive can take seconds to spin up before its disc opens: a disc still opening by then is
// answered as taken, so the later start never waits that long; a refusal after it is the running
// player's own error box.
constexpr int takenAfterMs = 1000;

// The desktop's leave for the running player to take the focus (xdg-activation, on Wayland).
QString activationToken(const QVariantMap& platformData)
{
    return platformData.value(QStringLiteral("activation-token")).toString();
}
} // namespace

SessionInstance::SessionInstance(QObject* parent)
    : QObject(parent), m_connection(QDBusConnection::sessionBus())
{
}

SessionInstance::~SessionInstance()
{
    if (!m_claimed)
        return;
    m_connection.unregisterService(serviceName);
    m_connection.unregisterObject(objectPath);
}

SessionInstance::Claim SessionInstance::claim()
{
    if (!m_connection.isConnected())
        return Claim::NoBus;
    // The interface is there before the name, so that a call to the name always finds it; it is
    // answered once the event loop runs.
    new ApplicationAdaptor(this);
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return Claim::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_connection.interface()->registerService(serviceName,
                                                  QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_claimed = true;
        return Claim::Claimed;
    }
    m_connection.unregisterObject(objectPath);
    return reply.isValid() ? Claim::HeldByAnother : Claim::NoBus;
}

QString SessionInstance::addressOf(const QString& argument)
{
    if (DiscArgument::isAddress(argument))
        return argument;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(argument));
    // A drive by its device file is a cdda:// address, as the desktop names one.
    if (DiscArgument::isDeviceFile(path))
        return QStringLiteral("cdda://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

SessionInstance::HandOver SessionInstance::handOver(const QString& address, QString* error)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return HandOver::NoAnswer;
    // The launcher's token is the running player's to use: this start shows no window.
    QVariantMap platformData;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        platformData.insert(QStringLiteral("activation-token"), token);
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, objectPath, interfaceName,
        address.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!address.isEmpty())
        call << QStringList{address};
    call << platformData;
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerWithinMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return HandOver::Done;
    if (reply.errorName() == EMCIDeviceError::busName()) {
        *error = reply.errorMessage();
        return HandOver::Refused;
    }
    return HandOver::NoAnswer;
}

void SessionInstance::activate(const QVariantMap& platformData)
{
    if (!Form1) {
        sendErrorReply(noWindowError, QStringLiteral("the player has no window now"));
        return;
    }
    Form1->comeToFront(activationToken(platformData));
}

void SessionInstance::open(const QStringList& uris, const QVariantMap& platformData)
{
    if (!Form1 || uris.isEmpty()) {
        activate(platformData);
        return;
    }
    const QDBusMessage call = message();
    call.setDelayedReply(true);
    const auto answered = std::make_shared<bool>(false);
    QTimer::singleShot(takenAfterMs, this, [this, call, answered] {
        if (!std::exchange(*answered, true))
            m_connection.send(call.createReply());
    });
    // Of several, the first: a later start names the rest on its own stderr.
    Form1->openDisc(uris.constFirst(), [connection = m_connection, call, answered,
                                        token = activationToken(platformData)](
                                           const QString& error) mutable {
        if (error.isEmpty() && Form1)
            Form1->comeToFront(token);
        if (std::exchange(*answered, true)) {
            if (!error.isEmpty())
                HandlerError::run([&] { throw EMCIDeviceError(error); });
            return;
        }
        connection.send(error.isEmpty() ? call.createReply()
                                        : call.createErrorReply(EMCIDeviceError::busName(), error));
    });
}
