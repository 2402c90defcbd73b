// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Hands calls from the engine's threads to the user-interface thread, to run there while this
// object lives: a child of the object the calls are for, it goes with it, and a call posted after
// that is dropped. The threads post through post(), which shares the queue of calls (not this
// object), so that it outlives any of them; this object's end shuts the queue under its lock, so a
// post under way is over first. Calls cross over in that queue, under that lock, and each runs and
// goes on this thread.
class UiThreadPoster : public QObject
{
    Q_OBJECT

public:
    using Post = std::function<void(std::function<void()> call)>;

    explicit UiThreadPoster(QObject* parent);
    ~UiThreadPoster() override;

    Post post() const; // callable from any thread, also after this object has gone

private:
    struct Queue
    {
        std::mutex mutex;
        UiThreadPoster* receiver = nullptr; // null once shut
        std::vector<std::function<void()>> calls;
    };

    Q_INVOKABLE void runPosted();

    std::shared_ptr<Queue> m_queue;
};
