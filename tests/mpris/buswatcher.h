// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Listens on a connection of its own to what the player announces on the session bus: the
// Player interface's PropertiesChanged and Seeked signals, as a desktop's media controls do.
class BusWatcher : public QObject
{
    Q_OBJECT

public:
    BusWatcher();
    ~BusWatcher() override;

    bool isListening() const { return m_listening; }
    void clear();

    QStringList statuses;        // each PlaybackStatus announced, in order
    QList<QVariantMap> metadata; // each Metadata announced, in order
    QList<qlonglong> seeks;      // each Seeked position, in order
    QList<double> volumes;       // each Volume announced, in order

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void seeked(qlonglong position);

private:
    QDBusConnection m_connection;
    bool m_listening = false;
};
