// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz/musicbrainzanswer.h"
#include "musicbrainz/musicbrainzdiscid.h"
#include "musicbrainz/musicbrainzlookup.h"

#include <QCryptographicHash>
#include <QtTest>

// The disc ID as MusicBrainz defines it, and what is read from the service's answers.

Q_DECLARE_METATYPE(DiscToc)

namespace {

// libdiscid's own test disc (test/test_put.c): 22 tracks, offsets from the start of the
// lead-in, the lead-out first.
const std::vector<int> documentedOffsets = {
    303602, 150,    9700,   25887,  39297,  53795,  63735,  77517,  94877,  107270, 123552, 135522,
    148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750};
// The ID that belongs to the offsets above, as a literal, so it does not depend on any calculation
// in these tests.
const QString documentedId = QStringLiteral("xUp1F2NkfP8s8jaeFn_Av3jNEI4-");

// Turns offsets counted from the lead-in into a table of contents counted from the first sector:
// 150 becomes 0. The list must hold at least the lead-out, which comes first. The tracks are
// numbered from 1, marked as audio and left without CD-Text.
DiscToc tocOf(const std::vector<int>& offsets)
{
    DiscToc toc;
    // Starts at 1 because entry 0 is the lead-out. The index is thus also the track number.
    for (size_t i = 1; i < offsets.size(); ++i)
        toc.tracks.push_back({int(i), offsets[i] - 150, true, {}, {}});
    toc.leadOutLsn = offsets[0] - 150;
    return toc;
}

// MusicBrainz's documented calculation, written out: SHA-1 of the first and last track as two
// hex digits, then 100 offsets (lead-out first, 0 for absent tracks) as eight, upper case; Base64
// with ".", "_" and "-" for "+", "/" and "=".
QString documentedCalculation(int first, int last, const std::vector<int>& offsets)
{
    QByteArray text = QString::asprintf("%02X%02X", first, last).toLatin1();
    // Entry 0 is the lead-out, so the order of the list is already the one that is hashed. Three
    // tracks give 4 offsets and 96 zeros. The offsets are used as they are, without the shift of
    // 150 made in tocOf.
    for (int i = 0; i < 100; ++i)
        text += QString::asprintf("%08X", i < int(offsets.size()) ? offsets[i] : 0).toLatin1();
    QByteArray id = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64();
    id.replace('+', '.').replace('/', '_').replace('=', '-');
    return QString::fromLatin1(id);
}

// Wraps raw JSON text as the releases of an answer. Since the text is inserted unchecked, a row
// can also pass something that is not a list.
QByteArray answer(const char* releases)
{
    return QByteArray("{\"id\": \"ID\", \"releases\": ") + releases + "}";
}

} // namespace

