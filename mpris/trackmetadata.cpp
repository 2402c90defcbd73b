#include "mpris/trackmetadata.h"

#include <QDBusObjectPath>
#include <QStringList>

namespace {

constexpr qlonglong microsecondsPerSecond = 1000000;
constexpr qlonglong framesPerSecond = 44100;
constexpr qlonglong sectorsPerSecond = 75;

} // namespace

QString TrackMetadata::trackId(int number)
{
    if (number <= 0)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/io/example/zbq/BroltPlayer/track/%1").arg(number);
}

qlonglong TrackMetadata::microsecondsIntoTrack(uint32_t position)
{
    const qlonglong minutes = (position >> 8) & 0xFF;
    const qlonglong seconds = (position >> 16) & 0xFF;
    const qlonglong sectors = (position >> 24) & 0xFF;
    return (minutes * 60 + seconds) * microsecondsPerSecond +
           sectors * microsecondsPerSecond / sectorsPerSecond;
}

QVariantMap TrackMetadata::of(const DiscToc& toc, uint32_t position)
{
    const int number = int(position & 0xFF);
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
        map.insert(QStringLiteral("mpris:length"),
                   frames * microsecondsPerSecond / framesPerSecond);
    const QString artist = track->performer.isEmpty() ? toc.performer : track->performer;
    if (!artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!toc.title.isEmpty())
        map.insert(QStringLiteral("xesam:album"), toc.title);
    return map;
}
