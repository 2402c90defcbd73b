// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/discreader.h"

#include "player/cd_audio/audioringbuffer.h"
#include "player/cd_audio/cdaudioformat.h"
#include "player/cd_audio/cddrive.h"
#include "player/cd_audio/deemphasisstage.h"

#include <algorithm>
#include <vector>

DiscReader::DiscReader(CdDrive& drive, AudioRingBuffer& ring, std::function<void()> dataArrived)
    : m_drive(drive), m_ring(ring), m_dataArrived(std::move(dataArrived)),
      m_thread([this] { run(); })
{
}

DiscReader::~DiscReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_ring.reset(); // frees a push waiting for space
    m_thread.join();
}

void DiscReader::start(const PlayPlan& plan, uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        m_job = Job{plan, generation};
    }
    m_wake.notify_one();
}

void DiscReader::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_job; });
            if (m_quit)
                return;
            job = std::move(*m_job);
            m_job.reset();
        }
        readPlan(job);
    }
}

void DiscReader::readPlan(const Job& job)
{
    using namespace CdAudioFormat;
    std::vector<char> block(size_t(sectorsPerRead) * bytesPerSector);
    DeEmphasisStage deEmphasis(job.plan); // its filter starts afresh with each run
    const auto finish = [&] {
        if (m_ring.finish(job.generation))
            m_dataArrived();
    };
    for (const PlayPlan::Span& span : job.plan.spans()) {
        int lsn = int(span.begin / framesPerSector);
        const int endLsn = int(span.end / framesPerSector);
        // A run may start inside a sector (resuming at the sample heard at pause).
        size_t skip = size_t(span.begin % framesPerSector) * bytesPerFrame;
        m_drive.startReading(lsn);
        while (lsn < endLsn) {
            if (m_ring.generation() != job.generation)
                return;
            const int count = std::min(sectorsPerRead, endLsn - lsn);
            const CdDrive::ReadResult result = m_drive.read(lsn, count, block.data());
            if (result == CdDrive::ReadResult::EndOfData || result == CdDrive::ReadResult::NoDisc) {
                finish();
                return;
            }
            const size_t bytes = size_t(count) * bytesPerSector - skip;
            deEmphasis.apply(block.data() + skip, bytes);
            const AudioRingBuffer::Pushed pushed =
                m_ring.push(job.generation, block.data() + skip, bytes);
            if (pushed == AudioRingBuffer::Pushed::Abandoned)
                return;
            if (pushed == AudioRingBuffer::Pushed::StoredForConsumer)
                m_dataArrived();
            skip = 0;
            lsn += count;
        }
    }
    finish();
}
