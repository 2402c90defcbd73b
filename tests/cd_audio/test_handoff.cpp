// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off between the reader thread and the sound server's write callback, through the real
// reader, ring, output and test sound server, with the moments that matter forced: a drive that
// reads only when the test lets it, and the output's hook at the point where its callback has
// found the ring empty.
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/playplan.h"
#include "player/cd_audio/discreader.h"
#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/output/audioringbuffer.h"
#include "player/cd_audio/output/pulseoutput.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
constexpr int discSectors = 750; // 10 s
constexpr auto bound = std::chrono::seconds(5);

// A drive whose every read waits until the test allows it; it says how many reads have begun.
class GatedDrive : public CdDrive
{
public:
    QString open(const QString&) override { return {}; }
    void close() override {}
    bool checkMediaChanged() override { return false; }
    Status status() const override { return Status::Ready; }
    DiscToc toc() const override
    {
        DiscToc toc;
        toc.tracks.push_back({1, 0, true, {}, {}});
        toc.leadOutLsn = discSectors;
        return toc;
    }
    void startReading(int, bool) override {}
    ReadResult read(int lsn, int sectors, char* dest) override
    {
        std::unique_lock lock(m_mutex);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_allowed >= m_begun; });
        std::memset(dest, (lsn % 7) + 1, size_t(sectors) * CdAudioFormat::bytesPerSector);
        return ReadResult::Ok;
    }

    void allow(int reads)
    {
        std::lock_guard lock(m_mutex);
        m_allowed = reads;
        m_changed.notify_all();
    }
    // Waits until `reads` reads have begun; false if not within the bound.
    bool waitForBegun(int reads)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return m_begun >= reads; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_begun = 0;
    int m_allowed = 0;
};
} // namespace

class TestHandoff : public QObject
{
    Q_OBJECT

private slots:
    // The reader hands a block over in the instant after the write callback found the ring
    // empty and before it settles down to wait: the block must still reach the stream at once,
    // not wait for the server's next request (which, before the stream has started, never
    // comes).
    void blockArrivingAsTheCallbackFindsTheRingEmptyIsWritten()
    {
        constexpr size_t block = size_t(DiscReader::sectorsPerRead) * CdAudioFormat::bytesPerSector;
        const auto sharedRing = std::make_shared<AudioRingBuffer>(block * 8, block);
        const auto sharedDrive = std::make_shared<GatedDrive>();
        AudioRingBuffer& ring = *sharedRing;
        GatedDrive& drive = *sharedDrive;
        std::atomic<bool> forced{false};
        std::atomic<bool> handedOver{false};
        PulseOutput::Events events;
        events.ringFoundEmpty = [&] {
            if (forced)
                return;
            drive.allow(1);
            // The reader's next read begins only once the first block is in the ring and the
            // reader has told the output.
            handedOver = drive.waitForBegun(2);
            forced = true;
        };
        PulseOutput output(ring, events);
        DiscReader reader(sharedDrive, sharedRing, [&] { output.dataArrived(); });
        struct Release
        {
            GatedDrive& drive;
            ~Release() { drive.allow(1 << 30); } // lets the reader go before it is joined
        } release{drive};

        const uint64_t generation = ring.reset();
        reader.start(PlayPlan(drive.toc(), 0), generation);
        output.startRun(generation);

        QVERIFY2(QTest::qWaitFor([&] { return forced.load(); }, 10000),
                 "the write callback never found the ring empty");
        QVERIFY2(handedOver, "the reader did not hand its block over");
        const int64_t blockFrames = int64_t(block) / CdAudioFormat::bytesPerFrame;
        QVERIFY2(
            QTest::qWaitFor([&] { return output.timing().writtenFrames >= blockFrames; }, 2000),
            qPrintable(QStringLiteral("%1 of the block's %2 frames written, the rest left "
                                      "in the ring")
                           .arg(output.timing().writtenFrames)
                           .arg(blockFrames)));
        output.stopRun();
    }
};

QTEST_GUILESS_MAIN(TestHandoff)
#include "test_handoff.moc"
