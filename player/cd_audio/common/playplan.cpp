// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/common/playplan.h"

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>

// Turns the table of contents and a start frame into the spans one run plays, and maps frames
// played back to the disc. The constructor walks the tracks in order and adds up their lengths in
// m_total; discFrameAt() walks the resulting spans the same way.
PlayPlan::PlayPlan(const DiscToc& toc, int64_t startFrame) : m_start(startFrame)
{
    for (int i = 0; i < int(toc.tracks.size()); ++i) {
        if (!toc.tracks[i].audio)
            continue;
        const int64_t begin =
            std::max(startFrame, toc.tracks[i].startLsn * CdAudioFormat::framesPerSector);
        const int64_t end = toc.trackEndFrame(i);
        if (begin >= end)
            continue;
        if (!m_spans.empty() && m_spans.back().end == begin)
            m_spans.back().end = end; // neighbouring audio tracks play as one, gaplessly
        else
            m_spans.push_back({begin, end});
        if (toc.tracks[i].preEmphasis) {
            // m_total still counts only the earlier tracks, so it is this track's begin within the
            // run.
            const Span run{m_total, m_total + end - begin};
            if (!m_preEmphasized.empty() && m_preEmphasized.back().end == run.begin)
                m_preEmphasized.back().end = run.end;
            else
                m_preEmphasized.push_back(run);
        }
        m_total += end - begin;
    }
}

int64_t PlayPlan::discFrameAt(int64_t runFrames) const
{
    int64_t left = std::max<int64_t>(0, runFrames);
    // With spans 0-1000 and 5000-6000, run frame 1200 leaves 200 after the first and gives 5200.
    for (const Span& span : m_spans) {
        if (left < span.end - span.begin)
            return span.begin + left;
        left -= span.end - span.begin;
    }
    return m_spans.empty() ? m_start : m_spans.back().end;
}
