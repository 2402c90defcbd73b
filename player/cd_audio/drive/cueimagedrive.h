// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/drive/audiofile.h"
#include "player/cd_audio/drive/cddrive.h"

#include <memory>
#include <mutex>
#include <vector>

// A disc image as rippers keep one: a cue sheet over audio files (FLAC, WAVE, ...), one for the
// disc or one a track, or over raw data files (BINARY, MOTOROLA). The sheet's files are laid on
// one disc timeline, back to back with the sheet's PREGAP and POSTGAP silences between, and
// each sector is read from whichever files hold its samples.
class CueImageDrive : public CdDrive
{
public:
    QString open(const QString& sheetPath) override;
    void close() override;
    bool checkMediaChanged() override { return false; } // an image never changes
    bool isImage() const override { return true; }
    Status status() const override;
    DiscToc toc() const override;
    void startReading(int, bool) override {}
    ReadResult read(int lsn, int sectors, char* dest) override;

private:
    // A stretch of the disc timeline: samples of one file from `fileFrame`, or silence.
    struct Stretch
    {
        int64_t discFrame = 0;
        int64_t frames = 0;
        int file = -1; // -1: silence
        int64_t fileFrame = 0;
    };

    QString layOut(const CueSheet& sheet);

    mutable std::mutex m_mutex; // the reader thread reads while the UI thread asks for the table
    std::vector<std::unique_ptr<AudioFile>> m_files;
    std::vector<Stretch> m_stretches;
    DiscToc m_toc;
};
