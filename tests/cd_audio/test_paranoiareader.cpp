// SPDX-License-Identifier: GPL-3.0-or-later
// Paranoia's reads on a disc image whose drive misbehaves as real drives do: a sector that fails
// its first requests, a sector that reads wrong once. What comes back is the disc, bit for bit,
// and only what paranoia gave up on is counted lost.
#include "player/cd_audio/cdaudioformat.h"
#include "player/cd_audio/paranoiareader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cdio/cdio.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace {
constexpr int sectorBytes = CdAudioFormat::bytesPerSector;

// Paranoia's read function gives the drive no user data: one faulty drive at a time, here.
struct Faults
{
    long (*read)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;
    int sector = -1;
    int failures = 0;   // reads covering `sector` that stop short before it
    int wrongReads = 0; // reads covering `sector` that give it with one sample changed
} faults;

long faultyRead(cdrom_drive_t* drive, void* buffer, lsn_t begin, long sectors)
{
    const bool covers = faults.sector >= begin && faults.sector < begin + sectors;
    if (covers && faults.failures > 0) {
        --faults.failures;
        const long before = faults.sector - begin;
        return before == 0 ? -1 : faults.read(drive, buffer, begin, before);
    }
    const long got = faults.read(drive, buffer, begin, sectors);
    if (covers && faults.wrongReads > 0 && buffer && got > faults.sector - begin) {
        --faults.wrongReads;
        static_cast<char*>(buffer)[(faults.sector - begin) * sectorBytes + 1000] ^= 0x40;
    }
    return got;
}

// A disc of one track of music-like sound: a slow sweep with a little noise, so that paranoia
// finds its byte order (noise alone reads as well either way round) and no two stretches match.
class SmoothDisc
{
public:
    explicit SmoothDisc(int sectors)
    {
        std::mt19937 noise(7);
        m_audio.resize(qsizetype(sectors) * sectorBytes);
        auto* samples = reinterpret_cast<int16_t*>(m_audio.data());
        const qsizetype frames = m_audio.size() / 4;
        double phase = 0;
        for (qsizetype i = 0; i < frames; ++i) {
            phase += 2 * M_PI * (200.0 + double(i) / 300.0) / 44100.0;
            samples[2 * i] = int16_t(9000 * std::sin(phase) + int(noise() % 33) - 16);
            samples[2 * i + 1] = int16_t(7000 * std::cos(phase * 1.5) + int(noise() % 33) - 16);
        }
        QFile data(m_dir.filePath(QStringLiteral("disc.bin")));
        data.open(QIODevice::WriteOnly);
        data.write(m_audio);
        QFile sheet(cuePath());
        sheet.open(QIODevice::WriteOnly);
        sheet.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }
    // libcdio reads the data file named like the cue.
    QString cuePath() const { return m_dir.filePath(QStringLiteral("disc.cue")); }
    const QByteArray& audio() const { return m_audio; }

private:
    QTemporaryDir m_dir;
    QByteArray m_audio;
};

struct CdioDestroy
{
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
} // namespace

class TestParanoiaReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDiscThroughDriveFaults_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("wrongReads");
        QTest::addColumn<QList<int>>("lost"); // sectors paranoia gives up on
        QTest::newRow("no faults") << 0 << 0 << QList<int>{};
        QTest::newRow("sector 700 fails its first 3 reads") << 3 << 0 << QList<int>{};
        QTest::newRow("sector 700 reads wrong once") << 0 << 1 << QList<int>{};
        QTest::newRow("sector 700 fails its first 40 reads") << 40 << 0 << QList<int>{700};
    }
    void readsTheDiscThroughDriveFaults()
    {
        QFETCH(int, failures);
        QFETCH(int, wrongReads);
        QFETCH(QList<int>, lost);
        const int sectors = 1000;
        const SmoothDisc disc(sectors);
        std::unique_ptr<CdIo_t, CdioDestroy> cdio(
            cdio_open(QFile::encodeName(disc.cuePath()).constData(), DRIVER_UNKNOWN));
        QVERIFY(cdio);
        ParanoiaReader reader(cdio.get());
        QVERIFY(reader.isValid());
        faults = Faults{reader.drive()->read_audio, 700, failures, wrongReads};
        reader.drive()->read_audio = faultyRead;

        reader.seek(0);
        QByteArray read(sectors * sectorBytes, Qt::Uninitialized);
        QList<int> given;
        for (int s = 0; s < sectors; ++s) {
            if (!reader.readSector(read.data() + s * sectorBytes))
                given << s;
        }
        // The faults were met (paranoia may do with fewer requests than the drive would fail).
        QVERIFY(failures == 0 || faults.failures < failures);
        QCOMPARE(faults.wrongReads, 0);
        QCOMPARE(given, lost);
        const QByteArray& expected = disc.audio();
        QList<int> differ;
        for (int s = 0; s < sectors; ++s) {
            if (std::memcmp(read.constData() + s * sectorBytes,
                            expected.constData() + s * sectorBytes, sectorBytes) != 0)
                differ << s;
        }
        // Past a sector it gave up on, paranoia fills in from its best unverified read, at most
        // one drive read long; all else is the disc.
        for (int s : differ) {
            QVERIFY2(!lost.isEmpty() && s >= lost.first() && s < lost.first() + 25,
                     qPrintable(QStringLiteral("sector %1 differs").arg(s)));
        }
    }
};

QTEST_GUILESS_MAIN(TestParanoiaReader)
#include "test_paranoiareader.moc"
