// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

class MprisPlayerAdaptor;
class MprisRootAdaptor;
class MusicBrainzLookup;
class HandlerError;
class TForm1;

// The player on the desktop's session bus as an MPRIS2 media player, so that media keys and the
// desktop's media controls reach it. Commands arriving this way run the player window's own
// handlers; the desktop learns of every change of status and track, and of every seek, as the
// device announces them. A disc without CD-Text gets its titles from MusicBrainz, looked up once
// the player is on the bus (`userAgent` names the program to the service). Without a session
// bus it does nothing at all.
class MprisService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");

    // A child of the player window; registers on the session bus when there is one, once the
    // window has been painted for the first time (or a second on, should it not be).
    MprisService(TForm1* window, const QString& userAgent);
    ~MprisService() override;

    // The bus name taken, empty when not on a bus.
    QString busName() const { return m_busName; }
    TForm1* window() const { return m_window; }

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;

    // The call being answered, from within an adaptor's method (QtDBus gives the context of a
    // call to an adaptor to the object the adaptor belongs to).
    QDBusMessage currentCall() const { return message(); }
    // Runs one of the window's command handlers for a call from the bus. An error it raises is
    // the call's error reply, and reaches the error display as a click's error does.
    void run(const QDBusMessage& call, void (TForm1::*handler)(QObject*), QObject* sender);
    // Seeking, on the device's own seek: by `offset` microseconds from the position, or to
    // `position` microseconds into the track named, which must be the current one.
    void seek(const QDBusMessage& call, qlonglong offset);
    void setPosition(const QDBusMessage& call, const QDBusObjectPath& track, qlonglong position);
    // The volume of the player's own stream, as the desktop's mixer shows it (0 to 1).
    double volume() const;
    void setVolume(double volume);
    void raiseWindow();
    // Puts in the disc a file:// or cdda:// address names and plays it; answered once it plays,
    // or with why not (the disc in use then stays).
    void openUri(const QDBusMessage& call, const QString& uri);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void join();
    void answerWithError(const QDBusMessage& call, const HandlerError& error);
    // Tell the desktop what the device says has changed, when it differs from what it was told.
    void statusChanged();
    void trackChanged();
    void discChanged();
    void seeked(uint32_t position);
    void volumeChanged();
    void tell(const QString& property, const QVariant& now, QVariant& told);
    void sendPropertiesChanged(const QVariantMap& changed);

    TForm1* m_window;
    QString m_userAgent;
    MprisRootAdaptor* m_root = nullptr;
    MprisPlayerAdaptor* m_player = nullptr;
    MusicBrainzLookup* m_lookup = nullptr;
    QDBusConnection m_connection;
    QString m_busName;
    bool m_joining = false;
    QVariant m_toldStatus; // what the desktop was last told
    QVariant m_toldMetadata;
    QVariant m_toldVolume;
};
