// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "musicbrainz/disctitles.h"
#include "player/cd_audio/common/disctoc.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Titles for a disc without (full) CD-Text, from MusicBrainz's web service by the disc's ID.
// Only the disc ID leaves the machine, in an asynchronous request that never holds up the
// window or playback: at most one a second, given up after a few seconds and tried again three
// times at most (after 10, 30 and 90 s, or at the next PLAY), its answer capped in size.
// BROLT_OFFLINE=1 turns it off; BROLT_MUSICBRAINZ_URL names another server.
class MusicBrainzLookup : public QObject
{
    Q_OBJECT

public:
    MusicBrainzLookup(const QString& userAgent, QObject* parent);

    // For the disc now in the drive: a disc already asked about is not asked about again; one
    // with full CD-Text, or none at all, is not asked about.
    void lookUp(const DiscToc& toc);
    // Play started: a look-up that failed is tried again now rather than at its time.
    void tryAgainNow();
    // What the answer says about the disc last given to lookUp; empty until it has come.
    const DiscTitles& titles() const { return m_titles; }

    // A disc whose CD-Text names the album and every audio track's title and performer.
    static bool hasFullCdText(const DiscToc& toc);

signals:
    void titlesChanged();

private:
    void schedule(int afterMs);
    void failed();
    void send();
    void answered(QNetworkReply* reply);

    QString m_userAgent;
    QString m_baseUrl;
    bool m_offline;
    QNetworkAccessManager* m_network;
    QTimer m_wait;
    QElapsedTimer m_lastRequest;
    QPointer<QNetworkReply> m_reply;
    QString m_discId;
    int m_firstTrack = 1;
    int m_retries = 0;
    int m_failures = 0;    // tries of this disc that got no answer
    bool m_failed = false; // the last try got none; the next is scheduled
    DiscTitles m_titles;
};
