// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/uithreadposter.h"

UiThreadPoster::UiThreadPoster(QObject* parent)
    : QObject(parent), m_queue(std::make_shared<Queue>())
{
    m_queue->receiver = this;
}

UiThreadPoster::~UiThreadPoster()
{
    // Declared outside the lock's scope so that the dropped calls are destroyed after unlocking:
    // what they captured may post again as it goes, and the mutex is not recursive.
    std::vector<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->receiver = nullptr;
        dropped.swap(m_queue->calls);
    }
}

UiThreadPoster::Post UiThreadPoster::post() const
{
    return [queue = m_queue](std::function<void()> call) {
        const std::lock_guard lock(queue->mutex);
        if (!queue->receiver)
            return;
        queue->calls.push_back(std::move(call));
        // One wake-up for the calls that gather before it is served; it carries nothing itself.
        if (queue->calls.size() == 1)
            QMetaObject::invokeMethod(queue->receiver, "runPosted", Qt::QueuedConnection);
    };
}

void UiThreadPoster::runPosted()
{
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(m_queue->mutex);
        // Taking the whole queue lets the calls run unlocked, so they may post themselves. The
        // emptied queue makes the next post send a new wake-up.
        calls.swap(m_queue->calls);
    }
    for (const std::function<void()>& call : calls)
        call();
}
