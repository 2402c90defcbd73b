// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/discreader.h"

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/cdaudiolog.h"
#include "player/cd_audio/deemphasisstage.h"
#include "player/cd_audio/drive/cddrive.h"
#include "player/cd_audio/drive/joinalignment.h"
#include "player/cd_audio/output/audioringbuffer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
constexpr auto destroyBound = std::chrono::milliseconds(300);
// Enough to cover a drive's spin-up and its first verified reads after it, and little enough to
// go into the ring at once, so that the drive starts reading while it plays.
constexpr int openingSectors = 6 * CdAudioFormat::framesPerSecond / CdAudioFormat::framesPerSector;
// A song's opening kept for NEXT and PREV: enough to cover the drive's seek and first verified
// reads after it while the drive is spinning.
constexpr int songOpeningSectors = 2 * CdAudioFormat::sectorsPerSecond;
// The next song's opening is read out of turn only while this much is in hand.
constexpr int64_t readNextSongAhead = 5 * CdAudioFormat::framesPerSecond;
// After a failure in the drive's transport, the first pause before asking again, doubled while it
// keeps failing.
constexpr auto firstBackOff = std::chrono::milliseconds(250);
constexpr auto longestBackOff = std::chrono::milliseconds(2000);
// A run that has played this long and still finds the ring below `overlapBelow` (the sound
// server's own seconds are then all that is left) is read faster, checked by overlap alone; once
// the ring holds `fullFrom` again, reads are verified fully. The ring wakes the reader when
// a burst fits, which leaves two seconds in it.
constexpr auto checkingSettles = std::chrono::seconds(2);
constexpr size_t overlapBelow = size_t(CdAudioFormat::bytesPerSecond);
constexpr size_t fullFrom = 6 * size_t(CdAudioFormat::bytesPerSecond);
// The pace of verified reading (in seconds of audio a second) below which a drive is read with
// checking by overlap alone, and the pace reading so checked must reach for full verification to
// be tried again; overlap alone reads each sector about two times in three of full verification.
constexpr double fullPaceAtLeast = 1.5;
constexpr double overlapPaceForFull = 3.0;
// The pace is measured over this many sectors of reads that needed no seek.
constexpr int paceSectors = 2 * CdAudioFormat::sectorsPerSecond;
// The sound server's own share of what is in hand once play is under way.
constexpr int64_t serverShare = 5 * CdAudioFormat::framesPerSecond;
// A burst should leave this much in hand at its lowest, and be at least this long.
constexpr int64_t burstLowest = 3 * CdAudioFormat::framesPerSecond;
constexpr int64_t shortestBurst = 3 * CdAudioFormat::framesPerSecond;
// A push that waited this long found the ring full: the ring woke the reader for a burst.
constexpr auto ringWasFull = std::chrono::milliseconds(100);
} // namespace

