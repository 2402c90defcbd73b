// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/playplan.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class AudioRingBuffer;
class CdDrive;

// The reader thread: reads the disc along a play plan, in large blocks, into the ring buffer,
// seconds ahead of the sound server, so that a slow or spinning-up drive never blocks the user
// interface. Once the ring is full it sleeps until a burst of several seconds fits again (the
// ring wakes it), so a drive reads a burst and rests between bursts.
class DiscReader
{
public:
    static constexpr int sectorsPerRead = 25; // the most paranoia reads at once

    // `dataArrived` runs on the reader thread after a block (or the run's end) reached a ring
    // whose consumer was waiting for it.
    DiscReader(CdDrive& drive, AudioRingBuffer& ring, std::function<void()> dataArrived);
    ~DiscReader();
    DiscReader(const DiscReader&) = delete;
    DiscReader& operator=(const DiscReader&) = delete;

    // Reads `plan` for the ring's run `generation`. A reset of the ring abandons it.
    void start(const PlayPlan& plan, uint64_t generation);

private:
    struct Job
    {
        PlayPlan plan;
        uint64_t generation = 0;
    };

    void run();
    void readPlan(const Job& job);

    CdDrive& m_drive;
    AudioRingBuffer& m_ring;
    std::function<void()> m_dataArrived;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    bool m_quit = false;
    std::thread m_thread;
};
