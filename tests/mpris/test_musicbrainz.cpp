// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz/musicbrainzdiscid.h"
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "tests/mpris/buswatcher.h"
#include "tests/mpris/fakemusicbrainz.h"
#include "tests/support/discimages.h"
#include "tests/support/monitorrecorder.h"
#include "tests/support/toolrun.h"
#include "tests/support/watchedapplication.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// Titles for a disc without CD-Text, looked up by its disc ID at a MusicBrainz of the test's own
// on 127.0.0.1, as the desktop's media controls read them through the session bus.
// Runs in a private bus (dbus-run-session) inside the test session's display and sound server.

using Answer = FakeMusicBrainz::Answer;

namespace {

// The name the player owns on the session bus while it runs. openPlayer waits for it to appear and
// cleanup waits for it to go.
const QString busName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");
const QString noDisc = QStringLiteral("noDiscIdAtAll_______________-");
// Used both in the fake answer and in the expected cover address, so the two cannot drift apart.
const QString twoDiscRelease = QStringLiteral("0c0e2b4e-6f2b-4a57-9d1e-3f5d3c1a0001");

// Runs the command-line client against this player alone. -p keeps another media player on the
// same bus from answering.
QString playerctl(const QStringList& args)
{
    return ToolRun::of(QStringLiteral("playerctl"), QStringList{"-p", "brolt_player"} + args).out;
}

// What the desktop shows: title|artist|album|art.
QString shown()
{
    // A property the player does not publish leaves its field empty, so a disc without titles
    // reads "Track 01|||".
    return playerctl({"metadata", "--format",
                      "{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:artUrl}}"});
}

// An artist credit with one entry. The empty join phrase means that nothing is added after the
// name when the credits are joined.
QJsonArray credit(const QString& name)
{
    return {
        QJsonObject{{"name", name}, {"joinphrase", ""}, {"artist", QJsonObject{{"name", name}}}}};
}

// A medium as the discid look-up gives it: its discs, and tracks "<prefix> 1".. with the
// recording's artist credit.
QJsonObject medium(int position, const QString& discId, const QString& prefix, int count = 3)
{
    // With the prefix "Second", track 2 becomes "Second 2" by "Second Band", so the text on the
    // desktop tells which medium it was read from.
    QJsonArray tracks;
    for (int n = 1; n <= count; ++n) {
        const QString title = QStringLiteral("%1 %2").arg(prefix).arg(n);
        tracks.append(
            QJsonObject{{"position", n},
                        {"number", QString::number(n)},
                        {"title", title},
                        {"artist-credit", credit(prefix + " Band")},
                        {"recording", QJsonObject{{"title", title},
                                                  {"artist-credit", credit(prefix + " Band")}}}});
    }
    return {{"position", position},
            {"format", "CD"},
            {"track-count", count},
            {"discs", QJsonArray{QJsonObject{{"id", discId}, {"offset-count", count}}}},
            {"tracks", tracks}};
}

// The album credit is "<title> Artist" while the tracks have "<prefix> Band". The expected rows
// name the band, which shows that the track's own credit was used. `front` drives the artwork
// flag, the front flag and the count together.
QJsonObject release(const QString& id, const QString& title, const QString& status,
                    const QString& date, const QJsonArray& media, bool front)
{
    return {{"id", id},
            {"title", title},
            {"status", status},
            {"date", date},
            {"artist-credit", credit(title + " Artist")},
            {"cover-art-archive",
             QJsonObject{
                 {"artwork", front}, {"front", front}, {"back", false}, {"count", front ? 1 : 0}}},
            {"media", media}};
}

QByteArray answerOf(const QString& discId, const QJsonArray& releases,
                    const QByteArray& padding = {})
{
    QJsonObject answer{{"id", discId}, {"offset-count", 3}, {"releases", releases}};
    // The padding goes into an extra member, so the answer grows but remains valid JSON with the
    // same releases.
    if (!padding.isEmpty())
        answer.insert("annotation", QString::fromLatin1(padding));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// The answers the server gives in each case, for the disc of `discId`.
QList<Answer> answersFor(const QString& scenario, const QString& discId)
{
    // The disc is the second medium here. Titles beginning with "First" would mean that the first
    // medium was taken without comparing disc IDs.
    const QByteArray twoDisc = answerOf(
        discId,
        {release(twoDiscRelease, "Two Disc Set", "Official", "2001-02-03",
                 {medium(1, "otherDiscIdOfTheFirstMedium-", "First"), medium(2, discId, "Second")},
                 true)});
    // Several releases hold the disc: an official one of 1999 is chosen over a bootleg of
    // 1990, an official one of 2005 and one without a date; of two from the same day, the
    // lower ID.
    const QJsonArray several = {
        release("d0000000-0000-4000-8000-000000000004", "Bootleg", "Bootleg", "1990",
                {medium(1, discId, "Boot")}, true),
        release("c0000000-0000-4000-8000-000000000003", "Reissue", "Official", "2005-01-01",
                {medium(1, discId, "Re")}, false),
        release("b0000000-0000-4000-8000-000000000002", "Original", "Official", "1999-05-01",
                {medium(1, discId, "Orig")}, false),
        release("a0000000-0000-4000-8000-000000000001", "Original Too", "Official", "1999-05-01",
                {medium(1, discId, "Also")}, false),
        release("e0000000-0000-4000-8000-000000000005", "Undated", "Official", "",
                {medium(1, discId, "Und")}, false)};
    // The same releases back to front, to show that the choice does not depend on the order in
    // which the server lists them.
    QJsonArray reversed;
    for (const QJsonValue& r : several)
        reversed.prepend(r);

    // "offline" and "full CD-Text" expect no request, yet a good answer is ready. If the player
    // did ask, the titles would change and the count would be wrong.
    if (scenario == "found" || scenario == "offline" || scenario == "full CD-Text")
        return {{200, twoDisc}};
    if (scenario == "several")
        return {{200, answerOf(discId, several)}};
    if (scenario == "several, other order")
        return {{200, answerOf(discId, reversed)}};
    if (scenario == "not found")
        return {{404, "{\"error\": \"Not Found\"}"}};
    // Two answers in order: the refusal asks for a pause of one second, then the repeated request
    // gets the titles.
    if (scenario == "rate limited")
        return {{503, "{\"error\": \"rate limited\"}", "Retry-After: 1\r\n"}, {200, twoDisc}};
    // The last field holds the answer back until the server's release() is called.
    if (scenario == "late")
        return {{200, twoDisc, {}, true}};
    // The status says success but the body is not JSON, so the status alone must not be trusted.
    if (scenario == "garbage")
        return {{200, "<html><body>Gateway</body></html>"}};
    // The first half of a good answer. It starts as proper JSON but never closes, and no titles
    // may be taken from the part that came.
    if (scenario == "cut short")
        return {{200, twoDisc.left(twoDisc.size() / 2)}};
    // The releases are those of "found", so the 1,100,000 bytes of padding are the only reason for
    // this answer to be refused.
    if (scenario == "huge")
        return {{200, answerOf(discId, QJsonDocument::fromJson(twoDisc)["releases"].toArray(),
                               QByteArray(1100000, 'x'))}};
    // JSON values are copied out of their containers, so the changed title has to be put back step
    // by step: track into list, list into medium, medium into release.
    if (scenario == "control characters") {
        QJsonObject r = release(twoDiscRelease, "Bad\nAlbum", "Official", "2001", {}, false);
        QJsonObject m = medium(1, discId, "Evil");
        QJsonArray tracks = m["tracks"].toArray();
        QJsonObject first = tracks[0].toObject();
        first["title"] = QStringLiteral("Red\x1b[31m\tTitle\r\n") + QString(300, u'z');
        tracks[0] = first;
        m["tracks"] = tracks;
        r["media"] = QJsonArray{m};
        return {{200, answerOf(discId, {r})}};
    }
    return {};
}

} // namespace

// Each test starts its own server, opens the player on a disc image and reads the result from
// outside, through playerctl or the bus. The answers can be set only after the player is open,
// because they must carry the disc ID computed from the device's table of contents. The player's
// form is shared global state, so cleanup takes it down before the next row.
class TestMusicBrainz : public QObject
{
    Q_OBJECT

