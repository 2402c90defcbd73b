// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/cdaudioformat.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

// The table of contents of the disc in the drive: its tracks, where each starts, which carry
// audio, where the lead-out is, and the CD-Text where present. Positions inside the engine are
// sample frames (44100 per second) counted from logical sector 0.
class DiscToc
{
public:
    struct Track
    {
        int number = 0;
        int startLsn = 0;
        bool audio = true;
        QString title;
        QString performer;
        bool preEmphasis = false; // mastered with a treble boost that playback must take out

        friend bool operator==(const Track&, const Track&) = default;
    };

    std::vector<Track> tracks;
    int leadOutLsn = 0;
    // An Enhanced CD's songs end before the data track of its later session, by the first
    // session's lead-out, the next one's lead-in and the data track's pregap: where the last
    // song ends, or 0 when each track runs to the next one.
    int audioEndLsn = 0;
    QString title;
    QString performer;

    bool isEmpty() const { return tracks.empty(); }
    // Whether any track carries audio: a CD-ROM's or Video CD's table has none.
    bool hasAudio() const
    {
        return std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.audio; });
    }
    int firstTrack() const { return tracks.empty() ? 0 : tracks.front().number; }
    int lastTrack() const { return tracks.empty() ? 0 : tracks.back().number; }
    int64_t lengthFrames() const { return leadOutLsn * CdAudioFormat::framesPerSector; }

    // Index into `tracks` of the track holding `frame`; before the first track it is the first.
    int trackIndexAt(int64_t frame) const;
    const Track* track(int number) const;
    int64_t trackStartFrame(int number) const;
    int64_t trackEndFrame(int index) const;
    // Given where the disc's last session starts: a data track starting that session after the
    // songs ends them 11,400 sectors (2 min 32 s) earlier, as paranoia reckons it.
    void endAudioBeforeSession(int lastSessionLsn);

    // TMSF: track in the low byte, then minutes, seconds and frames from the start of the track.
    // The lead-out counts as the end of the last track. 0 without a disc.
    uint32_t tmsf(int64_t frame) const;

    friend bool operator==(const DiscToc&, const DiscToc&) = default;
};
