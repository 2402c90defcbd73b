// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Red Book audio as it comes off the disc and goes to the sound server untouched: 16-bit
// little-endian stereo at 44100 Hz, 75 sectors a second of 588 sample frames each.
namespace CdAudioFormat {
inline constexpr int64_t framesPerSecond = 44100;
inline constexpr int channels = 2;
inline constexpr int bytesPerFrame = 4;
inline constexpr int64_t sectorsPerSecond = 75;
inline constexpr int64_t framesPerSector = framesPerSecond / sectorsPerSecond; // 588
inline constexpr int bytesPerSector = int(framesPerSector) * bytesPerFrame;    // 2352
inline constexpr int64_t bytesPerSecond = framesPerSecond * bytesPerFrame;
} // namespace CdAudioFormat
