// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/common/disctoc.h"

#include "player/cd_audio/common/tmsf.h"

#include <algorithm>

using CdAudioFormat::framesPerSector;

// Answers where things lie on the disc from the track table: which track holds a frame, where a
// track begins and ends, and the TMSF value of a frame. Starts are kept in sectors and scaled to
// sample frames here. The lookups rely on tracks being in ascending order of start, and
// endAudioBeforeSession() has to run after they are filled in, since trackEndFrame() follows the
// audioEndLsn it leaves.
int DiscToc::trackIndexAt(int64_t frame) const
{
    int index = 0;
    for (int i = 0; i < int(tracks.size()); ++i) {
        if (tracks[i].startLsn * framesPerSector <= frame)
            index = i;
    }
    return index;
}

const DiscToc::Track* DiscToc::track(int number) const
{
    for (const Track& t : tracks) {
        if (t.number == number)
            return &t;
    }
    return nullptr;
}

int64_t DiscToc::trackStartFrame(int number) const
{
    const Track* t = track(number);
    return t ? t->startLsn * framesPerSector : 0;
}

int64_t DiscToc::trackEndFrame(int index) const
{
    if (index + 1 < int(tracks.size())) {
        const int next = tracks[index + 1].startLsn;
        const bool lastSong = audioEndLsn > tracks[index].startLsn && audioEndLsn < next;
        return int64_t(lastSong ? audioEndLsn : next) * framesPerSector;
    }
    return lengthFrames();
}

void DiscToc::endAudioBeforeSession(int lastSessionLsn)
{
    // Lead-out 90 s, lead-in 60 s, pregap 2 s.
    constexpr int sessionGap = (90 + 60 + 2) * 75;
    audioEndLsn = 0;
    if (tracks.empty() || lastSessionLsn <= tracks.front().startLsn)
        return; // one session
    for (size_t i = tracks.size() - 1; i > 0; --i) {
        if (!tracks[i].audio && tracks[i - 1].audio) {
            // A session starting at sector 211400 gives 211400 - 11400 = 200000, kept only if that
            // falls inside the last song.
            const int end = lastSessionLsn - sessionGap;
            if (end > tracks[i - 1].startLsn && end < tracks[i].startLsn)
                audioEndLsn = end;
            return;
        }
    }
}

uint32_t DiscToc::tmsf(int64_t frame) const
{
    // trackIndexAt() gives 0 even for an empty table, so indexing needs this check.
    if (tracks.empty())
        return 0;
    const Track& t = tracks[trackIndexAt(frame)];
    return Tmsf::intoTrack(t.number, frame / framesPerSector - t.startLsn).value();
}
