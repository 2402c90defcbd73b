// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/burstschedule.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>

namespace {
// Each time a burst left too little in hand, the next start this much earlier.
constexpr int64_t earlier = CdAudioFormat::framesPerSecond;
} // namespace

BurstSchedule::BurstSchedule(int64_t longest, int64_t shortest, int64_t lowest)
    : m_longest(longest), m_shortest(shortest), m_lowest(lowest), m_burst(longest)
{
}

void BurstSchedule::reset()
{
    m_burst = m_longest;
    m_inBurst = false;
}

// Keeps the burst length learned for this disc, unlike reset.
void BurstSchedule::newRun()
{
    m_inBurst = false;
}

bool BurstSchedule::woke(Clock::time_point now, int64_t inHand)
{
    // A burst is judged only when the next one begins, as its lowest point is not known before.
    const bool shorter = m_inBurst && m_low < m_lowest && m_burst > m_shortest;
    if (shorter)
        m_burst = std::max(m_shortest, m_burst - earlier);
    m_inBurst = true;
    m_start = now;
    m_inHandAtStart = inHand;
    m_handedOver = 0;
    m_low = inHand;
    return shorter;
}

void BurstSchedule::handingOver(Clock::time_point now, int64_t frames)
{
    if (!m_inBurst)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start);
    const int64_t played = elapsed.count() * CdAudioFormat::framesPerSecond / 1000;
    // Taken before the new frames are added, since play had to last without them. With 88200 in
    // hand at the start, 44100 handed over and 2500 ms gone (110250 frames played), 22050 were
    // left.
    m_low = std::min(m_low, m_inHandAtStart + m_handedOver - played);
    m_handedOver += frames;
}
