// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>

// How much the reader reads in one burst on the disc in the drive. The ring wakes the reader once
// a burst fits in it; a drive that cannot refill it before play comes near the end of what is in
// hand (one that spins up again after resting, seeks slowly, or reads slower than asked) gets
// shorter bursts: each then starts earlier, with more in hand, and the drive rests too briefly
// to spin down.
class BurstSchedule
{
public:
    using Clock = std::chrono::steady_clock;

    // Frames: the longest burst and the shortest; `lowest`: what a burst may leave in hand.
    BurstSchedule(int64_t longest, int64_t shortest, int64_t lowest);

    int64_t burstFrames() const { return m_burst; }
    void reset();  // a new disc: the longest bursts again
    void newRun(); // a run begins: its first reading is no burst
    // The ring woke the reader at `now` for a burst, with `inHand` frames left to play.
    // True when the burst before it left too little in hand: burstFrames() is then shorter.
    bool woke(Clock::time_point now, int64_t inHand);
    // Within a burst, at `now`, before `frames` more are handed over.
    void handingOver(Clock::time_point now, int64_t frames);

private:
    int64_t m_longest;
    int64_t m_shortest;
    int64_t m_lowest;
    int64_t m_burst;
    bool m_inBurst = false;
    Clock::time_point m_start;
    int64_t m_inHandAtStart = 0;
    int64_t m_handedOver = 0;
    int64_t m_low = 0; // the least in hand in this burst
};
