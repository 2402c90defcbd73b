#pragma once

#include "player/cd_audio/disctoc.h"

#include <QVariantMap>
#include <cstdint>

// What the desktop's media controls show for the track under the read position: its number and
// length from the table of contents, and its title, artist and album from the disc's CD-Text
// ("Track NN" where the disc carries none).
class TrackMetadata
{
public:
    // The MPRIS Metadata map for the track of a TMSF position; only the "no track" id when the
    // position names no track.
    static QVariantMap of(const DiscToc& toc, uint32_t position);

    // The track id the map carries for track `number`.
    static QString trackId(int number);

    // Microseconds into the track of a TMSF position.
    static qlonglong microsecondsIntoTrack(uint32_t position);
};
