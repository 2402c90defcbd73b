// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/ownedthread.h"
#include "player/cd_audio/drive/unitready.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Looks at a drive's medium off the caller's thread, on a descriptor of its own: TEST UNIT READY,
// then the media-change flag. One look at a time; the caller asks for one at its own pace and
// takes its answer at a later call, so that a drive that hangs in a look holds this thread alone,
// never the window's. A look that finds news (a disc swapped or put in, the drive unplugged, and,
// where the caller holds a disc, no medium) calls its `found` at once, for the caller to take it
// without waiting for its next call.
class MediaWatch
{
public:
    struct Look
    {
        UnitReady::Answer answer = UnitReady::Answer::Ready;
        bool changed = false; // the media-change flag was up: a disc swapped, or put in
    };

    MediaWatch();
    // Ends the thread, within OwnedThread's bound for a look held in the drive.
    ~MediaWatch();
    MediaWatch(const MediaWatch&) = delete;
    MediaWatch& operator=(const MediaWatch&) = delete;

    // Asks for a look at the drive at `path`, unless one is under way; `holdsDisc`: no medium is
    // news.
    void look(const QByteArray& path, bool holdsDisc, std::function<void()> found);
    // The answer of the last look, once; nothing until one has come in since the last call.
    std::optional<Look> take();
    // Forgets any look, under way or come in: what follows is another disc's.
    void reset();

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        QByteArray path;
        std::function<void()> found;
        bool holdsDisc = false;
        bool asked = false;
        bool busy = false;
        bool quit = false;
        uint64_t epoch = 0; // moves on with each reset
        std::optional<Look> answer;
    };

    static void run(const std::shared_ptr<State>& state);
    static Look lookAt(const QByteArray& path);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    OwnedThread m_thread;
};
