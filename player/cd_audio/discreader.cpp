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
// Enough to cover a drive's spin-up and its first verified reads after it, and little enough to
// go into the ring at once, so that the drive starts reading while it plays.
constexpr int openingSectors = 6 * CdAudioFormat::framesPerSecond / CdAudioFormat::framesPerSector;
} // namespace

DiscReader::DiscReader(std::shared_ptr<CdDrive> drive, std::shared_ptr<AudioRingBuffer> ring,
                       std::function<void()> dataArrived)
    : m_state(std::make_shared<State>())
{
    m_state->drive = std::move(drive);
    m_state->ring = std::move(ring);
    m_state->dataArrived = std::move(dataArrived);
    m_done = m_state->done.get_future().share();
    // A read no longer wanted gives up between sectors.
    m_state->drive->setAbandonCheck([state = m_state.get()] {
        if (state->readingOpening) {
            const bool giveUp = state->quit || (state->jobWaiting && !state->jobJoinsOpening);
            if (giveUp)
                state->openingGaveUp = true;
            return giveUp;
        }
        return state->ring->generation() != state->reading.load();
    });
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
        const Opening& opening = m_state->opening;
        const int64_t from = plan.startFrame() / CdAudioFormat::framesPerSector;
        m_state->jobJoinsOpening = opening.wantedSectors > 0 && from >= opening.beginLsn &&
                                   from < opening.beginLsn + opening.wantedSectors;
        m_state->job = Job{plan, generation, opening.disc, false};
        m_state->jobWaiting = true;
    }
    m_state->wake.notify_one();
}

void DiscReader::keepOpening(const PlayPlan& plan)
{
    using CdAudioFormat::framesPerSector;
    {
        std::lock_guard lock(m_state->mutex);
        Opening& opening = m_state->opening;
        ++opening.disc;
        opening.heldSectors = 0;
        opening.pcm.clear();
        opening.pcm.shrink_to_fit();
        opening.beginLsn = -1;
        opening.wantedSectors = 0;
        if (plan.spans().empty())
            return;
        const PlayPlan::Span& first = plan.spans().front();
        opening.beginLsn = int(first.begin / framesPerSector);
        opening.wantedSectors =
            std::min<int>(openingSectors, int(first.end / framesPerSector) - opening.beginLsn);
        if (opening.wantedSectors <= 0)
            return;
        opening.pcm.resize(size_t(opening.wantedSectors) * CdAudioFormat::bytesPerSector);
        if (m_state->job)
            return; // a run is about to start; it fills the opening as it plays it
        m_state->job = Job{plan, m_state->ring->generation(), opening.disc, true};
        m_state->jobJoinsOpening = false;
        m_state->jobWaiting = true;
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
            state->jobWaiting = false;
            state->reading = job.generation;
        }
        if (job.readsOpening) {
            state->openingGaveUp = false;
            state->readingOpening = true;
            readOpening(*state, job);
            state->readingOpening = false;
        } else {
            readPlan(*state, job);
        }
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
    bool inHand = false; // the run already has audio on its way to the server
    for (const PlayPlan::Span& span : job.plan.spans()) {
        int lsn = int(span.begin / framesPerSector);
        const int endLsn = int(span.end / framesPerSector);
        // A run may start inside a sector (resuming at the sample heard at pause).
        size_t skip = size_t(span.begin % framesPerSector) * bytesPerFrame;
        bool seeked = false; // the drive is asked to read only once the opening in memory runs out
        while (lsn < endLsn) {
            if (ring.generation() != job.generation)
                return;
            int count =
                fromOpening(state, job, lsn, std::min(sectorsPerRead, endLsn - lsn), block.data());
            if (count == 0) {
                count = std::min(sectorsPerRead, endLsn - lsn);
                if (!seeked)
                    startReadingAt(state, job, lsn, !inHand);
                seeked = true;
                const CdDrive::ReadResult result = drive.read(lsn, count, block.data());
                if (result == CdDrive::ReadResult::EndOfData ||
                    result == CdDrive::ReadResult::NoDisc) {
                    finish();
                    return;
                }
                if (result == CdDrive::ReadResult::Ok && ring.generation() == job.generation)
                    toOpening(state, job, lsn, count, block.data());
            }
            const size_t bytes = size_t(count) * bytesPerSector - skip;
            deEmphasis.apply(block.data() + skip, bytes);
            const AudioRingBuffer::Pushed pushed =
                ring.push(job.generation, block.data() + skip, bytes);
            if (pushed == AudioRingBuffer::Pushed::Abandoned)
                return;
            if (pushed == AudioRingBuffer::Pushed::StoredForConsumer)
                state.dataArrived();
            inHand = true;
            skip = 0;
            lsn += count;
        }
    }
    finish();
}

