// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/audiofile.h"

// A raw data file of CD sectors, as a BINARY (little-endian) or MOTOROLA (big-endian) FILE of a
// cue sheet: read as stored, the big-endian one with its samples' bytes swapped.
class RawAudioFile : public AudioFile
{
public:
    RawAudioFile(int fd, int64_t frames, bool bigEndian);
    ~RawAudioFile() override;

    int64_t frames() const override { return m_frames; }
    int64_t read(int64_t frame, int64_t count, char* dest) override;

private:
    int m_fd;
    int64_t m_frames;
    bool m_bigEndian;
};
