// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "musicbrainz/disctitles.h"

#include <QByteArray>
#include <QString>
#include <optional>

// MusicBrainz's answer to a disc ID look-up (JSON, with recordings and artist credits), read as
// the titles of the disc that has that ID. Where several releases hold the disc, the choice is
// the same every time: an official release before others, then the earliest release date (one
// without a date last), then the lowest release ID. Of that release the medium whose discs carry
// the ID, not simply the first. The answer comes from outside: every text is cleaned as CD-Text
// is, and an answer that does not have this shape gives nothing.
class MusicBrainzAnswer
{
public:
    static std::optional<DiscTitles> parse(const QByteArray& body, const QString& discId,
                                           int firstTrack);
};