void DiscReader::readOpening(State& state, const Job& job)
{
    using namespace CdAudioFormat;
    CdDrive& drive = *state.drive;
    std::vector<char> block(size_t(sectorsPerRead) * bytesPerSector);
    // Not the ring's runs: a run that starts here resets the ring before it is handed over.
    const auto abandoned = [&] { return state.jobWaiting.load() || state.quit.load(); };
    int lsn = 0;
    int endLsn = 0;
    {
        std::lock_guard lock(state.mutex);
        if (state.opening.disc != job.disc)
            return;
        lsn = state.opening.beginLsn + state.opening.heldSectors;
        endLsn = state.opening.beginLsn + state.opening.wantedSectors;
    }
    if (lsn < endLsn)
        startReadingAt(state, job, lsn, false);
    while (lsn < endLsn && !abandoned()) {
        const int count = std::min(sectorsPerRead, endLsn - lsn);
        // A sector that could not be read is not kept: a run reads it again. A read that ended
        // because a run starting here is waiting is whole, and kept.
        if (drive.read(lsn, count, block.data()) != CdDrive::ReadResult::Ok || state.openingGaveUp)
            return;
        toOpening(state, job, lsn, count, block.data());
        lsn += count;
    }
}

void DiscReader::startReadingAt(State& state, const Job& job, int lsn, bool soon)
{
    using CdAudioFormat::bytesPerSector;
    std::vector<char> held;
    {
        std::lock_guard lock(state.mutex);
        const Opening& opening = state.opening;
        const int first = lsn - CdDrive::joinSectors;
        if (opening.disc == job.disc && first >= opening.beginLsn &&
            lsn <= opening.beginLsn + opening.heldSectors) {
            const auto begin = opening.pcm.begin() + (first - opening.beginLsn) * bytesPerSector;
            held.assign(begin, begin + CdDrive::joinSectors * bytesPerSector);
        }
    }
    if (held.empty())
        state.drive->startReading(lsn, soon);
    else
        state.drive->startReadingAfter(lsn, held.data());
}

int DiscReader::fromOpening(State& state, const Job& job, int lsn, int sectors, char* dest)
{
    std::lock_guard lock(state.mutex);
    const Opening& opening = state.opening;
    if (opening.disc != job.disc || lsn < opening.beginLsn ||
        lsn >= opening.beginLsn + opening.heldSectors)
        return 0;
    const int count = std::min(sectors, opening.beginLsn + opening.heldSectors - lsn);
    std::copy_n(opening.pcm.data() + size_t(lsn - opening.beginLsn) * CdAudioFormat::bytesPerSector,
                size_t(count) * CdAudioFormat::bytesPerSector, dest);
    return count;
}

void DiscReader::toOpening(State& state, const Job& job, int lsn, int sectors, const char* data)
{
    std::lock_guard lock(state.mutex);
    Opening& opening = state.opening;
    const int next = opening.beginLsn + opening.heldSectors;
    if (opening.disc != job.disc || lsn > next || lsn + sectors <= next)
        return;
    const int count = std::min(lsn + sectors, opening.beginLsn + opening.wantedSectors) - next;
    if (count <= 0)
        return;
    std::copy_n(data + size_t(next - lsn) * CdAudioFormat::bytesPerSector,
                size_t(count) * CdAudioFormat::bytesPerSector,
                opening.pcm.data() + size_t(opening.heldSectors) * CdAudioFormat::bytesPerSector);
    opening.heldSectors += count;
}
