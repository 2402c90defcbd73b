// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/disctoc.h"

#include <cstdint>
#include <vector>

// What one run of playback will play: the audio from a start frame to the end of the disc as
// spans of disc frames, data tracks left out. A run frame counts the frames sent to the sound
// server since the run began; the plan turns it back into a place on the disc.
class PlayPlan
{
public:
    struct Span
    {
        int64_t begin = 0; // disc frames
        int64_t end = 0;
    };

    PlayPlan() = default;
    PlayPlan(const DiscToc& toc, int64_t startFrame);

    const std::vector<Span>& spans() const { return m_spans; }
    // The stretches of the run, in run frames, that come from tracks mastered with pre-emphasis.
    const std::vector<Span>& preEmphasized() const { return m_preEmphasized; }
    int64_t startFrame() const { return m_start; }
    int64_t totalFrames() const { return m_total; }
    // The disc frame heard after `runFrames` frames of this run.
    int64_t discFrameAt(int64_t runFrames) const;

private:
    std::vector<Span> m_spans;
    std::vector<Span> m_preEmphasized;
    int64_t m_start = 0;
    int64_t m_total = 0;
};
