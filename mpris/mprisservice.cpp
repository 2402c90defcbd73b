// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mprisservice.h"

#include "base/handlererror.h"
#include "mpris/mprisplayeradaptor.h"
#include "mpris/mprisrootadaptor.h"
#include "mpris/suspendinhibitor.h"
#include "mpris/trackmetadata.h"
#include "musicbrainz/musicbrainzlookup.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/emcideviceerror.h"
#include "player/unit1.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace {
// Connects the session bus with the player window and its device, in both directions. Everything
// on the bus is set up once, in join, which the window's first paint or this timeout in
// milliseconds sets off, whichever comes first. From then on, commands go in through methods such
// as run, seek and openUri, and exceptions caught on the way become D-Bus error replies. Device
// signals go out through tell, which compares each value with the one last sent, while seeks are
// announced without comparison. A non-empty m_busName marks a completed registration, and the
// destructor relies on it.
constexpr int joinAtTheLatestMs = 1000;
} // namespace

// The connection has no default constructor, so it starts as an unconnected one with an empty name
// and is replaced in join.
MprisService::MprisService(TForm1* window, const QString& userAgent)
    : QObject(window), m_window(window), m_userAgent(userAgent), m_connection(QString())
{
    // Joining the session bus waits for the bus daemon's answers: the first frame need not.
    m_window->installEventFilter(this);
    QTimer::singleShot(joinAtTheLatestMs, this, &MprisService::join);
}

bool MprisService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Paint) {
        m_window->removeEventFilter(this);
        // The filter sees the event before the window does. Queued, join runs only after this
        // paint has been handled; returning false lets the paint go on.
        QMetaObject::invokeMethod(this, &MprisService::join, Qt::QueuedConnection);
    }
    return false;
}

void MprisService::join()
{
    if (m_joining)
        return;
    // Set before anything can fail and not cleared again, so the paint and the timer together lead
    // to one attempt, and a failed one is not repeated.
    m_joining = true;
    m_window->removeEventFilter(this);
    m_connection = QDBusConnection::sessionBus();
    if (!m_connection.isConnected())
        return;
    // Made before the object and name are registered, so suspend is still held off during play
    // when either registration fails.
    new SuspendInhibitor(m_connection, m_window->MediaPlayer1, this);
    m_root = new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    // The adaptors are already children of this object, and the object is exported before a name
    // is taken: a client that sees the name appear finds the interfaces behind it.
    if (!m_connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors))
        return;
    // A second player running takes a name of its own, as the interface provides.
    for (const QString& name :
         {serviceName,
          serviceName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // Fails when another process holds the name. With process id 4242 the second try is
        // org.mpris.MediaPlayer2.brolt_player.instance4242.
        if (m_connection.registerService(name)) {
            m_busName = name;
            break;
        }
    }
    if (m_busName.isEmpty()) {
        m_connection.unregisterObject(objectPath);
        return;
    }
    // The device says what changed; there is nothing to watch here.
    const CdAudioPlayer* device = m_window->MediaPlayer1;
    connect(device, &CdAudioPlayer::modeChanged, this, &MprisService::statusChanged);
    connect(device, &CdAudioPlayer::discChanged, this, &MprisService::discChanged);
    connect(device, &CdAudioPlayer::trackChanged, this, &MprisService::trackChanged);
    connect(device, &CdAudioPlayer::seeked, this, &MprisService::seeked);
    connect(device, &CdAudioPlayer::volumeChanged, this, &MprisService::volumeChanged);
    // The starting values, so that a first device signal that alters none of them sends nothing.
    // The look-up does not exist yet, so this metadata has no looked-up titles.
    m_toldStatus = playbackStatus();
    m_toldMetadata = metadata();
    m_toldVolume = volume();
    // The window is up by now; the answer, when it comes, is told as a change of track.
    m_lookup = new MusicBrainzLookup(m_userAgent, this);
    connect(m_lookup, &MusicBrainzLookup::titlesChanged, this, &MprisService::trackChanged);
    // Starting play is also the moment to repeat a look-up. The look-up is the connection's
    // context object, so the connection ends with it.
    connect(device, &CdAudioPlayer::modeChanged, m_lookup, [this](CdAudioPlayer::Mode mode) {
        if (mode == CdAudioPlayer::Mode::Playing)
            m_lookup->tryAgainNow();
    });
    m_lookup->lookUp(device->toc());
}

MprisService::~MprisService()
{
    // Without a name, join either never registered the object or has already withdrawn it.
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
    // The position carries the track number as well as the time. The null check matters because
    // join calls this before it creates the look-up.
    return TrackMetadata::of(device->toc(), Tmsf::fromValue(device->Position()),
                             m_lookup ? m_lookup->titles() : DiscTitles());
}

qlonglong MprisService::position() const
{
    return TrackMetadata::microsecondsIntoTrack(
        Tmsf::fromValue(m_window->MediaPlayer1->Position()));
}

void MprisService::run(const QDBusMessage& call, void (TForm1::*handler)(QObject*), QObject* sender)
{
    // Called directly, so the handler has finished or thrown before the bus call returns. No
    // exception may escape into Qt's event dispatch, hence the catch of everything.
    try {
        (m_window->*handler)(sender);
    } catch (...) {
        answerWithError(call, HandlerError::caught());
    }
}

