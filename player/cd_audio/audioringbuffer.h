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
class AudioRingBuffer
{
public:
    AudioRingBuffer(size_t capacityBytes, size_t blockBytes);

    uint64_t reset(); // empties it for a new run; returns that run's generation
    uint64_t generation() const;

    // Blocks until a whole block fits or the generation moves on; false if it moved on.
    bool push(uint64_t generation, const char* data, size_t bytes);
    void finish(uint64_t generation); // no more data will come in this run
    // Takes up to `bytes` (rounded down to whole frames); never blocks.
    size_t pop(uint64_t generation, char* dest, size_t bytes);

    bool isFinished(uint64_t generation) const; // finished and emptied
    size_t available() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_space;
    std::vector<char> m_data;
    size_t m_blockBytes;
    size_t m_head = 0; // next byte to pop
    size_t m_size = 0;
    uint64_t m_generation = 0;
    bool m_finished = false;
    bool m_writerWaiting = false;
};
