// SPDX-License-Identifier: GPL-3.0-or-later
// How long the reader's bursts are: the longest while each leaves enough in hand, a second
// shorter after each that did not, down to the shortest; the longest again on a new disc.
#include "player/cd_audio/burstschedule.h"
#include "player/cd_audio/common/cdaudioformat.h"

#include <QTest>

namespace {
using CdAudioFormat::framesPerSecond;
using Clock = BurstSchedule::Clock;
constexpr int64_t second = framesPerSecond;

// One burst woken with `inHand` seconds, reading `pace` seconds of audio a second for `seconds`
// seconds (after `startUp` seconds without a read); the schedule's verdict at the next wake.
bool burst(BurstSchedule& schedule, Clock::time_point& now, double inHand, double startUp,
           double pace, int seconds)
{
    schedule.woke(now, int64_t(inHand * second));
    now += std::chrono::milliseconds(int(startUp * 1000));
    for (int i = 0; i < seconds * 3; ++i) {
        now += std::chrono::milliseconds(333);
        schedule.handingOver(now, int64_t(pace * second / 3));
    }
    now += std::chrono::seconds(6); // the rest until the ring wakes the reader again
    return schedule.woke(now, int64_t(inHand * second));
}
} // namespace

class TestBurstSchedule : public QObject
{
    Q_OBJECT

private slots:
    void shortensBurstsThatLeaveTooLittle_data()
    {
        QTest::addColumn<double>("startUp");
        QTest::addColumn<double>("pace");
        QTest::addColumn<bool>("shorter");
        QTest::newRow("a drive that keeps ahead") << 0.1 << 2.0 << false;
        QTest::newRow("a spin-up of 2 s on a fast drive") << 2.0 << 3.0 << false;
        QTest::newRow("a spin-up and a slow first step, 4 s") << 4.0 << 1.1 << true;
        QTest::newRow("a drive slower than play") << 0.1 << 0.2 << true;
    }
    void shortensBurstsThatLeaveTooLittle()
    {
        QFETCH(double, startUp);
        QFETCH(double, pace);
        QFETCH(bool, shorter);
        BurstSchedule schedule(6 * second, 3 * second, 3 * second);
        Clock::time_point now;
        QCOMPARE(burst(schedule, now, 7, startUp, pace, 5), shorter);
        QCOMPARE(schedule.burstFrames(), shorter ? 5 * second : 6 * second);
    }

    void goesNoShorterThanTheShortestAndStartsAfreshOnANewDisc()
    {
        BurstSchedule schedule(6 * second, 3 * second, 3 * second);
        Clock::time_point now;
        for (int i = 0; i < 5; ++i)
            burst(schedule, now, 7, 3, 0.5, 5);
        QCOMPARE(schedule.burstFrames(), 3 * second);
        schedule.reset();
        QCOMPARE(schedule.burstFrames(), 6 * second);
    }

    void aRunsFirstReadingIsNoBurst()
    {
        // Play starting with nothing in hand is not the drive falling behind.
        BurstSchedule schedule(6 * second, 3 * second, 3 * second);
        schedule.newRun();
        Clock::time_point now;
        schedule.handingOver(now, second);
        now += std::chrono::seconds(4);
        schedule.handingOver(now, second);
        QVERIFY(!schedule.woke(now, 7 * second));
        QCOMPARE(schedule.burstFrames(), 6 * second);
    }
};

QTEST_GUILESS_MAIN(TestBurstSchedule)
#include "test_burstschedule.moc"
