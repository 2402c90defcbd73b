/*
 * Hands audio bytes from one thread to another through a fixed circular buffer, with one mutex
 * guarding all its state. A run starts with reset, whose generation the writer and the taker then
 * pass to each call; a call with an older one changes nothing. The writer sleeps in push until
 * there is room, and pop wakes it. After the last push the writer calls finish, and the run counts
 * as finished once pop has emptied the buffer.
 */
#include "player/cd_audio/audioringbuffer.h"

#include <algorithm>
#include <cstring>

AudioRingBuffer::AudioRingBuffer(size_t capacityBytes, size_t blockBytes)
    : m_data(capacityBytes), m_blockBytes(blockBytes)
{
}

uint64_t AudioRingBuffer::reset()
{
    std::lock_guard lock(m_mutex);
    m_head = 0;
    m_size = 0;
    m_finished = false;
    ++m_generation;
    // A push still waiting for space must wake to see that its generation is over.
    m_space.notify_all();
    return m_generation;
}

uint64_t AudioRingBuffer::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool AudioRingBuffer::push(uint64_t generation, const char* data, size_t bytes)
{
    std::unique_lock lock(m_mutex);
    m_writerWaiting = true;
    m_space.wait(lock, [&] {
        return m_generation != generation ||
               m_data.size() - m_size >= std::min(bytes, m_data.size());
    });
    m_writerWaiting = false;
    if (m_generation != generation)
        return false;
    size_t tail = (m_head + m_size) % m_data.size();
    size_t left = std::min(bytes, m_data.size() - m_size);
    while (left > 0) {
        // Copies up to the physical end of the storage, then goes on from index 0, so a block that
        // wraps takes two rounds.
        const size_t chunk = std::min(left, m_data.size() - tail);
        std::memcpy(m_data.data() + tail, data, chunk);
        data += chunk;
        left -= chunk;
        m_size += chunk;
        tail = (tail + chunk) % m_data.size();
    }
    return true;
}

void AudioRingBuffer::finish(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (m_generation == generation)
        m_finished = true;
}

size_t AudioRingBuffer::pop(uint64_t generation, char* dest, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_generation != generation)
        return 0;
    // A frame is 4 bytes, so a request for 10 bytes takes 8; a split frame would put the following
    // samples out of step.
    size_t left = std::min(bytes, m_size) / 4 * 4;
    const size_t taken = left;
    while (left > 0) {
        const size_t chunk = std::min(left, m_data.size() - m_head);
        std::memcpy(dest, m_data.data() + m_head, chunk);
        dest += chunk;
        left -= chunk;
        m_size -= chunk;
        m_head = (m_head + chunk) % m_data.size();
    }
    // Wake the reader only once a whole block fits, so that it reads in large blocks.
    if (taken > 0 && m_writerWaiting && m_data.size() - m_size >= m_blockBytes)
        m_space.notify_one();
    return taken;
}

bool AudioRingBuffer::isFinished(uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    // Data may still be buffered when finish is called, so the end shows only after the last byte
    // is popped.
    return m_generation == generation && m_finished && m_size == 0;
}

size_t AudioRingBuffer::available() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}
