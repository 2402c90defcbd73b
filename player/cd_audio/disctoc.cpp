#include "player/cd_audio/disctoc.h"

#include <algorithm>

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
    if (index + 1 < int(tracks.size()))
        return tracks[index + 1].startLsn * framesPerSector;
    return lengthFrames();
}

uint32_t DiscToc::tmsf(int64_t frame) const
{
    if (tracks.empty())
        return 0;
    const Track& t = tracks[trackIndexAt(frame)];
    const int64_t sectors = std::max<int64_t>(0, frame / framesPerSector - t.startLsn);
    const uint32_t minutes = uint32_t(std::min<int64_t>(255, sectors / (75 * 60)));
    const uint32_t seconds = uint32_t(sectors / 75 % 60);
    const uint32_t frames = uint32_t(sectors % 75);
    return uint32_t(t.number & 0xff) | minutes << 8 | seconds << 16 | frames << 24;
}
