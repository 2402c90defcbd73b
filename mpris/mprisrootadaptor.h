// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>

// Declares an adaptor that holds no state of its own: constant answers are given inline, and the
// two slots go through the service it is attached to.
class MprisService;

// org.mpris.MediaPlayer2: who the player is, and the Raise and Quit requests of the desktop.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisRootAdaptor(MprisService* service);

    QString Identity() const;
    QString DesktopEntry() const;
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    // Disc images and drives, by OpenUri.
    QStringList SupportedUriSchemes() const
    {
        // Kept in step with MprisService::openUri, which answers any other scheme with
        // NotSupported; a scheme added in one place needs the other.
        return {QStringLiteral("file"), QStringLiteral("cdda")};
    }
    QStringList SupportedMimeTypes() const
    {
        return {QStringLiteral("application/x-cue"), QStringLiteral("application/x-cdrdao-toc")};
    }

public slots:
    void Raise();
    void Quit();

private:
    // Also the adaptor's QObject parent, which deletes it, so the pointer is not owned here.
    MprisService* m_service;
};
