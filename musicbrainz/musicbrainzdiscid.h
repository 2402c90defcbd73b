// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/cd_audio/common/disctoc.h"

#include <QString>

// The disc's MusicBrainz disc ID, from the table of contents the device has read. It counts the
// tracks from the first to the last audio track; on an Enhanced CD (audio, then a data track in
// a later session) the audio ends where MusicBrainz says: 11400 sectors (the session's lead-out
// and lead-in, and the data track's pre-gap) before the data track.
class MusicBrainzDiscId
{
public:
    // Empty for a table that gives no ID (no disc, no audio track).
    static QString of(const DiscToc& toc);
};
