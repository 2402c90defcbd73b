// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

// Answers the desktop's media controls by forwarding to MprisService, and keeps no playback state
// of its own. Reads of the status, metadata, position and volume are passed to the service each
// time, while the rate and the Can properties are constants. The transport commands hand the
// service the D-Bus call being answered together with a TForm1 click handler to run. Seek,
// SetPosition and OpenUri go to service methods of their own with that same call. Pause and a rate
// of 0 meet in one private method, so both follow the same condition.
class MprisService;

// org.mpris.MediaPlayer2.Player: the transport commands as the desktop's media keys and media
// controls send them, and what the player is playing. Each command runs the player window's own
// handler for it. A call with arguments a method does not take matches no method, and is answered
// as unknown.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    // As the interface's own description has it, with which properties announce their changes:
    // the position moves by itself (clients follow Seeked), CanControl never changes.
    Q_CLASSINFO("D-Bus Introspection",
                "<interface name=\"org.mpris.MediaPlayer2.Player\">\n"
                "  <method name=\"Next\"/>\n"
                "  <method name=\"Previous\"/>\n"
                "  <method name=\"Pause\"/>\n"
                "  <method name=\"PlayPause\"/>\n"
                "  <method name=\"Stop\"/>\n"
                "  <method name=\"Play\"/>\n"
                "  <method name=\"Seek\">\n"
                "    <arg direction=\"in\" type=\"x\" name=\"Offset\"/>\n"
                "  </method>\n"
                "  <method name=\"SetPosition\">\n"
                "    <arg direction=\"in\" type=\"o\" name=\"TrackId\"/>\n"
                "    <arg direction=\"in\" type=\"x\" name=\"Position\"/>\n"
                "  </method>\n"
                "  <method name=\"OpenUri\">\n"
                "    <arg direction=\"in\" type=\"s\" name=\"Uri\"/>\n"
                "  </method>\n"
                "  <signal name=\"Seeked\">\n"
                "    <arg type=\"x\" name=\"Position\"/>\n"
                "  </signal>\n"
                "  <property name=\"PlaybackStatus\" type=\"s\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"Rate\" type=\"d\" access=\"readwrite\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"Metadata\" type=\"a{sv}\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"Volume\" type=\"d\" access=\"readwrite\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"Position\" type=\"x\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"false\"/>\n"
                "  </property>\n"
                "  <property name=\"MinimumRate\" type=\"d\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"MaximumRate\" type=\"d\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanGoNext\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanGoPrevious\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanPlay\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanPause\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanSeek\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"true\"/>\n"
                "  </property>\n"
                "  <property name=\"CanControl\" type=\"b\" access=\"read\">\n"
                "    <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"false\"/>\n"
                "  </property>\n"
                "</interface>\n")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ fixedRate)
    Q_PROPERTY(double MaximumRate READ fixedRate)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    // The service must not be null: it becomes the QObject parent, where QtDBus looks for
    // adaptors, and the methods use it unchecked. The parent deletes its children, so create the
    // adaptor with new and leave its deletion to the service.
    explicit MprisPlayerAdaptor(MprisService* service);

    // QtDBus sends no PropertiesChanged for an adaptor's properties by itself, so a change behind
    // this getter reaches clients only when that signal is sent explicitly.
    QString PlaybackStatus() const;
    // QtDBus marshals a QVariantMap as a{sv}, the type the introspection text declares; the two
    // have to change together.
    QVariantMap Metadata() const;
    // The interface counts in microseconds, so 1000000 stands for one second.
    qlonglong Position() const;
    // A disc plays at its own speed only.
    double Rate() const { return fixedRate(); }
    // Backs Rate, MinimumRate and MaximumRate alike: equal limits tell a client that there is no
    // other speed to offer.
    double fixedRate() const { return 1.0; }
    // 0 is a request to pause, as the interface has it; any other rate is not one to play at.
    void setRate(double rate);
    double Volume() const;
    // A property write, so unlike the commands it passes no call along; the number reaches the
    // service unchanged.
    void setVolume(double volume);
    bool CanSeek() const { return true; }
    // Also read for CanPlay, CanPause, CanGoNext and CanGoPrevious, so making it conditional would
    // change all five, though the introspection promises no change signal for CanControl.
    bool CanControl() const { return true; }

public slots:
    void Play();
    void Pause();
    // Reads the mode once: Playing or Paused selects Image3Click, which pauses or resumes, and any
    // other mode selects Image2Click, so a stopped disc starts.
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    // Offset is relative and signed: -5000000 asks for five seconds back.
    void Seek(qlonglong Offset);
    // Position is absolute within the track named by TrackId; both go on to the service, and
    // neither is checked here.
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    // QtDBus relays an adaptor's signals to the bus, so emitting it is enough. It carries the new
    // position, not the distance moved.
    void Seeked(qlonglong Position);

private:
    // Acts only while the device is playing or closed; on an open device that is stopped or
    // already paused it does nothing. setRate passes an empty message because a property write has
    // no call to answer here.
    void pause(const QDBusMessage& call);

    MprisService* m_service;
};
