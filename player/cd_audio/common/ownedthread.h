// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A thread of the engine that its owner joins, at the latest when the owner goes. The join is
// bounded: a thread still inside a call of the drive past the bound (a drive stalled in the
// kernel) is left to end by itself, so that neither closing the device nor quitting waits on a
// drive for long. Such a thread touches only what it shares the ownership of.
class OwnedThread
{
public:
    // The longest the owner's end waits for the thread.
    static constexpr std::chrono::milliseconds endBound{2000};

    OwnedThread() = default; // no thread
    explicit OwnedThread(std::function<void()> body);
    ~OwnedThread(); // join(endBound)
    OwnedThread(OwnedThread&&) noexcept = default;
    OwnedThread& operator=(OwnedThread&& other); // joins its own thread first
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // The body has returned (or there is no thread).
    bool hasEnded() const;
    // Waits up to `bound` for the body to return and joins the thread; false when it is left
    // behind, still running.
    bool join(std::chrono::milliseconds bound);

private:
    struct End
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
    };

    std::shared_ptr<End> m_end;
    std::thread m_thread;
};