    CdAudioPlayer* device() { return Form1->MediaPlayer1; }

    // Points the player at the test's server and at a disc image, then creates its forms. The
    // environment has to be complete before CreateForms, as the player starts there.
    void openPlayer(const QString& disc, FakeMusicBrainz& server, bool offline)
    {
        // Both branches are needed: cleanup leaves the variable at "1", and the environment lasts
        // from one row to the next.
        if (offline)
            qputenv("BROLT_OFFLINE", "1");
        else
            qunsetenv("BROLT_OFFLINE");
        qputenv("BROLT_MUSICBRAINZ_URL", server.url().toLatin1());
        qputenv("BROLT_CD_DEVICE", DiscImages::path(disc).toLocal8Bit());
        static_cast<WatchedApplication*>(qApp)->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        // A visible window does not mean that the media controls are ready. playerctl finds the
        // player by this name, so the tests start from here.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(busName));
    }

    // Every request so far has been answered or given up on.
    static bool settled(const FakeMusicBrainz& server)
    {
        // With no requests at all this is true, so a caller has to check the number of requests as
        // well.
        for (const FakeMusicBrainz::Request& r : server.requests) {
            if (!r.answered && !r.closedUnanswered)
                return false;
        }
        return true;
    }

private slots:
    // If either condition fails, QtTest skips the test functions, rather than letting each of them
    // run into a timeout.
    void initTestCase()
    {
        QVERIFY2(!DiscImages::directory().isEmpty(), "BROLT_DISCS names the generated images");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs inside dbus-run-session");
    }

