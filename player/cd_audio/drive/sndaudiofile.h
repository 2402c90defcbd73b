// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/audiofile.h"

#include <sndfile.h>
#include <vector>

// An audio file (FLAC, WAVE, AIFF, ...) decoded with libsndfile, holding CD audio.
class SndAudioFile : public AudioFile
{
public:
    // Takes over `file` and the descriptor `fd` it reads.
    SndAudioFile(SNDFILE* file, int fd, int64_t frames);
    ~SndAudioFile() override;

    int64_t frames() const override { return m_frames; }
    int64_t read(int64_t frame, int64_t count, char* dest) override;

private:
    SNDFILE* m_file;
    int m_fd;
    int64_t m_frames;
    int64_t m_next = 0;    // where the decoder stands
    bool m_failed = false; // a damaged or cut stream: nothing more is read past it
    std::vector<short> m_samples;
};
