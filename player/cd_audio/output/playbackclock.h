// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/common/playplan.h"

#include <chrono>
#include <cstdint>

// Where the listener is in the current run: the frames written to the stream minus those still
// on their way (the stream's measured latency), not where the reader is. Without a sound server
// it keeps time by itself, so the position moves on as if the disc were heard.
class PlaybackClock
{
public:
    void start(const PlayPlan& plan);
    // From now on counts time itself, on from `runFrames`.
    void keepTimeSilently(int64_t runFrames);
    // Never less than `runFrames` from now on: on resuming a paused stream the sink's latency
    // comes back before its audio does, which would take the position back a little.
    void holdAtLeast(int64_t runFrames) { m_floor = runFrames; }
    bool isSilent() const { return m_silent; }

    // Run frames heard, from the stream's timing (ignored while silent).
    int64_t heardFrames(int64_t writtenFrames, int64_t latencyFrames) const;
    int64_t discFrame(int64_t runFrames) const { return m_plan.discFrameAt(runFrames); }
    // How long until the last frame of the run is heard, when keeping time silently.
    std::chrono::milliseconds remaining() const;
    const PlayPlan& plan() const { return m_plan; }

private:
    PlayPlan m_plan;
    bool m_silent = false;
    int64_t m_silentFrom = 0;
    int64_t m_floor = 0;
    std::chrono::steady_clock::time_point m_silentSince;
};
