// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <vector>

// Disc images made for one test: a data file of seeded noise per track and a cue sheet whose
// FILE line names the data file (under another name than the cue, as users' images often are).
class TestDisc
{
public:
    struct Track
    {
        int sectors = 0;
        bool audio = true;
    };

    explicit TestDisc(std::vector<Track> tracks,
                      const QString& cueName = QStringLiteral("disc.cue"),
                      const QString& dataName = QStringLiteral("audio data.bin"));

    QString cuePath() const;
    QString dataPath() const;
    QString directory() const { return m_dir.path(); }
    // The bytes of one track (1-based) as stored, and of all audio tracks in disc order.
    QByteArray track(int number) const;
    QByteArray allAudio() const;
    int trackStartSector(int number) const;

private:
    QTemporaryDir m_dir;
    std::vector<Track> m_tracks;
    QString m_cueName;
    QString m_dataName;
    QByteArray m_data;
};
