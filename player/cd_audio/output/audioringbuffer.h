// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The audio read ahead of the sound server: the reader thread pushes whole blocks, the output
// takes what the server asks for. Each run of playback has a generation; a reset drops what is
// buffered and makes a push of an older generation return at once, so a slow read never holds up
// a stop or a seek.
//
// A writer that found it full is woken only once a whole burst fits again, so the reader reads
// in bursts and sleeps between them. A consumer that found it short is recorded under the same
// lock as the data, and the push or finish that follows says so: see push().
class AudioRingBuffer
{
public:
    enum class Pushed
    {
        Abandoned, // the generation moved on; nothing was stored
        Stored,
        StoredForConsumer, // stored, and the consumer ran short before it: wake it
    };

    AudioRingBuffer(size_t capacityBytes, size_t burstBytes);

    uint64_t reset(); // empties it for a new run; returns that run's generation
    uint64_t generation() const;

    // Blocks until the bytes fit or the generation moves on.
    //
    // Why a wake-up cannot be lost: pop() finds the ring short and marks the consumer waiting in
    // one hold of the mutex, and push() stores its bytes and takes that mark in one hold of the
    // same mutex. So either the push came first and the pop sees its bytes, or the pop came
    // first and the push reports StoredForConsumer; there is no moment between the two.
    Pushed push(uint64_t generation, const char* data, size_t bytes);
    // No more data will come in this run; true when the consumer is waiting and must be woken
    // to see the end (the same hand-off as push).
    bool finish(uint64_t generation);
    // Takes up to `bytes` (rounded down to whole frames); never blocks. Coming up short of
    // `bytes` before the run's end marks the consumer waiting.
    size_t pop(uint64_t generation, char* dest, size_t bytes);

    bool isFinished(uint64_t generation) const; // finished and emptied
    size_t heldBytes() const;                   // what it holds now
    size_t burstBytes() const;
    void setBurstBytes(size_t bytes); // how much must fit before a waiting writer is woken

private:
    bool takeConsumerWaiting();

    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::vector<char> m_data;
    size_t m_burstBytes;
    size_t m_head = 0; // next byte to pop
    size_t m_size = 0;
    uint64_t m_generation = 0;
    bool m_finished = false;
    bool m_writerWaiting = false;
    bool m_consumerWaiting = false;
};
