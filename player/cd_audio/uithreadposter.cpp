// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/uithreadposter.h"

#include <QObject>

UiThreadPoster::UiThreadPoster(QObject* receiver) : m_receiver(receiver) {}

void UiThreadPoster::post(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    if (!m_receiver)
        return;
    QMetaObject::invokeMethod(
        m_receiver,
        [poster = shared_from_this(), call = std::move(call)] {
            // Runs only once the post that made it is over: the call is then this thread's alone,
            // and goes here, not on the thread that posted it.
            {
                const std::lock_guard lock(poster->m_mutex);
            }
            call();
        },
        Qt::QueuedConnection);
}

void UiThreadPoster::close()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}