// Table-driven checks of three functions that work on plain values: the disc ID, the test for full
// CD-Text and the parser. No server, disc or window takes part, so a failure here points to the
// calculation or the parsing itself.
class TestMusicBrainzAnswer : public QObject
{
    Q_OBJECT

private slots:
    void discId_data()
    {
        QTest::addColumn<DiscToc>("toc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("libdiscid's example") << tocOf(documentedOffsets) << documentedId;

        // The same audio as an Enhanced CD: a data track after it, in a second session. The
        // audio's lead-out is 11400 sectors before the data track, whatever the disc's own.
        DiscToc enhanced = tocOf(documentedOffsets);
        // The data track starts at 303602 - 150 + 11400 = 314852. Taking off 11400 and adding the
        // 150 again gives 303602, the lead-out of the audio disc, so the ID must be the same.
        enhanced.tracks.push_back({23, documentedOffsets[0] - 150 + 11400, false, {}, {}});
        // Deliberately far from the audio's end. If the disc's own lead-out were hashed, or track
        // 23 counted, the ID would differ.
        enhanced.leadOutLsn = documentedOffsets[0] + 11400 + 30000;
        QTest::newRow("Enhanced CD") << enhanced << documentedId;

        // A short disc, by the documented calculation.
        const std::vector<int> three = {336103, 150, 75408, 130223};
        // The same table is checked twice, against the helper's calculation and against a literal
        // ID. The literal guards against an error made alike in the helper and in the code under
        // test.
        QTest::newRow("three tracks") << tocOf(three) << documentedCalculation(1, 3, three);
        QTest::newRow("three tracks, ARver's example")
            << tocOf(three) << QStringLiteral("dUmct3Sk4dAt1a98qUKYKC0ZjYU-");

        // A data track first (mixed mode) stays in: MusicBrainz counts from track 1.
        DiscToc mixed = tocOf(three);
        // Only the kind of the track changes, so the expected ID is that of the pure audio disc.
        mixed.tracks.front().audio = false;
        QTest::newRow("data track first") << mixed << documentedCalculation(1, 3, three);

        // Without a track there is nothing to identify, and the result is an empty string and not
        // the hash of an empty table.
        QTest::newRow("no disc") << DiscToc() << QString();
        DiscToc data;
        // A disc with no audio track gets no ID either, even though its table of contents is
        // complete.
        data.tracks.push_back({1, 0, false, {}, {}});
        data.leadOutLsn = 1000;
        QTest::newRow("data only") << data << QString();
    }

    void discId()
    {
        QFETCH(DiscToc, toc);
        QFETCH(QString, expected);
        QCOMPARE(MusicBrainzDiscId::of(toc), expected);
    }

    // Full CD-Text names the album and each audio track's title and performer; anything less
    // is looked up.
    void fullCdText_data()
    {
        QTest::addColumn<bool>("album");
        QTest::addColumn<bool>("titles");
        QTest::addColumn<bool>("discPerformer");
        QTest::addColumn<bool>("trackPerformers");
        QTest::addColumn<bool>("full");
        // The last column is the expected result. Album and titles are both required, while for
        // the performer either the disc's or the tracks' will do.
        QTest::newRow("all") << true << true << true << true << true;
        QTest::newRow("performer of the disc only") << true << true << true << false << true;
        QTest::newRow("performers of the tracks only") << true << true << false << true << true;
        QTest::newRow("no album") << false << true << true << true << false;
        QTest::newRow("no titles") << true << false << true << true << false;
        // Album and titles alone are not enough: with no performer at either level the disc is
        // still looked up.
        QTest::newRow("no performer") << true << true << false << false << false;
        QTest::newRow("none") << false << false << false << false << false;
    }

    void fullCdText()
    {
        QFETCH(bool, album);
        QFETCH(bool, titles);
        QFETCH(bool, discPerformer);
        QFETCH(bool, trackPerformers);
        QFETCH(bool, full);
        // The offsets play no part here. They merely provide three audio tracks to hang the texts
        // on.
        DiscToc toc = tocOf({336103, 150, 75408, 130223});
        toc.title = album ? "Album" : "";
        toc.performer = discPerformer ? "Band" : "";
        // By reference, so the texts land in `toc` itself. All tracks get the same, which means
        // that a disc with only some titles is not covered by these rows.
        for (DiscToc::Track& track : toc.tracks) {
            track.title = titles ? "Song" : "";
            track.performer = trackPerformers ? "Singer" : "";
        }
        QCOMPARE(MusicBrainzLookup::hasFullCdText(toc), full);
    }

    // What is read from an answer: the medium that carries the disc, credits joined, text
    // cleaned, the cover only where the release has a front image and a proper ID.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // album|album artist|art|1:title/artist|...; "none"
        // The wrong medium comes first and has a track 1 of its own, so "Wrong" in the result
        // would show that the disc ID was not compared.
        const char* medium1 = "{\"position\": 1, \"discs\": [{\"id\": \"OTHER\"}], \"tracks\": "
                              "[{\"position\": 1, \"title\": \"Wrong\"}]}";
        // The wanted ID is the second of two on this medium, and the tracks are out of order.
        // Track 1 has an empty title and takes title and artist from its recording, track 2 joins
        // two credits to "A & B", and track 3 has no credit and falls back to the album's "Band".
        const char* medium2 =
            "{\"position\": 2, \"discs\": [{\"id\": \"X\"}, {\"id\": \"ID\"}], \"tracks\": [\n"
            "                {\"position\": 2, \"title\": \"Two\", \"artist-credit\": [{\"name\": "
            "\"A\", \"joinphrase\": \" & \"}, {\"name\": \"B\"}]},\n"
            "                {\"position\": 1, \"title\": \"\", \"recording\": {\"title\": "
            "\"One\", \"artist-credit\": [{\"name\": \"R\"}]}},\n"
            "                {\"position\": 3, \"title\": \"Three\"}]}";
        const QByteArray release =
            QByteArray("[{\"id\": \"12345678-1234-1234-1234-123456789abc\", \"title\": \"Album\",\n"
                       "                \"artist-credit\": [{\"name\": \"Band\"}], "
                       "\"cover-art-archive\": {\"front\": true},\n"
                       "                \"media\": [") +
            medium1 + "," + medium2 + "]}]";
        QTest::newRow("second medium") << answer(release)
                                       << "Album|Band|https://coverartarchive.org/release/"
                                          "12345678-1234-1234-1234-123456789abc/front-250|"
                                          "1:One/R|2:Two/A & B|3:Three/Band";
        // Artwork of some kind exists but no front image, so no cover address is built. Without
        // any artist credit the artist fields are empty.
        QTest::newRow("no front image")
            << answer(
                   "[{\"id\": \"12345678-1234-1234-1234-123456789abc\", \"title\": \"Album\",\n"
                   "                \"cover-art-archive\": {\"front\": false, \"artwork\": true},\n"
                   "                \"media\": [{\"discs\": [{\"id\": \"ID\"}], \"tracks\": "
                   "[{\"position\": 1, \"title\": \"T\"}]}]}]")
            << "Album|||1:T/";
        // The release ID becomes part of the cover's address, so text that is not a UUID must not
        // get there. The album title is still used, and an empty track list still counts as a
        // result.
        QTest::newRow("a release ID that is no UUID")
            << answer(
                   "[{\"id\": \"../../evil\", \"title\": \"Album\", \"cover-art-archive\": "
                   "{\"front\": true},\n"
                   "                \"media\": [{\"discs\": [{\"id\": \"ID\"}], \"tracks\": []}]}]")
            << "Album||";
        // The doubled backslashes leave the escapes for the JSON parser to decode. The escape
        // character becomes a space, and the bell and line feed together become one, giving "A
        // ]0;x B". The title of 200 characters is cut to 160.
        QTest::newRow("control characters and length")
            << answer("[{\"id\": \"r\", \"title\": \"A\\u001b]0;x\\u0007\\nB\", \"media\": "
                      "[{\"discs\": [{\"id\": \"ID\"}],\n"
                      "                \"tracks\": [{\"position\": 1, \"title\": \"" +
                      QByteArray(200, 'y') + "\"}]}]}]")
            << "A ]0;x B|||1:" + QString(160, u'y') + "/";
        // Direction marks, the zero-width space and the byte order mark vanish without leaving a
        // space, so "gnp" and ".exe" join up. The soft hyphen is kept.
        QTest::newRow("invisible format characters")
            << answer("[{\"id\": \"r\", \"title\": \"gnp\\u202e.exe\\u200b\", \"media\": "
                      "[{\"discs\": [{\"id\": \"ID\"}],\n"
                      "                \"tracks\": [{\"position\": 1, \"title\": "
                      "\"\\u2066soft\\u00adly\\u2069\\ufeff\"}]}]}]")
            << "gnp.exe|||1:soft\u00adly/";
        // Of several releases with the disc: by date, a year or month alone after the full dates
        // it could be, then the one with a front cover, then the ID.
        auto releaseOn = [](const char* id, const char* title, const char* date, bool front) {
            // Only ID, title, date and cover differ between these releases, so a row's result can
            // be traced to one of them. The tracks are empty, which is why the expected texts end
            // after the art field.
            return QByteArray("{\"id\": \"") + id + "\", \"title\": \"" + title +
                   "\", \"status\": \"Official\", \"date\": \"" + date +
                   "\", \"cover-art-archive\": {\"front\": " + (front ? "true" : "false") +
                   "}, \"media\": [{\"discs\": [{\"id\": \"ID\"}], \"tracks\": []}]}";
        };
        // A sorts before B. Where the date or the cover is to decide, the expected winner has the
        // higher ID, so the ID cannot have brought about the result.
        const char* uuidA = "00000000-0000-4000-8000-00000000000a";
        const char* uuidB = "00000000-0000-4000-8000-00000000000b";
        // Plain string order would put "2003" before "2003-09-29". The expected order is the
        // reverse, as the year alone may mean a later day.
        QTest::newRow("the full date before its year alone")
            << answer("[" + releaseOn(uuidA, "Reissue", "2003", false) + "," +
                      releaseOn(uuidB, "Original", "2003-09-29", true) + "]")
            << "Original||https://coverartarchive.org/release/" + QString(uuidB) + "/front-250";
        QTest::newRow("the full date before its month alone")
            << answer("[" + releaseOn(uuidA, "September", "2003-09", false) + "," +
                      releaseOn(uuidB, "Last day", "2003-09-30", false) + "]")
            << "Last day||";
        // Being vague costs a date its place only within its own year: "2003" still comes before
        // "2004-01-01".
        QTest::newRow("a year alone before a later year")
            << answer("[" + releaseOn(uuidA, "Later", "2004-01-01", false) + "," +
                      releaseOn(uuidB, "Year", "2003", false) + "]")
            << "Year||";
        // The undated release has both the cover and the lower ID and still loses, so the date is
        // weighed before either.
        QTest::newRow("no date last") << answer("[" + releaseOn(uuidA, "Undated", "", true) + "," +
                                                releaseOn(uuidB, "Dated", "2010", false) + "]")
                                      << "Dated||";
        QTest::newRow("the same date: the one with a front cover")
            << answer("[" + releaseOn(uuidA, "Plain", "2003-09-29", false) + "," +
                      releaseOn(uuidB, "Cover", "2003-09-29", true) + "]")
            << "Cover||https://coverartarchive.org/release/" + QString(uuidB) + "/front-250";
        // The higher ID is listed first, so taking the first entry would give the wrong release.
        QTest::newRow("the same date and cover: the lower ID")
            << answer("[" + releaseOn(uuidB, "B", "2003-09-29", true) + "," +
                      releaseOn(uuidA, "A", "2003-09-29", true) + "]")
            << "A||https://coverartarchive.org/release/" + QString(uuidA) + "/front-250";
        // A release without the disc gives no result at all, not an album with empty tracks.
        QTest::newRow("no medium with the ID")
            << answer("[{\"id\": \"r\", \"title\": \"Album\", \"media\": [{\"discs\": [{\"id\": "
                      "\"OTHER\"}]}]}]")
            << "none";
        QTest::newRow("no releases") << answer("[]") << "none";
        QTest::newRow("releases not a list") << answer("{\"a\": 1}") << "none";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "none";
        // Valid JSON, but with an array at the top, where no member can be looked up.
        QTest::newRow("a list, not an object") << QByteArray("[1, 2]") << "none";
        QTest::newRow("empty") << QByteArray() << "none";
    }

    // Flattens the result to one line, so a wrong field shows up in the failure message next to
    // the others.
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const std::optional<DiscTitles> titles = MusicBrainzAnswer::parse(body, "ID", 1);
        // Stays as it is when the parser returns nothing, which keeps that case apart from a
        // result whose fields are empty.
        QString read = QStringLiteral("none");
        if (titles) {
            read = titles->album + "|" + titles->albumArtist + "|" + titles->artUrl;
            // The tracks have to come out in ascending number for the expected texts to match.
            // Title and artist are filled in by one arg() call, so a "%" sequence in the title is
            // not taken for a placeholder.
            for (const auto& [number, track] : titles->tracks)
                read += QStringLiteral("|%1:%2/%3").arg(number).arg(track.title, track.artist);
        }
        QCOMPARE(read, expected);
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestMusicBrainzAnswer)

#include "test_musicbrainz_answer.moc"
