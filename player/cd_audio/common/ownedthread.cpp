// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/common/ownedthread.h"

#include "player/cd_audio/common/cdaudiolog.h"

// Runs a body on a thread and bounds how long the owner waits for it. The body's return is
// recorded in an End block shared by both sides, so it outlives an owner that has detached the
// thread. The destructor and move assignment go through join(), so m_thread is never destroyed or
// replaced while still joinable.
OwnedThread::OwnedThread(std::function<void()> body) : m_end(std::make_shared<End>())
{
    m_thread = std::thread([end = m_end, body = std::move(body)] {
        body();
        std::lock_guard lock(end->mutex);
        end->ended = true;
        end->changed.notify_all();
    });
}

OwnedThread::~OwnedThread()
{
    join(endBound);
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other)
{
    if (this != &other) {
        join(endBound);
        m_end = std::move(other.m_end);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

bool OwnedThread::hasEnded() const
{
    if (!m_end)
        return true;
    std::lock_guard lock(m_end->mutex);
    return m_end->ended;
}

bool OwnedThread::join(std::chrono::milliseconds bound)
{
    // Must come before the lock: a default-made or moved-from object has no m_end.
    if (!m_thread.joinable())
        return true;
    std::unique_lock lock(m_end->mutex);
    if (!m_end->changed.wait_for(lock, bound, [this] { return m_end->ended; })) {
        qCDebug(lcCdAudio, "A thread of the device still waits for the drive; it ends by itself");
        m_thread.detach();
        return false;
    }
    lock.unlock();
    m_thread.join(); // it only has to leave its body now
    return true;
}
