// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/deemphasis.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The bilinear transform squeezes the top octave; pre-warping the zero and the pole so that the
// filter meets the analogue curve exactly at these two frequencies keeps it within 0.06 dB of
// it up to 16 kHz (one corner pre-warped at a time misses by 1.5 dB at 10 kHz).
constexpr double matchLowHz = 5000;
constexpr double matchHighHz = 16000;

double squaredGain(double hz)
{
    const double w = 2 * std::numbers::pi * hz;
    const double zero = w * DeEmphasis::zeroSeconds;
    const double pole = w * DeEmphasis::poleSeconds;
    return (1 + zero * zero) / (1 + pole * pole);
}
} // namespace

DeEmphasis::DeEmphasis()
{
    const double rate = double(CdAudioFormat::framesPerSecond);
    const double k = 2 * rate;
    // The prototype (1 + s/zero) / (1 + s/pole) at the warped frequency v = k tan(pi f / rate)
    // has |H|^2 = (1 + v^2 u) / (1 + v^2 p) with u = 1/zero^2, p = 1/pole^2: linear in u and p,
    // so the two matching frequencies give them directly.
    const auto warped = [&](double hz) { return k * std::tan(std::numbers::pi * hz / rate); };
    const double v1 = warped(matchLowHz) * warped(matchLowHz);
    const double v2 = warped(matchHighHz) * warped(matchHighHz);
    const double g1 = squaredGain(matchLowHz);
    const double g2 = squaredGain(matchHighHz);
    // v1 u - g1 v1 p = g1 - 1 and v2 u - g2 v2 p = g2 - 1.
    const double det = v1 * (-g2 * v2) - (-g1 * v1) * v2;
    const double u = ((g1 - 1) * (-g2 * v2) - (-g1 * v1) * (g2 - 1)) / det;
    const double p = (v1 * (g2 - 1) - v2 * (g1 - 1)) / det;
    const double zeroTerm = k * std::sqrt(u);
    const double poleTerm = k * std::sqrt(p);
    m_b0 = (1 + zeroTerm) / (1 + poleTerm);
    m_b1 = (1 - zeroTerm) / (1 + poleTerm);
    m_a1 = (1 - poleTerm) / (1 + poleTerm);
}

void DeEmphasis::reset()
{
    m_primed = false;
}

void DeEmphasis::process(int16_t* samples, size_t frames)
{
    if (frames == 0)
        return;
    if (!m_primed) {
        // Steady state at the first frame: unity gain at DC makes its output its input.
        for (int c = 0; c < channels; ++c)
            m_state[c] = {double(samples[c]), double(samples[c])};
        m_primed = true;
    }
    for (size_t i = 0; i < frames * channels; ++i) {
        State& state = m_state[i % channels];
        const double in = samples[i];
        const double out = m_b0 * in + m_b1 * state.input - m_a1 * state.output;
        state = {in, out};
        samples[i] = int16_t(std::clamp(std::lround(out), -32768L, 32767L));
    }
}
