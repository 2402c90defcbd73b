// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz/musicbrainzanswer.h"

#include "player/cd_audio/drive/cdtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// A missing key or a value that is not a string reads as an empty string, which is what parse
// tests for before it falls back to another source.
QString text(const QJsonObject& object, const char* key)
{
    return CdText::cleaned(object.value(QLatin1String(key)).toString());
}

// An artist credit as MusicBrainz shows it: each name followed by its join phrase.
QString credit(const QJsonValue& value)
{
    // The join phrases bring their own spaces and punctuation, so nothing is put between the
    // parts: "A" with the phrase " & ", then "B", gives "A & B". A value that is no array gives an
    // empty credit.
    QString joined;
    for (const QJsonValue& part : value.toArray()) {
        const QJsonObject name = part.toObject();
        joined += name.value(QLatin1String("name")).toString() +
                  name.value(QLatin1String("joinphrase")).toString();
    }
    return CdText::cleaned(joined);
}

bool carries(const QJsonObject& medium, const QString& discId)
{
    for (const QJsonValue& disc : medium.value(QLatin1String("discs")).toArray()) {
        if (disc.toObject().value(QLatin1String("id")).toString() == discId)
            return true;
    }
    return false;
}

// A release paired with the one medium of it that was matched to the disc ID, so that the tracks
// are later read from the right disc of a set.
struct Candidate
{
    QJsonObject release;
    QJsonObject medium;

    // Smaller is preferred: official first, then the earliest date, where a date of a year or a
    // month alone comes after the full dates it could be (a reissue dated "2003" after the
    // original of 2003-09-29) and no date last, then one with a front cover, then the ID.
    auto rank() const
    {
        // A missing date splits into one empty part, which fails to convert and so counts as
        // missing too.
        const QStringList date =
            release.value(QLatin1String("date")).toString().split(QLatin1Char('-'));
        auto part = [&](qsizetype i, int missing) {
            bool ok = false;
            const int value = i < date.size() ? date[i].toInt(&ok) : 0;
            return ok ? value : missing;
        };
        const bool front = release.value(QLatin1String("cover-art-archive"))
                               .toObject()
                               .value(QLatin1String("front"))
                               .toBool();
        // Tuples compare from left to right and false sorts before true, hence the negated tests
        // for official and front. The ID settles ties, so the order of the releases in the answer
        // does not matter.
        return std::make_tuple(release.value(QLatin1String("status")).toString() !=
                                   QLatin1String("Official"),
                               part(0, 10000), part(1, 13), part(2, 32), !front,
                               release.value(QLatin1String("id")).toString());
    }
};

// The release ID goes into an address: only a UUID is taken.
bool isUuid(const QString& id)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(id).hasMatch();
}

} // namespace

// Gives nullopt when the body is not a JSON object or no release in it carries the disc ID.
// Otherwise titles come back, though single fields may be empty. `firstTrack` is the disc's number
// for the track at position 1.
std::optional<DiscTitles> MusicBrainzAnswer::parse(const QByteArray& body, const QString& discId,
                                                   int firstTrack)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    std::vector<Candidate> candidates;
    for (const QJsonValue& value : document.object().value(QLatin1String("releases")).toArray()) {
        const QJsonObject release = value.toObject();
        std::vector<QJsonObject> media;
        for (const QJsonValue& medium : release.value(QLatin1String("media")).toArray()) {
            if (carries(medium.toObject(), discId))
                media.push_back(medium.toObject());
        }
        if (media.empty())
            continue;
        // Several media of one release may carry the same disc ID; the one with the lowest
        // position is taken, whatever their order in the answer.
        std::ranges::sort(media, {}, [](const QJsonObject& m) {
            return m.value(QLatin1String("position")).toInt();
        });
        candidates.push_back({release, media.front()});
    }
    if (candidates.empty())
        return std::nullopt;
    // The reference points into `candidates`, which must stay unchanged from here on. The check
    // above ensures there is an element to point to.
    const Candidate& chosen = *std::ranges::min_element(
        candidates, [](const Candidate& a, const Candidate& b) { return a.rank() < b.rank(); });

    DiscTitles titles;
    titles.album = text(chosen.release, "title");
    titles.albumArtist = credit(chosen.release.value(QLatin1String("artist-credit")));
    const QString releaseId = chosen.release.value(QLatin1String("id")).toString();
    const QJsonObject art = chosen.release.value(QLatin1String("cover-art-archive")).toObject();
    if (art.value(QLatin1String("front")).toBool() && isUuid(releaseId))
        titles.artUrl =
            QStringLiteral("https://coverartarchive.org/release/%1/front-250").arg(releaseId);

    for (const QJsonValue& value : chosen.medium.value(QLatin1String("tracks")).toArray()) {
        const QJsonObject track = value.toObject();
        // A missing position reads as 0 and is skipped; 99 is the highest track number a CD can
        // have.
        const int position = track.value(QLatin1String("position")).toInt();
        if (position < 1 || position > 99)
            continue;
        const QJsonObject recording = track.value(QLatin1String("recording")).toObject();
        // The track's own title and credit describe this release, so they go first; the
        // recording's fill the gaps, and the album's artist is the last resort.
        DiscTitles::Track entry{text(track, "title"), credit(track.value("artist-credit"))};
        if (entry.title.isEmpty())
            entry.title = text(recording, "title");
        if (entry.artist.isEmpty())
            entry.artist = credit(recording.value(QLatin1String("artist-credit")));
        if (entry.artist.isEmpty())
            entry.artist = titles.albumArtist;
        // Positions count from 1 on the medium, while a disc may start at a higher number: with
        // firstTrack 3, position 2 is stored as track 4.
        titles.tracks[firstTrack + position - 1] = entry;
    }
    return titles;
}
