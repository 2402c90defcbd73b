// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/drive/mediawatch.h"

#include "player/cd_audio/drive/cdiodisc.h"

#include <cerrno>
#include <utility>

// Runs looks at a drive on a worker thread that shares one State, under its mutex, with the
// caller. look() stores a request and wakes run(), which carries it out, files the answer and may
// call found; take() then collects that answer. reset() moves the epoch on, so that a look begun
// before it is dropped when it returns. The thread's lambda holds its own shared_ptr to the State,
// which therefore lasts as long as either side needs it.
MediaWatch::MediaWatch() : m_thread([state = m_state] { run(state); }) {}

MediaWatch::~MediaWatch()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->wake.notify_one();
}

void MediaWatch::look(const QByteArray& path, bool holdsDisc, std::function<void()> found)
{
    {
        std::lock_guard lock(m_state->mutex);
        // reset() leaves busy set, so a request made while an older look is still out is dropped
        // too, and the caller has to ask again.
        if (m_state->busy || m_state->asked)
            return;
        m_state->path = path;
        m_state->found = std::move(found);
        m_state->holdsDisc = holdsDisc;
        m_state->asked = true;
    }
    m_state->wake.notify_one();
}

std::optional<MediaWatch::Look> MediaWatch::take()
{
    std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->answer, std::nullopt);
}

void MediaWatch::reset()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->epoch;
    m_state->asked = false;
    m_state->answer.reset();
}

void MediaWatch::run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->quit || state->asked; });
        if (state->quit)
            return;
        state->asked = false;
        state->busy = true;
        const QByteArray path = state->path;
        const std::function<void()> found = state->found;
        const bool holdsDisc = state->holdsDisc;
        const uint64_t epoch = state->epoch;
        // The mutex is free during the look, so that look(), take() and reset() do not wait on a
        // slow drive.
        lock.unlock();
        const Look look = lookAt(path);
        lock.lock();
        state->busy = false;
        if (epoch != state->epoch)
            continue; // asked for another disc meanwhile
        state->answer = look;
        const bool news = look.changed || look.answer == UnitReady::Answer::Gone ||
                          (holdsDisc && look.answer == UnitReady::Answer::NoMedium);
        if (found && news) {
            // Called without the mutex, since found may call take() or look() itself, which would
            // deadlock under it. busy is already false, so a new request is accepted.
            lock.unlock();
            found();
            lock.lock();
        }
    }
}

MediaWatch::Look MediaWatch::lookAt(const QByteArray& path)
{
    Look look;
    // A handle of its own: the drive's is the reader's, and libcdio keeps a command's sense data in
    // the handle. Opening one sends the drive nothing.
    const CdioDisc handle(path, false, false);
    if (!handle.isOpen()) {
        look.answer = UnitReady::Answer::Gone;
        return look;
    }
    look.answer = UnitReady::ask(handle.cdio());
    if (look.answer != UnitReady::Answer::Ready)
        return look;
    const int changed = cdio_get_media_changed(handle.cdio());
    if (changed < 0 && (errno == ENODEV || errno == ENXIO))
        look.answer = UnitReady::Answer::Gone;
    look.changed = changed > 0;
    return look;
}
