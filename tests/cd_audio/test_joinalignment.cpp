// SPDX-License-Identifier: GPL-3.0-or-later
// Where a fresh read lines up with audio in hand: reads shifted either way, up to a sector, over
// noise; silence, which lines up anywhere; and a read of other audio, which lines up nowhere.
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/drive/joinalignment.h"

#include <QTest>
#include <cstring>
#include <random>
#include <vector>

namespace {
using namespace CdAudioFormat;
constexpr int heldSectors = 2;
constexpr int readSectors = 3;

// Audio of the disc from the start of the held sectors on, and then some.
std::vector<char> noise(unsigned seed)
{
    std::vector<char> audio(size_t(readSectors + 2) * bytesPerSector);
    std::mt19937 random(seed);
    for (char& byte : audio)
        byte = char(random());
    return audio;
}

// The drive's read from the held sectors' start, `late` frames late (early when negative).
std::vector<char> readOf(const std::vector<char>& disc, int late)
{
    std::vector<char> read(size_t(readSectors) * bytesPerSector);
    const size_t from =
        size_t(framesPerSector + late) * bytesPerFrame; // disc[] starts a sector early
    std::memcpy(read.data(), disc.data() + from, read.size());
    return read;
}
} // namespace

class TestJoinAlignment : public QObject
{
    Q_OBJECT

private slots:
    void findsTheShift_data()
    {
        QTest::addColumn<int>("late");
        for (const int late : {0, 1, -1, 10, -10, 40, -40, 587, -587, 588, -588})
            QTest::addRow("%d frames", late) << late;
    }
    void findsTheShift()
    {
        QFETCH(int, late);
        const std::vector<char> disc = noise(7);
        const char* held = disc.data() + bytesPerSector;
        const std::vector<char> read = readOf(disc, late);
        const std::optional<int> shift =
            JoinAlignment::shiftFrames(held, heldSectors, read.data(), readSectors);
        QVERIFY(shift.has_value());
        QCOMPARE(*shift, late);
    }

    void silenceLinesUpWhereItIs()
    {
        const std::vector<char> silence(size_t(readSectors) * bytesPerSector, 0);
        QCOMPARE(
            JoinAlignment::shiftFrames(silence.data(), heldSectors, silence.data(), readSectors),
            std::optional<int>(0));
    }

    void otherAudioLinesUpNowhere()
    {
        const std::vector<char> disc = noise(7);
        const std::vector<char> other = noise(8);
        QCOMPARE(JoinAlignment::shiftFrames(disc.data(), heldSectors, other.data(), readSectors),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestJoinAlignment)
#include "test_joinalignment.moc"
