// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/output/audioringbuffer.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>
#include <cstring>

// Passes audio from a writer to a consumer through a fixed ring, where m_head is the oldest byte
// and m_size the number held, all under one mutex. push() blocks for space, while pop() takes what
// is there without waiting for more. reset() empties the ring and starts a new generation, and
// calls that carry an older number then have no effect. A consumer that ran short leaves a flag,
// which push() or finish() hands back to the writer's side.
AudioRingBuffer::AudioRingBuffer(size_t capacityBytes, size_t burstBytes)
    : m_data(capacityBytes), m_burstBytes(std::min(burstBytes, capacityBytes))
{
}

uint64_t AudioRingBuffer::reset()
{
    std::lock_guard lock(m_mutex);
    m_head = 0;
    m_size = 0;
    m_finished = false;
    m_consumerWaiting = false;
    ++m_generation;
    // A push still waiting holds the old generation and wakes to return Abandoned.
    m_space.notify_all();
    return m_generation;
}

uint64_t AudioRingBuffer::generation() const
{
    std::lock_guard lock(m_mutex);
    return m_generation;
}

// Clears the flag as it reads it, so that one shortfall is reported once. The caller must hold
// m_mutex.
bool AudioRingBuffer::takeConsumerWaiting()
{
    const bool waiting = m_consumerWaiting;
    m_consumerWaiting = false;
    return waiting;
}

AudioRingBuffer::Pushed AudioRingBuffer::push(uint64_t generation, const char* data, size_t bytes)
{
    std::unique_lock lock(m_mutex);
    m_writerWaiting = true;
    m_space.wait(lock, [&] {
        return m_generation != generation ||
               m_data.size() - m_size >= std::min(bytes, m_data.size());
    });
    m_writerWaiting = false;
    if (m_generation != generation)
        return Pushed::Abandoned;
    // In a ring of 100 bytes with the head at 80 and 10 held, the tail is 90: 30 new bytes go in
    // as 10 up to the end, then 20 from the start.
    size_t tail = (m_head + m_size) % m_data.size();
    size_t left = std::min(bytes, m_data.size() - m_size);
    while (left > 0) {
        const size_t chunk = std::min(left, m_data.size() - tail);
        std::memcpy(m_data.data() + tail, data, chunk);
        data += chunk;
        left -= chunk;
        m_size += chunk;
        tail = (tail + chunk) % m_data.size();
    }
    return takeConsumerWaiting() ? Pushed::StoredForConsumer : Pushed::Stored;
}

bool AudioRingBuffer::finish(uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (m_generation != generation)
        return false;
    m_finished = true;
    return takeConsumerWaiting();
}

size_t AudioRingBuffer::pop(uint64_t generation, char* dest, size_t bytes)
{
    constexpr size_t frame = CdAudioFormat::bytesPerFrame;
    std::lock_guard lock(m_mutex);
    if (m_generation != generation)
        return 0;
    // Rounded down to whole frames, so that a frame is never split between two calls.
    size_t left = std::min(bytes, m_size) / frame * frame;
    const size_t taken = left;
    while (left > 0) {
        const size_t chunk = std::min(left, m_data.size() - m_head);
        std::memcpy(dest, m_data.data() + m_head, chunk);
        dest += chunk;
        left -= chunk;
        m_size -= chunk;
        m_head = (m_head + chunk) % m_data.size();
    }
    // After finish() no more audio is due, so a short pop then leaves no flag.
    if (taken < bytes / frame * frame && !m_finished)
        m_consumerWaiting = true;
    // Wake the reader only once a whole burst fits, so that it reads in bursts and the drive
    // rests between them.
    if (taken > 0 && m_writerWaiting && m_data.size() - m_size >= m_burstBytes)
        m_space.notify_one();
    return taken;
}

size_t AudioRingBuffer::burstBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_burstBytes;
}

void AudioRingBuffer::setBurstBytes(size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // Capped at the ring's size, as pop() would never see room for a larger burst and would leave
    // the writer asleep.
    m_burstBytes = std::min(bytes, m_data.size());
}

size_t AudioRingBuffer::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

bool AudioRingBuffer::isFinished(uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    // Audio still held when finish() came has to be popped first.
    return m_generation == generation && m_finished && m_size == 0;
}
