// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/burstschedule.h"
#include "player/cd_audio/common/ownedthread.h"
#include "player/cd_audio/common/playplan.h"
#include "player/cd_audio/drive/cddrive.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioRingBuffer;

// The reader thread: reads the disc along a play plan, in large blocks, into the ring buffer,
// seconds ahead of the sound server, so that a slow or spinning-up drive never blocks the user
// interface. Once the ring is full it sleeps until a burst of several seconds fits again (the
// ring wakes it), so a drive reads a burst and rests between bursts.
//
// On a drive that spins down it also keeps the opening of the disc: the first seconds of its
// first song, read when the disc is found (or by the first run that plays them). A run that
// starts there plays them from memory while the drive spins up and reads on behind them.
//
// The thread shares the drive, the ring and all it calls, so that it can be let go while a read
// of the drive is still under way: it then ends by itself once that read returns. This object
// owns it and joins it when it goes (within OwnedThread's bound).
class DiscReader
{
public:
    static constexpr int sectorsPerRead = 25; // the most paranoia reads at once

    // `dataArrived` runs on the reader thread after a block (or the run's end) reached a ring
    // whose consumer was waiting for it; `driveGone`, with the run's generation, once a read found
    // the drive unplugged (the run then ends without trying again).
    DiscReader(std::shared_ptr<CdDrive> drive, std::shared_ptr<AudioRingBuffer> ring,
               std::function<void()> dataArrived, std::function<void(uint64_t)> driveGone = {});
    // stop(), with a short bound and nothing to do afterwards, unless it was stopped; then joins
    // the thread, within OwnedThread's bound.
    ~DiscReader();
    DiscReader(const DiscReader&) = delete;
    DiscReader& operator=(const DiscReader&) = delete;

    // Reads `plan` for the ring's run `generation`. A reset of the ring abandons it, and a read
    // of the drive in progress gives up at the next sector.
    void start(const PlayPlan& plan, uint64_t generation);

    // Keeps the opening of a disc just found, from `plan`'s start, reading it now unless a run
    // is to start; an empty plan forgets the last one. `songStarts` (the sectors where its songs
    // start) lets a run keep the openings of the song it plays and of the next one too.
    void keepOpening(const PlayPlan& plan, std::vector<int> songStarts = {});

    // Ends the thread: waits up to `bound` for a read in progress, else lets the thread end by
    // itself when the read returns. `afterwards` runs once the thread is done with the drive,
    // on whichever thread gets there. The future is ready once it has run.
    std::shared_future<void> stop(std::chrono::milliseconds bound,
                                  std::function<void()> afterwards);

private:
    struct Job
    {
        PlayPlan plan;
        uint64_t generation = 0;
        uint64_t disc = 0;         // the opening it may use: the disc it was started for
        bool readsOpening = false; // reads only the opening, into memory
        bool afterRun = false;     // the rest of an opening a run left unread, while it is idle
    };
    // The opening of the disc: sectors from `beginLsn`, filled from the start without a gap.
    struct Opening
    {
        uint64_t disc = 0; // moves on with each disc
        int beginLsn = -1;
        int wantedSectors = 0;
        int heldSectors = 0;
        std::vector<char> pcm;
    };
    // What the thread owns with this object, so that it can outlive it.
    struct State
    {
        std::shared_ptr<CdDrive> drive;
        std::shared_ptr<AudioRingBuffer> ring;
        std::function<void()> dataArrived;
        std::function<void(uint64_t)> driveGone;
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Job> job;
        std::atomic<bool> quit{false};
        bool ended = false;      // the thread has left its loop
        bool handedOver = false; // stop() gave up waiting: the thread ends it
        std::function<void()> afterwards;
        std::promise<void> done;
        std::atomic<uint64_t> reading{0};    // the run being read
        std::atomic<bool> jobWaiting{false}; // a reading of the opening gives way to it
        // The waiting run starts inside the opening: the opening's reading ends at its next read,
        // so that the run reads on from there without a seek.
        std::atomic<bool> jobJoinsOpening{false};
        std::atomic<bool> readingOpening{false};
        std::atomic<bool> openingAfterRun{false}; // gives way to any run at once
        std::atomic<bool> openingGaveUp{false};   // a read of the opening was given up midway
        bool newDisc = false;                     // under `mutex`: the burst schedule starts afresh
        Opening opening;                          // under `mutex`
        // The openings of the song being played and of the next one, for PREV and NEXT; their
        // `disc` is the opening's. Under `mutex`, as are the songs' starts.
        std::vector<Opening> songs;
        std::vector<int> songStarts;
        // How the drive checks its reads: the reader thread's alone.
        CdDrive::Checking checking = CdDrive::Checking::Full;
        // The drive's pace, checked as it is now: seconds of audio a second (0: not known yet),
        // and the reads that will tell it next.
        double pace = 0;
        int paceSectors = 0;
        std::chrono::steady_clock::duration paceTime{};
        BurstSchedule schedule{0, 0, 0}; // the reader thread's alone; made with the ring's sizes
    };

    static void run(const std::shared_ptr<State>& state);
    static void readPlan(State& state, const Job& job);
    static void readOpening(State& state, const Job& job);
    // After a run: the rest of the disc's opening, where the run left part of it unread.
    static void readOpeningLater(State& state, const Job& job);
    // Waits before the drive is asked again after its `failures`th failure in a row, less when
    // the run is replaced or the reader stops.
    static void backOff(State& state, int failures);
    // Checks the drive's reads less where the ring runs low while it reads, fully again once it
    // holds enough (`settled`: the run has played long enough to tell).
    static void adaptChecking(State& state, bool settled, size_t held);
    // The drive's read, timed for its pace unless it follows a seek.
    static CdDrive::ReadResult timedRead(State& state, int lsn, int sectors, char* dest,
                                         bool afterSeek);
    // Copies sectors of the disc's or a song's opening from `lsn` into `dest`; how many (0: not
    // held), and in `heldFrom` the first sector of the memory they came from.
    static int fromOpening(State& state, const Job& job, int lsn, int sectors, char* dest,
                           int* heldFrom);
    // Keeps sectors just read from the drive where they extend an opening, and starts keeping
    // the opening of a song they start.
    static void toOpening(State& state, const Job& job, int lsn, int sectors, const char* data);
    // While the run has seconds in hand, reads the next song's opening before `endLsn` into
    // memory, once per song and run; true when it moved the drive away.
    static bool readNextSong(State& state, const Job& job, int lsn, int endLsn,
                             std::vector<int>& tried);
    // Keeps the opening of the song at `begin` (`sectors` long) and of `alsoKept`, and forgets
    // any other song's; under `mutex`.
    static Opening& keepSong(State& state, uint64_t disc, int begin, int sectors, int alsoKept);
    static int copyHeld(const Opening& held, uint64_t disc, int lsn, int sectors, char* dest);
    static void extendHeld(Opening& held, uint64_t disc, int lsn, int sectors, const char* data);
    static void end(State& state);

    std::shared_ptr<State> m_state;
    std::shared_future<void> m_done;
    bool m_stopped = false;
    OwnedThread m_thread;
};
