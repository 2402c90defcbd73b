// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/output/playbackclock.h"

#include <algorithm>

// Gives the position in a run from the stream's timing or, once silent, from the steady clock,
// capped at the plan's length; start() clears the silent mode and floor left by the previous run.
void PlaybackClock::start(const PlayPlan& plan)
{
    m_plan = plan;
    m_silent = false;
    m_silentFrom = 0;
    m_floor = 0;
}

void PlaybackClock::keepTimeSilently(int64_t runFrames)
{
    m_silent = true;
    m_silentFrom = runFrames;
    m_silentSince = std::chrono::steady_clock::now();
}

int64_t PlaybackClock::heardFrames(int64_t writtenFrames, int64_t latencyFrames) const
{
    if (m_silent) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - m_silentSince)
                                 .count();
        // Multiplying first keeps part seconds: at 44100 frames a second, 500000 microseconds add
        // 22050 frames.
        return std::min(m_plan.totalFrames(),
                        m_silentFrom + elapsed * CdAudioFormat::framesPerSecond / 1000000);
    }
    return std::clamp<int64_t>(std::max(m_floor, writtenFrames - latencyFrames), 0,
                               m_plan.totalFrames());
}

std::chrono::milliseconds PlaybackClock::remaining() const
{
    // The zeros go unused while silent; otherwise they would leave only the floor as the position.
    const int64_t left = m_plan.totalFrames() - heardFrames(0, 0);
    return std::chrono::milliseconds(
        std::max<int64_t>(0, left * 1000 / CdAudioFormat::framesPerSecond));
}
