// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

// Describes the player to D-Bus: Qt exports the properties and public slots below once the service
// object is registered with its adaptors. The QDBusMessage parameter at the end of a slot is not
// part of its D-Bus signature; Qt fills it with the incoming call, which the slot passes on so
// that an error can be answered. No playback state is kept here.
class MprisService;

// org.mpris.MediaPlayer2.Player: the transport commands as the desktop's media keys and media
// controls send them, and what the player is playing. Each command runs the player window's own
// handler for it.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString PlaybackStatus() const;
    QVariantMap Metadata() const;
    qlonglong Position() const;
    // Also read for MinimumRate and MaximumRate: three equal values tell the desktop that the
    // speed cannot be changed.
    double Rate() const { return 1.0; }
    double Volume() const { return 1.0; }
    bool CanSeek() const { return true; }
    // Also read for CanPlay, CanPause, CanGoNext and CanGoPrevious. As a constant it never needs a
    // change announced.
    bool CanControl() const { return true; }

public slots:
    void Play(const QDBusMessage& call);
    void Pause(const QDBusMessage& call);
    void PlayPause(const QDBusMessage& call);
    void Stop(const QDBusMessage& call);
    void Next(const QDBusMessage& call);
    void Previous(const QDBusMessage& call);
    void Seek(qlonglong Offset, const QDBusMessage& call);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position, const QDBusMessage& call);
    void OpenUri(const QString& Uri);

signals:
    // Emitted by MprisService::seeked, in microseconds into the track; Qt relays an adaptor's
    // signals to the bus.
    void Seeked(qlonglong Position);

private:
    MprisService* m_service;
};
