// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/uithreadposter.h"

#include <QObject>

UiThreadPoster::UiThreadPoster(QObject* receiver) : m_receiver(receiver) {}

void UiThreadPoster::post(std::function<void()> call)
{
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
}

void UiThreadPoster::close()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}
