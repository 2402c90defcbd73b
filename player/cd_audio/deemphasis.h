// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The CD de-emphasis a hardware player applies to tracks mastered with pre-emphasis: the
// analogue shelf (1 + s*15us) / (1 + s*50us), about -0.4 dB at 1 kHz, -7.6 dB at 10 kHz and
// -10.5 dB towards the top, as a first-order digital filter at 44100 Hz. Each channel keeps its
// own state across calls.
class DeEmphasis
{
public:
    static constexpr int channels = 2;
    static constexpr double poleSeconds = 50e-6;
    static constexpr double zeroSeconds = 15e-6;

    DeEmphasis();

    // Forgets the past: the next frame is taken as if the sound had long been steady at it, so it
    // comes out as it went in and the filter eases into the signal without a step.
    void reset();
    // Filters `frames` interleaved stereo frames in place, rounded to the nearest and clipped.
    void process(int16_t* samples, size_t frames);

private:
    struct State
    {
        double input = 0;
        double output = 0;
    };

    double m_b0 = 1;
    double m_b1 = 0;
    double m_a1 = 0;
    bool m_primed = false;
    std::array<State, channels> m_state;
};
