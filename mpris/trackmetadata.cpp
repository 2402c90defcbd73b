// SPDX-License-Identifier: GPL-3.0-or-later
#include "mpris/trackmetadata.h"

#include <QDBusObjectPath>
#include <QStringList>

namespace {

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
    return microsecondsOf(position.sectorsIntoTrack() * CdAudioFormat::framesPerSector);
}

int64_t TrackMetadata::framesIn(qlonglong microseconds)
{
    return microseconds * CdAudioFormat::framesPerSecond / microsecondsPerSecond;
}

qlonglong TrackMetadata::microsecondsOf(int64_t frames)
{
    return frames * microsecondsPerSecond / CdAudioFormat::framesPerSecond;
}

QVariantMap TrackMetadata::of(const DiscToc& toc, Tmsf position)
{
    const int number = position.track;
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(trackId(number))));
    if (number <= 0)
        return map;
    map.insert(QStringLiteral("xesam:trackNumber"), number);

    const DiscToc::Track* track = toc.track(number);
    const QString title = track ? track->title : QString();
    map.insert(QStringLiteral("xesam:title"),
               title.isEmpty() ? QString::asprintf("Track %.2d", number) : title);
    if (!track)
        return map;

    const int index = int(track - toc.tracks.data());
    const qlonglong frames = toc.trackEndFrame(index) - toc.trackStartFrame(number);
    if (frames > 0)
        map.insert(QStringLiteral("mpris:length"), microsecondsOf(frames));
    const QString artist = track->performer.isEmpty() ? toc.performer : track->performer;
    if (!artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!toc.title.isEmpty())
        map.insert(QStringLiteral("xesam:album"), toc.title);
    return map;
}
