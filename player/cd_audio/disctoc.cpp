// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/disctoc.h"

#include "player/cd_audio/tmsf.h"

#include <algorithm>

using CdAudioFormat::framesPerSector;

// Scans the whole table and lets the last match win, so it relies on tracks being in ascending
// startLsn order. A frame before the first track, or an empty table, gives 0.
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

// The end is exclusive: the next track's first frame, or the disc's length for the last track.
int64_t DiscToc::trackEndFrame(int index) const
{
    if (index + 1 < int(tracks.size()))
        return tracks[index + 1].startLsn * framesPerSector;
    return lengthFrames();
}

uint32_t DiscToc::tmsf(int64_t frame) const
{
    // trackIndexAt() gives 0 for an empty table too, so its result can't index tracks without this
    // check.
    if (tracks.empty())
        return 0;
    const Track& t = tracks[trackIndexAt(frame)];
    return Tmsf::intoTrack(t.number, frame / framesPerSector - t.startLsn).value();
}
