// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/discreader.h"

#include "player/cd_audio/audioringbuffer.h"
#include "player/cd_audio/cdaudioformat.h"
#include "player/cd_audio/cddrive.h"
#include "player/cd_audio/deemphasisstage.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace {
constexpr auto destroyBound = std::chrono::milliseconds(300);
}

DiscReader::DiscReader(std::shared_ptr<CdDrive> drive, std::shared_ptr<AudioRingBuffer> ring,
                       std::function<void()> dataArrived)
    : m_state(std::make_shared<State>())
{
    m_state->drive = std::move(drive);
    m_state->ring = std::move(ring);
    m_state->dataArrived = std::move(dataArrived);
    m_done = m_state->done.get_future().share();
    // A read no longer wanted gives up between sectors.
    m_state->drive->setAbandonCheck(
        [state = m_state.get()] { return state->ring->generation() != state->reading.load(); });
    std::thread([state = m_state] { run(state); }).detach();
}

DiscReader::~DiscReader()
{
    if (!m_stopped)
        stop(destroyBound, {});
}

void DiscReader::start(const PlayPlan& plan, uint64_t generation)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->job = Job{plan, generation};
    }
    m_state->wake.notify_one();
}

std::shared_future<void> DiscReader::stop(std::chrono::milliseconds bound,
                                          std::function<void()> afterwards)
{
    m_stopped = true;
    std::unique_lock lock(m_state->mutex);
    m_state->quit = true;
    m_state->afterwards = std::move(afterwards);
    m_state->wake.notify_all();
    lock.unlock();
    m_state->ring->reset(); // frees a push waiting for space, and abandons a read
    lock.lock();
    if (m_state->wake.wait_for(lock, bound, [this] { return m_state->ended; })) {
        lock.unlock();
        end(*m_state);
    } else {
        m_state->handedOver = true; // the thread ends it when its read returns
    }
    return m_done;
}

void DiscReader::end(State& state)
{
    state.drive->setAbandonCheck({});
    if (state.afterwards)
        state.afterwards();
    state.done.set_value();
}

void DiscReader::run(const std::shared_ptr<State>& state)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->quit || state->job; });
            if (state->quit)
                break;
            job = std::move(*state->job);
            state->job.reset();
            state->reading = job.generation;
        }
        readPlan(*state, job);
    }
    // Whoever sees the end first, stop() or this thread after stop() gave up waiting, ends it.
    std::unique_lock lock(state->mutex);
    state->ended = true;
    state->wake.notify_all();
    if (state->handedOver) {
        lock.unlock();
        end(*state);
    }
}

void DiscReader::readPlan(State& state, const Job& job)
{
    using namespace CdAudioFormat;
    CdDrive& drive = *state.drive;
    AudioRingBuffer& ring = *state.ring;
    std::vector<char> block(size_t(sectorsPerRead) * bytesPerSector);
    DeEmphasisStage deEmphasis(job.plan); // its filter starts afresh with each run
    const auto finish = [&] {
        if (ring.finish(job.generation))
            state.dataArrived();
    };
    for (const PlayPlan::Span& span : job.plan.spans()) {
        int lsn = int(span.begin / framesPerSector);
        const int endLsn = int(span.end / framesPerSector);
        // A run may start inside a sector (resuming at the sample heard at pause).
        size_t skip = size_t(span.begin % framesPerSector) * bytesPerFrame;
        drive.startReading(lsn);
        while (lsn < endLsn) {
            if (ring.generation() != job.generation)
                return;
            const int count = std::min(sectorsPerRead, endLsn - lsn);
            const CdDrive::ReadResult result = drive.read(lsn, count, block.data());
            if (result == CdDrive::ReadResult::EndOfData || result == CdDrive::ReadResult::NoDisc) {
                finish();
                return;
            }
            const size_t bytes = size_t(count) * bytesPerSector - skip;
            deEmphasis.apply(block.data() + skip, bytes);
            const AudioRingBuffer::Pushed pushed =
                ring.push(job.generation, block.data() + skip, bytes);
            if (pushed == AudioRingBuffer::Pushed::Abandoned)
                return;
            if (pushed == AudioRingBuffer::Pushed::StoredForConsumer)
                state.dataArrived();
            skip = 0;
            lsn += count;
        }
    }
    finish();
}
