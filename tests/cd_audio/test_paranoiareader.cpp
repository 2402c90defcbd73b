// SPDX-License-Identifier: GPL-3.0-or-later
// Paranoia's reads on a disc image whose drive misbehaves as real drives do: a sector that fails
// its first requests, a sector that reads wrong once. What comes back is the disc, bit for bit,
// and only what paranoia gave up on is counted lost.
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/drive/paranoiareader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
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
    long sectorsRead = 0;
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
    faults.sectorsRead += std::max(0L, got);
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
        QTest::addColumn<int>("jitter");      // paranoia's own test mode for a jittering drive
        QTest::addColumn<bool>("unreadable"); // paranoia gives up on the sector
        const int jitter = CDDA_TEST_JITTER_SMALL;
        QTest::newRow("no faults") << 0 << 0 << 0 << false;
        QTest::newRow("sector 700 fails its first 3 reads") << 3 << 0 << 0 << false;
        QTest::newRow("sector 700 reads wrong once") << 0 << 1 << 0 << false;
        QTest::newRow("jitter") << 0 << 0 << jitter << false;
        QTest::newRow("jitter, and sector 700 fails its first 3 reads")
            << 3 << 0 << jitter << false;
        QTest::newRow("jitter, and sector 700 reads wrong once") << 0 << 1 << jitter << false;
        QTest::newRow("sector 700 fails its first 40 reads") << 40 << 0 << 0 << true;
    }
    void readsTheDiscThroughDriveFaults()
    {
        QFETCH(int, failures);
        QFETCH(int, wrongReads);
        QFETCH(int, jitter);
        QFETCH(bool, unreadable);
        const int sectors = 1000;
        const int bad = 700;
        const SmoothDisc disc(sectors);
        std::unique_ptr<CdIo_t, CdioDestroy> cdio(
            cdio_open(QFile::encodeName(disc.cuePath()).constData(), DRIVER_UNKNOWN));
        QVERIFY(cdio);
        ParanoiaReader reader(cdio.get());
        QVERIFY(reader.isValid());
        faults = Faults{reader.drive()->read_audio, bad, failures, wrongReads};
        reader.drive()->read_audio = faultyRead;
        reader.drive()->i_test_flags = jitter;

        reader.seek(0, true); // as after a seek in play: the quick steps, then verified
        QByteArray read(sectors * sectorBytes, Qt::Uninitialized);
        QList<int> lost;
        for (int s = 0; s < sectors; ++s) {
            if (!reader.readSector(read.data() + s * sectorBytes))
                lost << s;
        }
        qInfo("%ld sectors read from the drive for %d played", faults.sectorsRead, sectors);
        // The faults were met (paranoia may do with fewer reads than the drive would fail).
        QVERIFY(failures == 0 || faults.failures < failures);
        QCOMPARE(faults.wrongReads, 0);
        QList<int> differ;
        for (int s = 0; s < sectors; ++s) {
            if (std::memcmp(read.constData() + s * sectorBytes, expected(disc, s), sectorBytes) !=
                0)
                differ << s;
        }
        if (!unreadable) {
            QCOMPARE(lost, QList<int>{});
            QCOMPARE(differ, QList<int>{});
            return;
        }
        // Given up on: one sector counted lost, where paranoia's verified data ended, and what it
        // filled in is within a drive read or so of the bad sector; all else is the disc.
        QCOMPARE(lost.size(), 1);
        QVERIFY2(std::abs(lost.first() - bad) < 25, qPrintable(QString::number(lost.first())));
        for (int s : differ)
            QVERIFY2(std::abs(s - bad) < 25,
                     qPrintable(QStringLiteral("sector %1 differs").arg(s)));
    }

private:
    static const char* expected(const SmoothDisc& disc, int sector)
    {
        return disc.audio().constData() + qsizetype(sector) * sectorBytes;
    }
};

QTEST_GUILESS_MAIN(TestParanoiaReader)
#include "test_paranoiareader.moc"
