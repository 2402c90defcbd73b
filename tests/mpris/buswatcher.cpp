// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/mpris/buswatcher.h"

#include <QDBusArgument>
#include <QDBusMetaType>

namespace {
// Collects a player's D-Bus signals into public lists: the constructor subscribes on a private
// connection, the slots append as the event loop delivers signals, and clear() starts a new
// stretch of recording.
const QString connectionName = QStringLiteral("brolt-test-watcher");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
} // namespace

BusWatcher::BusWatcher()
    : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The empty service name matches any sender, so a player that joins the bus later is heard
    // too. Both subscriptions must succeed for this to be true.
    m_listening =
        m_connection.connect(QString(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList))) &&
        m_connection.connect(QString(), path, QStringLiteral("org.mpris.MediaPlayer2.Player"),
                             QStringLiteral("Seeked"), this, SLOT(seeked(qlonglong)));
}

BusWatcher::~BusWatcher()
{
    // Frees the name, so that the next watcher opens a new connection instead of getting this one
    // back.
    QDBusConnection::disconnectFromBus(connectionName);
}

void BusWatcher::clear()
{
    statuses.clear();
    metadata.clear();
    seeks.clear();
    volumes.clear();
}

void BusWatcher::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                   const QStringList&)
{
    // The first argument names the interface whose properties changed; other interfaces on the
    // same path share this signal.
    if (interface != QLatin1String("org.mpris.MediaPlayer2.Player"))
        return;
    if (changed.contains(QStringLiteral("PlaybackStatus")))
        statuses << changed.value(QStringLiteral("PlaybackStatus")).toString();
    if (changed.contains(QStringLiteral("Metadata"))) {
        const QVariant value = changed.value(QStringLiteral("Metadata"));
        // QtDBus delivers a map nested in a variant still marshalled, as a QDBusArgument, on which
        // toMap() would give an empty map.
        metadata << (value.canConvert<QDBusArgument>()
                         ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                         : value.toMap());
    }
    if (changed.contains(QStringLiteral("Volume")))
        volumes << changed.value(QStringLiteral("Volume")).toDouble();
}

void BusWatcher::seeked(qlonglong position)
{
    seeks << position;
}
