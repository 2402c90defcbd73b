// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One player a session. The first start claims the program's own name on the session bus, before
// it has a window or a device, so two starts at once cannot both become players; a later start
// hands its disc (or only a wish to see the player) to the one holding the name, through the
// desktop's application interface, org.freedesktop.Application.
class SessionInstance : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("io.example.zbq.BroltPlayer");
    static inline const QString objectPath = QStringLiteral("/io/example/zbq/BroltPlayer");

    enum class Claim
    {
        Claimed,
        HeldByAnother,
        NoBus
    };
    enum class HandOver
    {
        Done,    // the running player took the disc, or came to the front
        Refused, // it refused the disc: `error` says why
        NoAnswer // no player answered in time: this start goes on as a player of its own
    };

    explicit SessionInstance(QObject* parent);
    ~SessionInstance() override;

    // Offers the application interface on the bus and claims the name.
    Claim claim();

    // From a later start: `address` is a file:// or cdda:// address, or empty.
    static HandOver handOver(const QString& address, QString* error);
    // A disc named on the command line as the address a running player is handed: a path made
    // absolute from the working folder; an address as it is.
    static QString addressOf(const QString& argument);

    // The application interface's methods, from its adaptor.
    void activate(const QVariantMap& platformData);
    void open(const QStringList& uris, const QVariantMap& platformData);
    QDBusMessage currentCall() const { return message(); }

private:
    QDBusConnection m_connection;
    bool m_claimed = false;
};
