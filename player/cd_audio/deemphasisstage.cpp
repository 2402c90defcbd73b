// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/deemphasisstage.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

// Filters the pre-emphasised stretches of a run in place as its audio passes through in blocks.
// apply() counts frames in m_position, so blocks must come in run order without gaps, and it hands
// each overlap with a stretch to filter(). That decodes the samples, runs the filter whose state
// carries over between blocks, and blends the result with the untouched sound near the stretch's
// ends.
DeEmphasisStage::DeEmphasisStage(const PlayPlan& plan)
    : m_stretches(plan.preEmphasized()), m_runFrames(plan.totalFrames())
{
}

void DeEmphasisStage::apply(char* pcm, size_t bytes)
{
    const int64_t from = m_position;
    const int64_t to = from + int64_t(bytes / CdAudioFormat::bytesPerFrame);
    m_position = to;
    for (const PlayPlan::Span& stretch : m_stretches) {
        const int64_t begin = std::max(stretch.begin, from);
        const int64_t end = std::min(stretch.end, to);
        if (begin >= end)
            continue;
        if (begin == stretch.begin)
            m_filter.reset(); // what came before was not emphasised, or nothing
        filter(pcm + (begin - from) * CdAudioFormat::bytesPerFrame, begin, end, stretch);
    }
}

void DeEmphasisStage::filter(char* pcm, int64_t begin, int64_t end, const PlayPlan::Span& stretch)
{
    constexpr int channels = CdAudioFormat::channels;
    const size_t frames = size_t(end - begin);
    m_dry.resize(frames * channels);
    // The unfiltered samples are kept because the fades mix them with the filtered ones.
    for (size_t i = 0; i < m_dry.size(); ++i)
        m_dry[i] = qFromLittleEndian<int16_t>(pcm + i * sizeof(int16_t));
    m_wet = m_dry;
    m_filter.process(m_wet.data(), frames);
    // Fades only where plain sound comes before or after within the run.
    const bool fadeIn = stretch.begin > 0;
    const bool fadeOut = stretch.end < m_runFrames;
    for (size_t f = 0; f < frames; ++f) {
        const int64_t frame = begin + int64_t(f);
        // Fading in, the weight goes 1/257, 2/257 and so on, reaching 1 at the 257th frame; fading
        // out mirrors it. Taking the smaller lets both fades meet in a short stretch: one of 100
        // frames peaks at 50/257.
        double weight = 1;
        if (fadeIn)
            weight = std::min(weight, double(frame - stretch.begin + 1) / (fadeFrames + 1));
        if (fadeOut)
            weight = std::min(weight, double(stretch.end - frame) / (fadeFrames + 1));
        for (int c = 0; c < channels; ++c) {
            const size_t i = f * channels + size_t(c);
            int16_t sample = m_wet[i];
            if (weight < 1)
                sample = int16_t(m_dry[i] + std::lround(weight * (m_wet[i] - m_dry[i])));
            qToLittleEndian(sample, pcm + i * sizeof(int16_t));
        }
    }
}
