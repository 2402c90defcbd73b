// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/cuesheet.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// One file a cue sheet names, as CD audio: 16-bit little-endian stereo sample frames at
// 44100 Hz, read from any frame on.
class AudioFile
{
public:
    virtual ~AudioFile() = default;

    // The file at `path` (the file system's bytes) read as `kind`; empty, with `error` set
    // (naming the file), when it cannot be opened or holds audio of another kind than a CD's.
    static std::unique_ptr<AudioFile> open(const QByteArray& path, CueSheet::FileKind kind,
                                           QString* error);

    // How many sample frames the file says it holds.
    virtual int64_t frames() const = 0;
    // Reads up to `count` frames from `frame` into `dest`; how many it could read. Fewer than
    // asked means the file's audio ends there (cut short, damaged or gone).
    virtual int64_t read(int64_t frame, int64_t count, char* dest) = 0;

protected:
    AudioFile() = default;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;
};