DiscReader::DiscReader(std::shared_ptr<CdDrive> drive, std::shared_ptr<AudioRingBuffer> ring,
                       std::function<void()> dataArrived, std::function<void(uint64_t)> driveGone)
    : m_state(std::make_shared<State>())
{
    m_state->drive = std::move(drive);
    m_state->ring = std::move(ring);
    m_state->dataArrived = std::move(dataArrived);
    m_state->driveGone = std::move(driveGone);
    // The ring's own burst is the longest: the one that lets the drive rest longest.
    const int64_t longest = int64_t(m_state->ring->burstBytes()) / CdAudioFormat::bytesPerFrame;
    m_state->schedule = BurstSchedule(longest, std::min(longest, shortestBurst), burstLowest);
    m_done = m_state->done.get_future().share();
    // A read no longer wanted gives up between sectors.
    m_state->drive->setAbandonCheck([state = m_state.get()] {
        if (state->readingOpening) {
            const bool giveUp =
                state->quit ||
                (state->jobWaiting && (!state->jobJoinsOpening || state->openingAfterRun));
            if (giveUp)
                state->openingGaveUp = true;
            return giveUp;
        }
        return state->ring->generation() != state->reading.load();
    });
    m_thread = OwnedThread([state = m_state] { run(state); });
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

void DiscReader::keepOpening(const PlayPlan& plan, std::vector<int> songStarts)
{
    using CdAudioFormat::framesPerSector;
    {
        std::lock_guard lock(m_state->mutex);
        Opening& opening = m_state->opening;
        ++opening.disc;
        m_state->newDisc = true;
        m_state->songs.clear();
        m_state->songStarts = plan.spans().empty() ? std::vector<int>() : std::move(songStarts);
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
            if (std::exchange(state->newDisc, false)) {
                state->schedule.reset();
                state->ring->setBurstBytes(size_t(state->schedule.burstFrames()) *
                                           CdAudioFormat::bytesPerFrame);
            }
            state->jobWaiting = false;
            state->reading = job.generation;
        }
        if (job.readsOpening) {
            state->openingGaveUp = false;
            state->openingAfterRun = job.afterRun;
            state->readingOpening = true;
            readOpening(*state, job);
            state->readingOpening = false;
        } else {
            readPlan(*state, job);
            readOpeningLater(*state, job);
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

void DiscReader::readOpeningLater(State& state, const Job& job)
{
    // A PLAY that came before the drive had read the disc's opening leaves the rest unread once
    // its run ends: read now, so that PLAY from the start needs no drive the next time either.
    std::lock_guard lock(state.mutex);
    const Opening& opening = state.opening;
    if (state.job || state.quit || opening.disc != job.disc || opening.wantedSectors <= 0 ||
        opening.heldSectors >= opening.wantedSectors)
        return;
    state.job = Job{job.plan, state.ring->generation(), opening.disc, true, true};
    state.jobJoinsOpening = false;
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
    int64_t pushedFrames = 0;
    std::chrono::steady_clock::time_point firstPush;
    bool driveRead = false; // the run has read the drive
    state.schedule.newRun();
    std::vector<int> tried; // songs whose opening this run read out of turn
    std::vector<char> tail; // the two sectors before `lsn`, as read, where the run has them
    int failures = 0;       // the drive's transport failed this many times in a row
    const size_t tailBytes = size_t(CdDrive::joinSectors) * bytesPerSector;
    for (const PlayPlan::Span& span : job.plan.spans()) {
        int lsn = int(span.begin / framesPerSector);
        const int endLsn = int(span.end / framesPerSector);
        // A run may start inside a sector (resuming at the sample heard at pause).
        size_t skip = size_t(span.begin % framesPerSector) * bytesPerFrame;
        // Whether the drive reads on from `lsn`. Memory is used only where it does not: the drive
        // is asked to read once the opening in memory runs out.
        bool driveAt = false;
        // The memory the last block came from (-1: none, or the drive). Memory is taken only at
        // the span's start or where it continues that same memory: another read of the disc,
        // kept from another seek, runs a few samples off this run's.
        int heldFrom = -1;
        tail.clear();
        while (lsn < endLsn) {
            if (ring.generation() != job.generation)
                return;
            int count = 0;
            if (!driveAt) {
                int from = -1;
                count = fromOpening(state, job, lsn, std::min(sectorsPerRead, endLsn - lsn),
                                    block.data(), &from);
                if (count > 0 && !tail.empty() && from != heldFrom)
                    count = 0;
                heldFrom = count > 0 ? from : -1;
            }
            if (count == 0) {
                count = std::min(sectorsPerRead, endLsn - lsn);
                if (!driveAt) {
                    // Going on from audio in hand, the drive lines its reading up with it.
                    if (tail.size() == tailBytes)
                        drive.startReadingAfter(lsn, tail.data());
                    else
                        drive.startReading(lsn, !inHand);
                }
                const bool afterSeek = !driveAt;
                driveAt = true;
                driveRead = true;
                const CdDrive::ReadResult result =
                    timedRead(state, lsn, count, block.data(), afterSeek);
                if (result == CdDrive::ReadResult::TryAgain) {
                    // Play goes on from what is in hand; the drive is asked again after a pause
                    // that grows while it keeps failing, and reads on lined up with the audio.
                    backOff(state, failures++);
                    driveAt = false;
                    continue;
                }
                failures = 0;
                if (result == CdDrive::ReadResult::DriveGone) {
                    if (state.driveGone)
                        state.driveGone(job.generation);
                    finish();
                    return;
                }
                if (result == CdDrive::ReadResult::EndOfData ||
                    result == CdDrive::ReadResult::NoDisc) {
                    finish();
                    return;
                }
                if (result == CdDrive::ReadResult::Ok && ring.generation() == job.generation)
                    toOpening(state, job, lsn, count, block.data());
            }
            const size_t read = size_t(count) * bytesPerSector;
            JoinAlignment::keepEnd(tail, block.data(), read, tailBytes);
            const size_t bytes = read - skip;
            deEmphasis.apply(block.data() + skip, bytes);
            const auto before = std::chrono::steady_clock::now();
            state.schedule.handingOver(before, int64_t(bytes) / bytesPerFrame);
            const AudioRingBuffer::Pushed pushed =
                ring.push(job.generation, block.data() + skip, bytes);
            const auto after = std::chrono::steady_clock::now();
            if (inHand && after - before >= ringWasFull) {
                const int64_t inRing =
                    std::max<int64_t>(0, int64_t(ring.heldBytes()) - int64_t(bytes)) /
                    bytesPerFrame;
                if (state.schedule.woke(after, inRing + serverShare)) {
                    ring.setBurstBytes(size_t(state.schedule.burstFrames()) * bytesPerFrame);
                    qCDebug(lcCdAudio, "Reader: bursts of %.1f s, started earlier",
                            double(state.schedule.burstFrames()) / framesPerSecond);
                }
            }
            if (pushed == AudioRingBuffer::Pushed::Abandoned)
                return;
            if (pushed == AudioRingBuffer::Pushed::StoredForConsumer)
                state.dataArrived();
            if (!inHand)
                firstPush = std::chrono::steady_clock::now();
            inHand = true;
            pushedFrames += int64_t(bytes) / bytesPerFrame;
            skip = 0;
            lsn += count;
            // Seconds in hand on a drive that is awake: time to read the next song's opening.
            const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - firstPush);
            const int64_t ahead = pushedFrames - played.count() * framesPerSecond / 1000;
            if (driveRead)
                // A run that has already run dry cannot wait for the two seconds.
                adaptChecking(state, played >= checkingSettles || ahead < 0, ring.heldBytes());
            if (driveRead && ahead >= readNextSongAhead &&
                readNextSong(state, job, lsn, endLsn, tried))
                driveAt = false;
        }
    }
    finish();
}

void DiscReader::backOff(State& state, int failures)
{
    const auto pause = std::min(firstBackOff * (1 << std::min(failures, 3)), longestBackOff);
    std::unique_lock lock(state.mutex);
    state.wake.wait_for(lock, pause, [&] { return state.quit || state.jobWaiting; });
}

void DiscReader::adaptChecking(State& state, bool settled, size_t held)
{
    using Checking = CdDrive::Checking;
    const bool full = state.checking == Checking::Full;
    const double pace = state.pace;
    Checking wanted = state.checking;
    if (full && ((settled && held < overlapBelow) || (pace > 0 && pace < fullPaceAtLeast)))
        wanted = Checking::Overlap;
    else if (!full && held >= fullFrom && pace >= overlapPaceForFull)
        wanted = Checking::Full;
    if (wanted == state.checking)
        return;
    state.checking = wanted;
    state.pace = 0;
    state.paceSectors = 0;
    state.paceTime = {};
    state.drive->setChecking(wanted);
}

CdDrive::ReadResult DiscReader::timedRead(State& state, int lsn, int sectors, char* dest,
                                          bool afterSeek)
{
    const auto before = std::chrono::steady_clock::now();
    const CdDrive::ReadResult result = state.drive->read(lsn, sectors, dest);
    if (afterSeek || result != CdDrive::ReadResult::Ok)
        return result; // a spin-up or a seek says nothing of the drive's pace
    state.paceTime += std::chrono::steady_clock::now() - before;
    state.paceSectors += sectors;
    if (state.paceSectors >= paceSectors) {
        const double seconds = std::chrono::duration<double>(state.paceTime).count();
        state.pace = seconds > 0
                         ? state.paceSectors / double(CdAudioFormat::sectorsPerSecond) / seconds
                         : overlapPaceForFull;
        state.paceSectors = 0;
        state.paceTime = {};
    }
    return result;
}

bool DiscReader::readNextSong(State& state, const Job& job, int lsn, int endLsn,
                              std::vector<int>& tried)
{
    using namespace CdAudioFormat;
    int begin = -1;
    int sectors = 0;
    {
        std::lock_guard lock(state.mutex);
        if (state.opening.disc != job.disc)
            return false;
        const std::vector<int>& starts = state.songStarts;
        const auto next = std::upper_bound(starts.begin(), starts.end(), lsn);
        if (next == starts.end() || *next >= endLsn ||
            std::find(tried.begin(), tried.end(), *next) != tried.end())
            return false;
        begin = *next;
        tried.push_back(begin);
        const int songEnd = next + 1 == starts.end() ? endLsn : std::min(endLsn, *(next + 1));
        sectors = std::min(songOpeningSectors, songEnd - begin);
        // The song being played keeps its opening; any other gives way.
        Opening& song =
            keepSong(state, job.disc, begin, sectors, next == starts.begin() ? -1 : *(next - 1));
        if (song.heldSectors >= song.wantedSectors)
            return false;
        // Read afresh from its start: sectors a reading after another seek adds would not line up.
        song.heldSectors = 0;
        song.wantedSectors = sectors;
        song.pcm.resize(size_t(sectors) * bytesPerSector);
    }
    CdDrive& drive = *state.drive;
    AudioRingBuffer& ring = *state.ring;
    std::vector<char> block(size_t(sectorsPerRead) * bytesPerSector);
    drive.startReading(begin, false);
    for (int at = begin; at < begin + sectors;) {
        const int count = std::min(sectorsPerRead, begin + sectors - at);
        if (drive.read(at, count, block.data()) != CdDrive::ReadResult::Ok ||
            ring.generation() != job.generation)
            break; // a sector that could not be read is not kept; a run reads it again
        std::lock_guard lock(state.mutex);
        for (Opening& song : state.songs)
            extendHeld(song, job.disc, at, count, block.data());
        at += count;
    }
    return true;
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
    std::vector<char> tail; // the sectors held just before `lsn`, where part is held
    {
        std::lock_guard lock(state.mutex);
        const Opening& opening = state.opening;
        if (opening.disc != job.disc)
            return;
        lsn = opening.beginLsn + opening.heldSectors;
        endLsn = opening.beginLsn + opening.wantedSectors;
        if (opening.heldSectors >= CdDrive::joinSectors)
            JoinAlignment::keepEnd(tail, opening.pcm.data(),
                                   size_t(opening.heldSectors) * bytesPerSector,
                                   size_t(CdDrive::joinSectors) * bytesPerSector);
    }
    // Reading on after what is held, the drive lines its reading up with it, as a run's does.
    if (lsn < endLsn && !tail.empty())
        drive.startReadingAfter(lsn, tail.data());
    else if (lsn < endLsn)
        drive.startReading(lsn, false);
    for (bool first = true; lsn < endLsn && !abandoned(); first = false) {
        const int count = std::min(sectorsPerRead, endLsn - lsn);
        // A sector that could not be read is not kept: a run reads it again. A read that ended
        // because a run starting here is waiting is whole, and kept.
        if (timedRead(state, lsn, count, block.data(), first) != CdDrive::ReadResult::Ok ||
            state.openingGaveUp)
            return;
        // A drive too slow for full verification is known before play starts.
        adaptChecking(state, false, 0);
        toOpening(state, job, lsn, count, block.data());
        lsn += count;
    }
}

int DiscReader::copyHeld(const Opening& held, uint64_t disc, int lsn, int sectors, char* dest)
{
    if (held.disc != disc || lsn < held.beginLsn || lsn >= held.beginLsn + held.heldSectors)
        return 0;
    const int count = std::min(sectors, held.beginLsn + held.heldSectors - lsn);
    std::copy_n(held.pcm.data() + size_t(lsn - held.beginLsn) * CdAudioFormat::bytesPerSector,
                size_t(count) * CdAudioFormat::bytesPerSector, dest);
    return count;
}

void DiscReader::extendHeld(Opening& held, uint64_t disc, int lsn, int sectors, const char* data)
{
    const int next = held.beginLsn + held.heldSectors;
    if (held.disc != disc || lsn > next || lsn + sectors <= next)
        return;
    const int count = std::min(lsn + sectors, held.beginLsn + held.wantedSectors) - next;
    if (count <= 0)
        return;
    std::copy_n(data + size_t(next - lsn) * CdAudioFormat::bytesPerSector,
                size_t(count) * CdAudioFormat::bytesPerSector,
                held.pcm.data() + size_t(held.heldSectors) * CdAudioFormat::bytesPerSector);
    held.heldSectors += count;
}

int DiscReader::fromOpening(State& state, const Job& job, int lsn, int sectors, char* dest,
                            int* heldFrom)
{
    std::lock_guard lock(state.mutex);
    if (const int count = copyHeld(state.opening, job.disc, lsn, sectors, dest)) {
        *heldFrom = state.opening.beginLsn;
        return count;
    }
    for (const Opening& song : state.songs) {
        if (const int count = copyHeld(song, job.disc, lsn, sectors, dest)) {
            *heldFrom = song.beginLsn;
            return count;
        }
    }
    return 0;
}

void DiscReader::toOpening(State& state, const Job& job, int lsn, int sectors, const char* data)
{
    std::lock_guard lock(state.mutex);
    extendHeld(state.opening, job.disc, lsn, sectors, data);
    if (state.opening.disc != job.disc)
        return;
    // A song that starts in these sectors: its opening is kept from here, the one before stays.
    const std::vector<int>& starts = state.songStarts;
    const auto start = std::lower_bound(starts.begin(), starts.end(), lsn);
    if (start != starts.end() && *start < lsn + sectors && *start != state.opening.beginLsn &&
        std::none_of(state.songs.begin(), state.songs.end(),
                     [&](const Opening& song) { return song.beginLsn == *start; })) {
        const int end = start + 1 == starts.end() ? *start + songOpeningSectors : *(start + 1);
        keepSong(state, job.disc, *start, std::min(songOpeningSectors, end - *start),
                 start == starts.begin() ? -1 : *(start - 1));
    }
    for (Opening& song : state.songs)
        extendHeld(song, job.disc, lsn, sectors, data);
}

DiscReader::Opening& DiscReader::keepSong(State& state, uint64_t disc, int begin, int sectors,
                                          int alsoKept)
{
    std::vector<Opening>& songs = state.songs;
    songs.erase(std::remove_if(songs.begin(), songs.end(),
                               [&](const Opening& song) {
                                   return song.beginLsn != begin && song.beginLsn != alsoKept;
                               }),
                songs.end());
    const auto kept = std::find_if(songs.begin(), songs.end(),
                                   [&](const Opening& song) { return song.beginLsn == begin; });
    if (kept != songs.end())
        return *kept;
    Opening song;
    song.disc = disc;
    song.beginLsn = begin;
    song.wantedSectors = sectors;
    song.pcm.resize(size_t(sectors) * CdAudioFormat::bytesPerSector);
    songs.push_back(std::move(song));
    return songs.back();
}
