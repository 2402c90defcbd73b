// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/cdaudioformat.h"

#include <algorithm>
#include <cstdint>

// A position in the CD audio device's TMSF time format: the track, then minutes, seconds and
// frames (sectors, 75 a second) from the start of that track. The device hands it over as one
// 32-bit value: the track in the low byte, then minutes, then seconds, the frames in the high
// byte, each from 0 to 255.
struct Tmsf
{
    int track = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;

    static constexpr Tmsf fromValue(uint32_t value)
    {
        return {int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF),
                int(value >> 24 & 0xFF)};
    }

    // `sectors` from the start of `track`; minutes stop at 255, as the byte holds no more.
    static constexpr Tmsf intoTrack(int track, int64_t sectors)
    {
        using CdAudioFormat::sectorsPerSecond;
        sectors = std::max<int64_t>(0, sectors);
        return {track, int(std::min<int64_t>(255, sectors / (sectorsPerSecond * 60))),
                int(sectors / sectorsPerSecond % 60), int(sectors % sectorsPerSecond)};
    }

    constexpr uint32_t value() const
    {
        return uint32_t(track & 0xFF) | uint32_t(minutes & 0xFF) << 8 |
               uint32_t(seconds & 0xFF) << 16 | uint32_t(frames & 0xFF) << 24;
    }

    constexpr int64_t sectorsIntoTrack() const
    {
        return (int64_t(minutes) * 60 + seconds) * CdAudioFormat::sectorsPerSecond + frames;
    }

    friend constexpr bool operator==(const Tmsf&, const Tmsf&) = default;
};