    // QtTest calls this after each row, including one that failed.
    void cleanup()
    {
        static_cast<WatchedApplication*>(qApp)->cleanup();
        // Without this wait the next openPlayer could see the old registration and go on before
        // the new player is on the bus.
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(busName));
        QCOMPARE(static_cast<WatchedApplication*>(qApp)->escapedErrors(), 0);
        // Offline is the state between tests. openPlayer lifts it for the rows that want a
        // look-up.
        qputenv("BROLT_OFFLINE", "1");
    }

    // What the desktop shows for tracks 1 and 2 (after NEXT) in each case, and how many
    // requests reached the server.
    void titlesOnTheDesktop_data()
    {
        QTest::addColumn<QString>("disc");
        QTest::addColumn<bool>("offline");
        // An exact count, checked again after a pause, so both a missing and a surplus request
        // fail the row.
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QString art =
            QStringLiteral("https://coverartarchive.org/release/%1/front-250").arg(twoDiscRelease);
        // The fallback when no titles are known: the track number as title, and no artist, album
        // or cover.
        const QString none1 = QStringLiteral("Track 01|||");
        const QString none2 = QStringLiteral("Track 02|||");
        QTest::newRow("found") << "three-tracks" << false << 1
                               << "Second 1|Second Band|Two Disc Set|" + art
                               << "Second 2|Second Band|Two Disc Set|" + art;
        // Both orders must give the same release. "Original" and "Original Too" share 1999-05-01,
        // and a0000000 is lower than b0000000, so "Also" wins. It has no front image, hence the
        // empty last field.
        for (const char* order : {"several", "several, other order"})
            QTest::newRow(order) << "three-tracks" << false << 1 << "Also 1|Also Band|Original Too|"
                                 << "Also 2|Also Band|Original Too|";
        QTest::newRow("not found") << "three-tracks" << false << 1 << none1 << none2;
        QTest::newRow("rate limited")
            << "three-tracks" << false << 2 << "Second 1|Second Band|Two Disc Set|" + art
            << "Second 2|Second Band|Two Disc Set|" + art;
        QTest::newRow("late") << "three-tracks" << false << 1 << none1 << none2;
        QTest::newRow("garbage") << "three-tracks" << false << 1 << none1 << none2;
        QTest::newRow("cut short") << "three-tracks" << false << 1 << none1 << none2;
        QTest::newRow("huge") << "three-tracks" << false << 1 << none1 << none2;
        // The escape character, the tab and the line end each become one space, which makes "Red
        // [31m Title " 15 characters long. The title is cut at 160, so 145 of the 300 z remain.
        // The second track was left alone and reads normally.
        QTest::newRow("control characters")
            << "three-tracks" << false << 1
            << "Red [31m Title " + QString(160 - 15, u'z') + "|Evil Band|Bad Album|"
            << "Evil 2|Evil Band|Bad Album|";
        QTest::newRow("offline") << "three-tracks" << true << 0 << none1 << none2;
        // The titles come from the disc itself, so nothing is asked.
        QTest::newRow("full CD-Text")
            << "cdtext" << false << 0 << "Opening Noise|The Test Tones|Fixture Favourites|"
            << "Second Hiss|Sine Language|Fixture Favourites|";
    }

