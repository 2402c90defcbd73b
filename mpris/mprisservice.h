#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantMap>
#include <cstdint>
#include <optional>

class MprisPlayerAdaptor;
class TForm1;

// The player on the desktop's session bus as an MPRIS2 media player, so that media keys and the
// desktop's media controls reach it. Commands arriving this way run the player window's own
// handlers; the desktop learns of every change of status and track. Without a session bus it
// does nothing at all.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");

    // A child of the player window; registers on the session bus when there is one.
    explicit MprisService(TForm1* window);
    ~MprisService() override;

    // The bus name taken, empty when not on a bus.
    QString busName() const { return m_busName; }
    TForm1* window() const { return m_window; }

    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;

    // Runs one of the window's command handlers for a call from the bus. An error it raises is
    // the call's error reply, and reaches the error display as a click's error does.
    void run(const QDBusMessage& call, void (TForm1::*handler)(QObject*), QObject* sender);
    void raiseWindow();

private:
    struct Observed
    {
        QString status;
        QVariantMap metadata;
        uint32_t position = 0;
        int64_t discFrame = 0; // where on the disc, when the table of contents tells
        bool onDisc = false;
    };

    // Compares what the device shows now with what the desktop was last told.
    void refresh();
    Observed observe() const;
    bool jumped(const Observed& before, const Observed& now, qint64 elapsedMs) const;
    void sendPropertiesChanged(const QVariantMap& changed);

    TForm1* m_window;
    MprisPlayerAdaptor* m_player = nullptr;
    QDBusConnection m_connection;
    QString m_busName;
    std::optional<Observed> m_told;
    QElapsedTimer m_sinceTold;
};
