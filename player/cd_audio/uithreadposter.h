// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;

// Hands calls from the engine's threads to one object of the user-interface thread, to run there,
// safe against that object's end: the object closes the poster before it goes, and what is posted
// after that is dropped. A post under way holds the poster's lock, so closing waits for it; a call
// posted but not yet run goes with the object's other queued events.
//
// Shared by the threads that post, so that it outlives any of them; made with std::make_shared.
class UiThreadPoster : public std::enable_shared_from_this<UiThreadPoster>
{
public:
    explicit UiThreadPoster(QObject* receiver);
    UiThreadPoster(const UiThreadPoster&) = delete;
    UiThreadPoster& operator=(const UiThreadPoster&) = delete;

    void post(std::function<void()> call); // from any thread
    void close();                          // on the receiver's thread, before it is destroyed

private:
    std::mutex m_mutex;
    QObject* m_receiver; // null once closed
};
