// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz/musicbrainzdiscid.h"

#include <array>
#include <discid/discid.h>
#include <memory>

namespace {

// Offsets in the ID count from the start of the lead-in, 150 sectors before LSN 0.
constexpr int leadIn = 150;
constexpr int sessionGap = 11400;
constexpr int maxTrack = 99;

// Lets the unique_ptr in of() release the libdiscid handle on every return, also when discid_put
// fails.
struct DiscIdFree
{
    void operator()(DiscId* disc) const { discid_free(disc); }
};

} // namespace

QString MusicBrainzDiscId::of(const DiscToc& toc)
{
    int lastAudio = -1;
    for (int i = 0; i < int(toc.tracks.size()); ++i) {
        if (toc.tracks[i].audio)
            lastAudio = i;
    }
    if (lastAudio < 0)
        return {};
    const int first = toc.tracks.front().number;
    const int last = toc.tracks[lastAudio].number;
    // The track numbers must run on without a gap: for tracks 1 to 12 the last index is 11, and 12
    // - 1 matches it.
    if (first < 1 || last > maxTrack || last - first != lastAudio)
        return {};

    // As libdiscid expects, slot 0 holds the lead-out and slot n the start of track n.
    std::array<int, maxTrack + 1> offsets{};
    for (int i = 0; i <= lastAudio; ++i)
        offsets[toc.tracks[i].number] = toc.tracks[i].startLsn + leadIn;
    // With a data track at LSN 200000 after the audio, the lead-out offset is 200000 - 11400 + 150
    // = 188750.
    offsets[0] = lastAudio + 1 < int(toc.tracks.size())
                     ? toc.tracks[lastAudio + 1].startLsn - sessionGap + leadIn
                     : toc.leadOutLsn + leadIn;

    const std::unique_ptr<DiscId, DiscIdFree> disc(discid_new());
    if (!disc || !discid_put(disc.get(), first, last, offsets.data()))
        return {};
    // The text belongs to the handle, so it is copied before the handle is freed.
    return QString::fromLatin1(discid_get_id(disc.get()));
}
