// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/trackmetadata.h"

#include <QDBusObjectPath>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

// Builds the MPRIS metadata map from the disc's contents, a position and looked-up titles, and
// converts between sample frames and microseconds. It keeps no state. The map grows in stages:
// without a track it has only the id, and for a track missing from the contents only id, number
// and title.
constexpr qlonglong microsecondsPerSecond = 1000000;

} // namespace

QString TrackMetadata::trackId(int number)
{
    if (number <= 0)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/io/example/zbq/BroltPlayer/track/%1").arg(number);
}

qlonglong TrackMetadata::microsecondsIntoTrack(Tmsf position)
{
    // At 588 frames a sector, 75 sectors are 44,100 frames, or 1,000,000 microseconds.
    return microsecondsOf(position.sectorsIntoTrack() * CdAudioFormat::framesPerSector);
}

int64_t TrackMetadata::framesIn(qlonglong microseconds)
{
    // Beyond this either way, a time is far past any disc: the product would not fit.
    constexpr qlonglong farthest =
        std::numeric_limits<int64_t>::max() / CdAudioFormat::framesPerSecond;
    // Multiplied before dividing to keep precision, then cut towards zero. A round trip can
    // therefore lose a frame: 588 frames become 13,333 microseconds, which come back as 587.
    return std::clamp(microseconds, -farthest, farthest) * CdAudioFormat::framesPerSecond /
           microsecondsPerSecond;
}

qlonglong TrackMetadata::microsecondsOf(int64_t frames)
{
    return frames * microsecondsPerSecond / CdAudioFormat::framesPerSecond;
}

QVariantMap TrackMetadata::of(const DiscToc& toc, Tmsf position, const DiscTitles& looked)
{
    const int number = position.track;
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(trackId(number))));
    if (number <= 0)
        return map;
    map.insert(QStringLiteral("xesam:trackNumber"), number);

    const DiscToc::Track* track = toc.track(number);
    const DiscTitles::Track* lookedUp = looked.track(number);
    // The disc's own CD-Text first; the look-up fills only what it lacks.
    auto first = [](std::initializer_list<QString> choices) {
        for (const QString& choice : choices) {
            if (!choice.isEmpty())
                return choice;
        }
        return QString();
    };
    // The last choice is never empty, so a title is certain: track 7 without any text becomes
    // "Track 07".
    const QString title =
        first({track ? track->title : QString(), lookedUp ? lookedUp->title : QString(),
               QString::asprintf("Track %.2d", number)});
    map.insert(QStringLiteral("xesam:title"), title);
    if (!track)
        return map;

    // Valid only because the track pointer points into toc.tracks. The end is asked for by this
    // index, the start by track number.
    const int index = int(track - toc.tracks.data());
    const qlonglong frames = toc.trackEndFrame(index) - toc.trackStartFrame(number);
    if (frames > 0)
        map.insert(QStringLiteral("mpris:length"), microsecondsOf(frames));
    // Goes from the most specific to the most general within the disc's text, then likewise within
    // the look-up.
    const QString artist = first({track->performer, toc.performer,
                                  lookedUp ? lookedUp->artist : QString(), looked.albumArtist});
    if (!artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    const QString album = first({toc.title, looked.album});
    if (!album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), album);
    const QString albumArtist = first({toc.performer, looked.albumArtist});
    // Left out when nothing was looked up, even if the disc names a performer; that name then
    // appears only as the artist fallback.
    if (!albumArtist.isEmpty() && !looked.isEmpty())
        map.insert(QStringLiteral("xesam:albumArtist"), QStringList{albumArtist});
    if (!looked.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), looked.artUrl);
    return map;
}