void MprisService::seek(const QDBusMessage& call, qlonglong offset)
{
    try {
        CdAudioPlayer* device = m_window->MediaPlayer1;
        const Tmsf now = Tmsf::fromValue(device->Position());
        // Whatever the offset: a sum beyond the range of the type is past the end of the track
        // (the next one) or before its start.
        qlonglong target = 0;
        // The builtin reports overflow instead of running into undefined behaviour. At 10 s, an
        // offset of -15 s gives a target of -5,000,000, which at CD audio's 44,100 frames a second
        // reaches the device as -220,500 frames.
        if (__builtin_add_overflow(TrackMetadata::microsecondsIntoTrack(now), offset, &target))
            target = offset > 0 ? std::numeric_limits<qlonglong>::max()
                                : std::numeric_limits<qlonglong>::min();
        device->Seek(now.track, TrackMetadata::framesIn(target));
    } catch (...) {
        answerWithError(call, HandlerError::caught());
    }
}

void MprisService::setPosition(const QDBusMessage& call, const QDBusObjectPath& track,
                               qlonglong position)
{
    // Meant for a track no longer current, or outside it: nothing, as the interface says.
    const QVariantMap shown = metadata();
    // A track without a known length has no mpris:length entry, which reads as 0, so only position
    // 0 passes. A position equal to the length is still accepted.
    if (track != shown.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() ||
        position < 0 || position > shown.value(QStringLiteral("mpris:length")).toLongLong())
        return;
    try {
        CdAudioPlayer* device = m_window->MediaPlayer1;
        device->Seek(Tmsf::fromValue(device->Position()).track, TrackMetadata::framesIn(position));
    } catch (...) {
        answerWithError(call, HandlerError::caught());
    }
}

double MprisService::volume() const
{
    return m_window->MediaPlayer1->volume();
}

void MprisService::setVolume(double volume)
{
    m_window->MediaPlayer1->setVolume(volume);
}

void MprisService::answerWithError(const QDBusMessage& call, const HandlerError& error)
{
    // The caller is answered with the error, if it waits for an answer; its box is queued as
    // for a click's error.
    if (call.type() != QDBusMessage::MethodCallMessage || !call.isReplyRequired())
        return;
    // Keeps QtDBus from sending its own reply when the slot returns; the caller would otherwise be
    // answered twice.
    call.setDelayedReply(true);
    m_connection.send(call.createErrorReply(
        QStringLiteral("io.example.zbq.BroltPlayer.") + error.className(), error.message()));
}

void MprisService::raiseWindow()
{
    m_window->comeToFront();
}

void MprisService::openUri(const QDBusMessage& call, const QString& uri)
{
    // The answer comes from the callback below, perhaps long after this method has returned, so
    // from here on each path has to send its own reply.
    call.setDelayedReply(true);
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // QUrl alone would accept file:/a.cue as valid; the search for :// turns it down.
    if (!url.isValid() || !uri.contains(QLatin1String("://"))) {
        m_connection.send(call.createErrorReply(QDBusError::InvalidArgs,
                                                QStringLiteral("%1: not an address").arg(uri)));
        return;
    }
    if (scheme != QLatin1String("file") && scheme != QLatin1String("cdda")) {
        m_connection.send(call.createErrorReply(
            QDBusError::NotSupported,
            QStringLiteral("%1: not an address the player opens (file:// or cdda://)").arg(uri)));
        return;
    }
    // The connection and the call are captured by copy, so the reply does not need this object to
    // be alive. An empty error text means success.
    m_window->openDisc(uri, [connection = m_connection, call](const QString& error) {
        connection.send(error.isEmpty() ? call.createReply()
                                        : call.createErrorReply(EMCIDeviceError::busName(), error));
    });
}

void MprisService::statusChanged()
{
    // Several device modes may map to Stopped; a move between two of them is filtered out in tell.
    tell(QStringLiteral("PlaybackStatus"), playbackStatus(), m_toldStatus);
}

void MprisService::trackChanged()
{
    tell(QStringLiteral("Metadata"), metadata(), m_toldMetadata);
}

void MprisService::discChanged()
{
    // The look-up gets the new contents before the metadata is compared. Titles that arrive later
    // come through titlesChanged and trackChanged.
    m_lookup->lookUp(m_window->MediaPlayer1->toc());
    trackChanged();
}

void MprisService::volumeChanged()
{
    tell(QStringLiteral("Volume"), volume(), m_toldVolume);
}

void MprisService::tell(const QString& property, const QVariant& now, QVariant& told)
{
    // A device signal may leave what the desktop shows as it was: then it hears nothing.
    if (now == told)
        return;
    // The reference is to the caller's m_told member, so the next comparison is made against this
    // value.
    told = now;
    sendPropertiesChanged({{property, now}});
}

void MprisService::seeked(uint32_t position)
{
    // Sent without comparison, since a seek is an event and not a state; the device's position is
    // converted to microseconds from the start of its track.
    emit m_player->Seeked(TrackMetadata::microsecondsIntoTrack(Tmsf::fromValue(position)));
}

void MprisService::sendPropertiesChanged(const QVariantMap& changed)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments have to match the standard signal: interface, changed values, and names of
    // invalidated properties. That last list is empty because the new values are sent along.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    m_connection.send(signal);
}
