// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cd_audio/testdisc.h"

#include <QDir>
#include <QFile>
#include <random>

namespace {
// Audio and MODE1/2352 tracks both take 2352 bytes a sector, so one factor turns sectors into
// bytes for either kind.
constexpr int sectorBytes = 2352;
}

// Builds the data and the cue sheet together in one pass, then writes both to the temporary
// directory. m_data stays in memory, so track() and allAudio() answer without reading the file
// back.
TestDisc::TestDisc(std::vector<Track> tracks, const QString& cueName, const QString& dataName)
    : m_tracks(std::move(tracks)), m_cueName(cueName), m_dataName(dataName)
{
    QByteArray cue =
        "TITLE \"Test Disc\"\nPERFORMER \"Test Band\"\nFILE \"" + dataName.toUtf8() + "\" BINARY\n";
    int sector = 0;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        // The seeds are fixed, so a disc with the same tracks has the same bytes on each run.
        std::mt19937 noise(
            uint32_t(1000 + i)); // each track its own, so a track is found by its audio
        QByteArray bytes(m_tracks[i].sectors * sectorBytes, Qt::Uninitialized);
        for (char& b : bytes)
            b = char(noise() & 0xff);
        m_data += bytes;
        // INDEX times count from the start of the data file at 75 sectors a second: sector 4575 is
        // 61 s, written 01:01:00.
        const int frames = sector;
        cue += QStringLiteral("  TRACK %1 %2\n    TITLE \"Track %3\"\n    INDEX 01 %4:%5:%6\n")
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(m_tracks[i].audio ? QStringLiteral("AUDIO") : QStringLiteral("MODE1/2352"))
                   .arg(i + 1)
                   .arg(frames / 75 / 60, 2, 10, QLatin1Char('0'))
                   .arg(frames / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(frames % 75, 2, 10, QLatin1Char('0'))
                   .toUtf8();
        sector += m_tracks[i].sectors;
    }
    QFile data(dataPath());
    data.open(QIODevice::WriteOnly);
    data.write(m_data);
    QFile sheet(cuePath());
    sheet.open(QIODevice::WriteOnly);
    sheet.write(cue);
}

QString TestDisc::cuePath() const
{
    return QDir(m_dir.path()).filePath(m_cueName);
}

QString TestDisc::dataPath() const
{
    return QDir(m_dir.path()).filePath(m_dataName);
}

// Tracks count from 1, so track 1 adds nothing and starts at 0; after tracks of 10 and 20 sectors,
// track 3 starts at 30.
int TestDisc::trackStartSector(int number) const
{
    int sector = 0;
    for (int i = 0; i < number - 1; ++i)
        sector += m_tracks[i].sectors;
    return sector;
}

QByteArray TestDisc::track(int number) const
{
    return m_data.mid(qsizetype(trackStartSector(number)) * sectorBytes,
                      qsizetype(m_tracks[number - 1].sectors) * sectorBytes);
}

QByteArray TestDisc::allAudio() const
{
    QByteArray audio;
    // Data tracks are left out, so offsets here differ from those in the data file once a data
    // track has been passed.
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i].audio)
            audio += track(int(i + 1));
    }
    return audio;
}
