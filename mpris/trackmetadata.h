// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "musicbrainz/disctitles.h"
#include "player/cd_audio/common/disctoc.h"
#include "player/cd_audio/common/tmsf.h"

#include <QVariantMap>
#include <cstdint>

// What the desktop's media controls show for the track under the read position: its number and
// length from the table of contents, and its title, artist and album from the disc's CD-Text,
// what the CD-Text lacks from the titles looked up for the disc, "Track NN" where neither says.
class TrackMetadata
{
public:
    // The MPRIS Metadata map for the track of a position; only the "no track" id when the
    // position names no track.
    static QVariantMap of(const DiscToc& toc, Tmsf position, const DiscTitles& looked = {});

    // The track id the map carries for track `number`.
    static QString trackId(int number);

    static qlonglong microsecondsIntoTrack(Tmsf position);
    // Sample frames in `microseconds` (a time beyond years either way, far past any disc, counts as
    // that far), and back.
    static int64_t framesIn(qlonglong microseconds);
    static qlonglong microsecondsOf(int64_t frames);
};
