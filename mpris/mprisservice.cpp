#include "mpris/mprisservice.h"

#include "app/handlererror.h"
#include "mpris/mprisplayeradaptor.h"
#include "mpris/mprisrootadaptor.h"
#include "mpris/trackmetadata.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QTimer>

MprisService::MprisService(TForm1* window)
    : QObject(window), m_window(window), m_connection(QDBusConnection::sessionBus())
{
    if (!m_connection.isConnected())
        return;
    new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second player running takes a name of its own, as the interface provides.
    for (const QString& name :
         {serviceName,
          serviceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        if (m_connection.registerService(name)) {
            m_busName = name;
            break;
        }
    }
    if (m_busName.isEmpty()) {
        m_connection.unregisterObject(objectPath);
        return;
    }
    // The readout's tick and the device's own changes are all the watching there is.
    connect(m_window->Timer1, &QTimer::timeout, this, &MprisService::refresh);
    connect(m_window->MediaPlayer1, &CdAudioPlayer::modeChanged, this, &MprisService::refresh);
    refresh();
}

MprisService::~MprisService()
{
    if (m_busName.isEmpty())
        return;
    m_connection.unregisterService(m_busName);
    m_connection.unregisterObject(objectPath);
}

QString MprisService::playbackStatus() const
{
    switch (m_window->MediaPlayer1->mode()) {
    case CdAudioPlayer::Mode::Playing:
        return QStringLiteral("Playing");
    case CdAudioPlayer::Mode::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QVariantMap MprisService::metadata() const
{
    const CdAudioPlayer* device = m_window->MediaPlayer1;
    return TrackMetadata::of(device->toc(), device->Position());
}

qlonglong MprisService::position() const
{
    return TrackMetadata::microsecondsIntoTrack(m_window->MediaPlayer1->Position());
}

void MprisService::run(const QDBusMessage& call, void (TForm1::*handler)(QObject*), QObject* sender)
{
    // The caller is answered with the error; the error box comes as for a click's error.
    if (const auto error = HandlerError::run([&] { (m_window->*handler)(sender); })) {
        call.setDelayedReply(true);
        m_connection.send(call.createErrorReply(
            QStringLiteral("io.example.zbq.BroltPlayer.") + error->className(), error->message()));
    }
    if (!m_busName.isEmpty())
        refresh();
}

void MprisService::raiseWindow()
{
    m_window->setVisible(true);
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

MprisService::Observed MprisService::observe() const
{
    const CdAudioPlayer* device = m_window->MediaPlayer1;
    Observed now;
    now.status = playbackStatus();
    now.position = device->Position();
    const DiscToc toc = device->toc();
    now.metadata = TrackMetadata::of(toc, now.position);
    const int track = int(now.position & 0xFF);
    if (toc.track(track)) {
        now.onDisc = true;
        now.discFrame = toc.trackStartFrame(track) +
                        TrackMetadata::microsecondsIntoTrack(now.position) * 44100 / 1000000;
    }
    return now;
}

bool MprisService::jumped(const Observed& before, const Observed& now, qint64 elapsedMs) const
{
    // Forward by more than the time that passed, or backward: the position jumped (PREV, NEXT,
    // STOP), which playing on never does.
    const qint64 slackMs = 500;
    const qint64 beforeTrack = before.position & 0xFF;
    const qint64 nowTrack = now.position & 0xFF;
    qint64 movedMs = 0;
    if (before.onDisc && now.onDisc) {
        movedMs = (now.discFrame - before.discFrame) * 1000 / 44100;
    } else if (beforeTrack == nowTrack) {
        movedMs = (TrackMetadata::microsecondsIntoTrack(now.position) -
                   TrackMetadata::microsecondsIntoTrack(before.position)) /
                  1000;
    } else {
        // Without the table of contents, only a move to the following track can be playing on.
        return nowTrack != beforeTrack + 1;
    }
    return movedMs < -slackMs / 2 || movedMs > elapsedMs + slackMs;
}

void MprisService::refresh()
{
    const Observed now = observe();
    const qint64 elapsedMs = m_sinceTold.isValid() ? m_sinceTold.elapsed() : 0;
    QVariantMap changed;
    if (!m_told || m_told->status != now.status)
        changed.insert(QStringLiteral("PlaybackStatus"), now.status);
    if (!m_told || m_told->metadata != now.metadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    const bool seeked = m_told && jumped(*m_told, now, elapsedMs);
    const bool first = !m_told;
    m_told = now;
    m_sinceTold.start();
    if (!changed.isEmpty() && !first)
        sendPropertiesChanged(changed);
    if (seeked)
        emit m_player->Seeked(TrackMetadata::microsecondsIntoTrack(now.position));
}

void MprisService::sendPropertiesChanged(const QVariantMap& changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_connection.send(signal);
}