    void titlesOnTheDesktop()
    {
        QFETCH(QString, disc);
        QFETCH(bool, offline);
        QFETCH(int, requests);
        QFETCH(QString, first);
        QFETCH(QString, second);
        FakeMusicBrainz server;
        QVERIFY(server.isListening());
        openPlayer(disc + ".cue", server, offline);
        const QString id = MusicBrainzDiscId::of(device()->toc());
        QVERIFY(!id.isEmpty());
        server.setAnswers(answersFor(QString::fromLatin1(QTest::currentDataTag()), id));
        // The server is the timer's context object, so the call is dropped if the server is
        // destroyed first. Releasing after ten seconds also ends the wait below when the player
        // never gives up: the request then counts as answered and the closedUnanswered comparison
        // fails.
        if (QByteArray(QTest::currentDataTag()) == "late")
            QTimer::singleShot(10000, &server, &FakeMusicBrainz::release);

        // The 15 seconds leave room for the pause after a refusal and for the late release at ten
        // seconds.
        if (requests > 0) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == requests && settled(server), 15000);
            const FakeMusicBrainz::Request& asked = server.requests.first();
            QCOMPARE(asked.line, "GET /ws/2/discid/" + id.toLatin1() +
                                     "?inc=recordings+artist-credits&fmt=json HTTP/1.1");
            // MusicBrainz asks clients to identify themselves. The header is looked for in lower
            // case.
            QVERIFY2(asked.headers.contains(
                         "user-agent: brolt-player/1.0 ( contact@zbq-zovozerivador.example )\r\n"),
                     asked.headers.constData());
            QVERIFY(!asked.headers.contains("cookie"));
            // Given up before the answer came.
            QCOMPARE(asked.closedUnanswered, QByteArray(QTest::currentDataTag()) == "late");
        } else {
            // There is no event to wait for when nothing should happen, so an unwanted request
            // gets two seconds to show up.
            QTest::qWait(2000);
        }
        // Polled, because the titles reach the bus some time after the server has sent them.
        QTRY_COMPARE(shown(), first);
        // The command prints nothing when it succeeds, so any output fails the test.
        QCOMPARE(playerctl({"next"}), QString());
        QCOMPARE(trackOf(), 2);
        QTRY_COMPARE(shown(), second);
        QTest::qWait(1500); // the rate limit's second: nothing more is asked
        QCOMPARE(server.requests.size(), requests);
    }

    // An image's disc ID is the disc's: from the table of contents the device reads, by
    // MusicBrainz's documented calculation over the images' layout (a data track first counts).
    void discIdOfImages_data()
    {
        QTest::addColumn<QString>("disc");
        for (const char* disc : {"three-tracks", "mixed", "long", "one-track", "cdtext"})
            QTest::newRow(disc) << disc;
    }

    void discIdOfImages()
    {
        // Opened offline, since the ID depends on the table of contents alone.
        QFETCH(QString, disc);
        FakeMusicBrainz server;
        openPlayer(disc + ".cue", server, true);
        const QJsonObject manifest = DiscImages::disc(disc);
        const QJsonArray tracks = manifest.value("tracks").toArray();
        // SHA-1 of the first and last track (two hex digits each) and 100 offsets from the start
        // of the lead-in (eight each, the lead-out first, 0 for absent tracks); Base64 with
        // ".", "_" and "-" for "+", "/" and "=".
        QByteArray text = QString::asprintf("%02X%02X", 1, int(tracks.size())).toLatin1();
        // The manifest counts from the start of the program area and the calculation from the
        // lead-in, 150 sectors (two seconds) earlier. A start of 0 thus becomes 150, written
        // "00000096".
        text += QString::asprintf("%08X", manifest.value("leadout").toInt() + 150).toLatin1();
        // There are always 99 track slots, so the text has 4 + 8 + 99 * 8 = 804 characters
        // whatever the number of tracks.
        for (int i = 0; i < 99; ++i) {
            const int offset =
                i < tracks.size() ? tracks[i].toObject().value("start").toInt() + 150 : 0;
            text += QString::asprintf("%08X", offset).toLatin1();
        }
        // A SHA-1 has 20 bytes, which Base64 turns into 28 characters with one "=" at the end.
        // That is why a disc ID ends in "-".
        QByteArray expected = QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64();
        expected.replace('+', '.').replace('/', '_').replace('=', '-');
        QCOMPARE(MusicBrainzDiscId::of(device()->toc()), QString::fromLatin1(expected));
    }

    // A look-up that got no answer in time is tried again: ten seconds after it was given up, or
    // at once when play starts before then. The second try is answered.
    void aLookUpGivenUpIsTriedAgain_data()
    {
        QTest::addColumn<bool>("play");
        QTest::newRow("in its time") << false;
        QTest::newRow("at PLAY") << true;
    }

    void aLookUpGivenUpIsTriedAgain()
    {
        QFETCH(bool, play);
        FakeMusicBrainz server;
        QVERIFY(server.isListening());
        openPlayer(QStringLiteral("three-tracks.cue"), server, false);
        const QString id = MusicBrainzDiscId::of(device()->toc());
        // The first request meets the withheld answer and the second the good one. Nothing calls
        // release() here, so the first can end only by the player giving up.
        server.setAnswers(answersFor(QStringLiteral("late"), id) +
                          answersFor(QStringLiteral("found"), id));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 1 && server.requests[0].closedUnanswered,
                                 10000);
        // Started when the test notices the closed connection, slightly after the player closed
        // it. The limit below is therefore 9 seconds and not the full ten.
        QElapsedTimer sinceGivenUp;
        sinceGivenUp.start();
        QCOMPARE(shown(), QStringLiteral("Track 01|||"));
        if (play)
            QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY_WITH_TIMEOUT(server.requests.size() == 2, 20000);
        // Not before its time unless play started.
        QVERIFY2(play || sinceGivenUp.elapsed() >= 9000,
                 qPrintable(QString::number(sinceGivenUp.elapsed())));
        // With play, a second request within 9 seconds cannot be the timed one, so play must have
        // caused it.
        QVERIFY2(!play || sinceGivenUp.elapsed() < 9000,
                 qPrintable(QString::number(sinceGivenUp.elapsed())));
        QTRY_VERIFY(shown().startsWith(QStringLiteral("Second 1|Second Band|Two Disc Set|")));
        // An answered look-up must not be followed by a third request.
        QTest::qWait(1500);
        QCOMPARE(server.requests.size(), 2);
    }

    // PLAY plays at once while the server still holds its answer; the titles reach the desktop
    // when it comes.
    void playWhileTheLookUpIsPending()
    {
        FakeMusicBrainz server;
        QVERIFY(server.isListening());
        openPlayer(QStringLiteral("three-tracks.cue"), server, false);
        const QString id = MusicBrainzDiscId::of(device()->toc());
        server.setAnswers(answersFor(QStringLiteral("late"), id));
        // Listening starts before the answer is released, so the change of metadata cannot be
        // missed.
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        QTRY_COMPARE(server.requests.size(), 1);
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QCOMPARE(playerctl({"play"}), QString());
        // A frame has 4 bytes. This skips 8820 frames (0.2 s at 44100 Hz) and takes the next 4410
        // (0.1 s) as the pattern to find in the recording.
        const QByteArray opening =
            DiscImages::trackAudio("three-tracks", 1).mid(4 * 8820, 4 * 4410);
        QTRY_VERIFY_WITH_TIMEOUT(
            MonitorRecorder::findFrames(recorder.recordedSoFar(), opening) >= 0, 4000);
        // Checked once the sound has been heard: playback began while the answer was still held.
        QVERIFY(!server.requests.first().answered);
        server.release();
        QTRY_VERIFY(server.requests.first().answered);
        // Told to the desktop as it comes, for whichever track is playing by then.
        QTRY_VERIFY(
            std::any_of(watcher.metadata.begin(), watcher.metadata.end(), [](const QVariantMap& m) {
                return m.value("xesam:title").toString().startsWith(QLatin1String("Second "));
            }));
        // The arrival of the titles must not stop or pause the playback.
        QCOMPARE(playerctl({"status"}), QStringLiteral("Playing"));
    }

private:
    // The low byte of the position holds the track number.
    int trackOf() { return device()->Position() & 0xFF; }
};

// The helper supplies the WatchedApplication that the casts of qApp in this class rely on.
int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestMusicBrainz>(argc, argv);
}

#include "test_musicbrainz.moc"
