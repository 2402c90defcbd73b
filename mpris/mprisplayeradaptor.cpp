// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/mprisplayeradaptor.h"

#include "mpris/mprisservice.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"

// Passes the player interface's properties and methods to the service, which is also this object's
// parent. The transport commands hand one of the player window's handlers to MprisService::run,
// with this adaptor as the sender, and run turns an exception into an error reply. Seek and
// SetPosition go to the service's own methods instead.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), m_service(service)
{
}

QString MprisPlayerAdaptor::PlaybackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::Metadata() const
{
    return m_service->metadata();
}

qlonglong MprisPlayerAdaptor::Position() const
{
    return m_service->position();
}

void MprisPlayerAdaptor::setRate(double rate)
{
    // There is no call to answer: a failed pause shows its box, as a click's does.
    if (rate == 0.0)
        pause(QDBusMessage());
}

double MprisPlayerAdaptor::Volume() const
{
    return m_service->volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    m_service->setVolume(volume);
}

void MprisPlayerAdaptor::Play()
{
    m_service->run(m_service->currentCall(), &TForm1::Image2Click, this);
}

void MprisPlayerAdaptor::Pause()
{
    pause(m_service->currentCall());
}

void MprisPlayerAdaptor::pause(const QDBusMessage& call)
{
    // "PAWS" would resume a paused disc; Pause only ever pauses. On a closed device "PAWS" is
    // run all the same, so that the caller meets the same error as a click.
    const CdAudioPlayer* device = m_service->window()->MediaPlayer1;
    if (device->mode() == CdAudioPlayer::Mode::Playing || !device->isOpen())
        m_service->run(call, &TForm1::Image3Click, this);
}

void MprisPlayerAdaptor::PlayPause()
{
    const CdAudioPlayer::Mode mode = m_service->window()->MediaPlayer1->mode();
    const bool playingOrPaused =
        mode == CdAudioPlayer::Mode::Playing || mode == CdAudioPlayer::Mode::Paused;
    m_service->run(m_service->currentCall(),
                   playingOrPaused ? &TForm1::Image3Click : &TForm1::Image2Click, this);
}

void MprisPlayerAdaptor::Stop()
{
    m_service->run(m_service->currentCall(), &TForm1::Image4Click, this);
}

void MprisPlayerAdaptor::Next()
{
    m_service->run(m_service->currentCall(), &TForm1::Image6Click, this);
}

void MprisPlayerAdaptor::Previous()
{
    m_service->run(m_service->currentCall(), &TForm1::Image5Click, this);
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_service->seek(m_service->currentCall(), Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    m_service->setPosition(m_service->currentCall(), TrackId, Position);
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri)
{
    m_service->openUri(m_service->currentCall(), Uri);
}
