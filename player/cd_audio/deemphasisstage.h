// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/playplan.h"
#include "player/cd_audio/deemphasis.h"

#include <cstdint>
#include <vector>

// Takes the pre-emphasis out of the tracks of one run that were mastered with it, as the reader
// hands over the run's audio in order; every other frame passes untouched, bit for bit. Where
// the run changes between the two, the filtered sound fades from or to the untouched sound over
// a few milliseconds inside the emphasised stretch: the filter's output is not where the plain
// signal is (it lags and is softer), and switching between them at once would click.
class DeEmphasisStage
{
public:
    static constexpr int64_t fadeFrames = 256; // about 6 ms

    explicit DeEmphasisStage(const PlayPlan& plan);

    // The next `bytes` of the run (whole frames of 16-bit little-endian stereo), in place.
    void apply(char* pcm, size_t bytes);

private:
    void filter(char* pcm, int64_t begin, int64_t end, const PlayPlan::Span& stretch);

    std::vector<PlayPlan::Span> m_stretches;
    int64_t m_runFrames = 0;
    int64_t m_position = 0;
    DeEmphasis m_filter;
    std::vector<int16_t> m_dry;
    std::vector<int16_t> m_wet;
};
