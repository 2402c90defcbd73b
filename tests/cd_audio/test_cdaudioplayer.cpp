// SPDX-License-Identifier: GPL-3.0-or-later
// The CD audio device against real disc images, through the test sound server, with what the
// server played recorded from its monitor.
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/drive/cdtext.h"
#include "player/cd_audio/emcideviceerror.h"
#include "tests/cd_audio/testdisc.h"
#include "tests/support/monitorrecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <functional>

namespace {
// The cases open small disc images in a CdAudioPlayer, drive it by its public commands and check
// its mode, position and table of contents. Where sound matters, a MonitorRecorder started before
// Play records what the server played, and the recording is searched for in the disc's known
// audio, which tells which samples were heard and in what order. Comparisons are sample for sample
// but for small allowances where a stream starts or pauses. Qt Test runs the slots in declared
// order and they share one sound server, so cases that disturb it come at the end.
constexpr int bytesPerSecond = 44100 * 4;
// Packs a position the way the device reports it: track in the lowest byte, then minutes, seconds
// and frames. Track 3 at 0:02 is 0x00020003.
constexpr uint32_t tmsf(int track, int minutes, int seconds, int frames = 0)
{
    return uint32_t(track) | uint32_t(minutes) << 8 | uint32_t(seconds) << 16 |
           uint32_t(frames) << 24;
}
int trackOf(uint32_t position)
{
    return int(position & 0xff);
}
// Milliseconds from the track start.
double millisOf(uint32_t position)
{
    // A second has 75 frames, so 0:01 and 15 frames give 1000 + 200 = 1200. The track byte is left
    // out, so only positions within one track can be compared by this value.
    return ((position >> 8 & 0xff) * 60 + (position >> 16 & 0xff)) * 1000.0 +
           (position >> 24) * 1000.0 / 75;
}
// Takes out every four-byte stereo frame that is all zero, in the middle of the recording as well
// as at its ends, and so closes the gaps where nothing played. Comparing the result with a disc's
// audio relies on that audio having no all-zero frame of its own.
QByteArray withoutSilentFrames(const QByteArray& pcm)
{
    QByteArray out;
    out.reserve(pcm.size());
    // Steps by whole frames; a tail shorter than four bytes is dropped.
    for (qsizetype i = 0; i + 4 <= pcm.size(); i += 4) {
        if (pcm[i] || pcm[i + 1] || pcm[i + 2] || pcm[i + 3])
            out.append(pcm.constData() + i, 4);
    }
    return out;
}
// The monitor drops the first few milliseconds a recording hears (paplay shows it too), so what
// was heard is disc audio from a point at most this far into it.
constexpr qsizetype lostLeadIn = bytesPerSecond / 20;
// Where in `audio` the recording `heard` (silence taken out) starts, if all of it is `audio` from
// there on, sample for sample; -1 otherwise.
qsizetype discAudioFrom(const QByteArray& heard, const QByteArray& audio)
{
    // The first 256 bytes, 64 frames, are the pattern searched for below, so a shorter recording
    // cannot be placed and counts as no match.
    if (heard.size() < 256)
        return -1;
    // Only the first 8820 + 256 bytes of the audio are searched, so a match can start at most 8820
    // bytes, 50 ms, into it. A recording that lost more than that is refused even if the rest is
    // right.
    const qsizetype from =
        MonitorRecorder::findFrames(audio.left(lostLeadIn + 256), heard.left(256));
    // mid() stops at the end of the audio, so a recording that goes on past that end differs in
    // length and fails too.
    if (from < 0 || audio.mid(from, heard.size()) != heard)
        return -1;
    return from;
}
// When a stream starts or is corked, the server rewinds the sink; its monitor then loses or keeps
// the rewound few milliseconds, so around a start or a pause it is exact to this only.
constexpr qsizetype monitorLossAtStart = 44100 * 30 / 1000;
// Runs the event loop until the player leaves Playing, and returns false if the time runs out.
// Paused would end the wait as well, so callers check the mode or the end position afterwards.
bool waitForStop(CdAudioPlayer& player, int seconds)
{
    return QTest::qWaitFor([&] { return player.mode() != CdAudioPlayer::Mode::Playing; },
                           seconds * 1000);
}
} // namespace

// threeTracks is made once and shared by the cases, so one that cuts its data short or needs other
// tracks makes a disc of its own. Track lengths are given in sectors, 75 to a second: 225 are 3 s,
// 188 about 2.5 s.
class TestCdAudioPlayer : public QObject
{
    Q_OBJECT

private:
    // Three audio tracks: 3 s, 2.5 s and 2 s.
    TestDisc threeTracks{{{225}, {188}, {150}}};

    // A failed comparison here fails the case but returns only from this helper, so the caller's
    // next lines still run. An error thrown by Open() passes through to the caller.
    void openDisc(CdAudioPlayer& player, const QString& path)
    {
        player.setDeviceName(path);
        player.Open();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
    }

private slots:
    // Runs once before the cases; if it fails, Qt Test runs none of them, as recordings from an
    // unsettled sink would prove nothing.
    void initTestCase() { QVERIFY(MonitorRecorder::waitForSettledSink()); }

    void tableOfContents()
    {
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath()); // its FILE line names "audio data.bin"
        QCOMPARE(player.trackCount(), 3);
        // Positions are told within their track, so track 2 starts at 0:00 here while its sector
        // number is 225.
        QCOMPARE(player.trackStart(2), tmsf(2, 0, 0));
        QCOMPARE(player.toc().tracks[1].startLsn, 225);
        QCOMPARE(player.toc().leadOutLsn, 225 + 188 + 150);
        QCOMPARE(player.toc().title, QStringLiteral("Test Disc"));
        QCOMPARE(player.toc().tracks[2].title, QStringLiteral("Track 3"));
        QCOMPARE(player.Position(), tmsf(1, 0, 0));
        // The end of the disc is told within the last track: its 150 sectors are 2 s, so the
        // length reads as track 3 at 0:02 and not as the 7.5 s of the whole disc.
        QCOMPARE(player.Length(), tmsf(3, 0, 2));
    }

    // CD-Text comes from the disc: it reaches the table of contents, and from there the desktop,
    // as plain one-line text.
    void cdTextIsTakenAsUntrustedText_data()
    {
        // Each row gives the raw bytes put into the sheet and the text the table of contents must
        // then show.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 au lait")
                               << QStringLiteral("Café au lait");
        // The byte E9 followed by a space is not valid UTF-8, so this row is readable only in a
        // single-byte code page.
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9 cr\xe8me") << QStringLiteral("Café crème");
        // Sheets in the code pages of other languages' Windows, each read in its own.
        QTest::newRow("Windows-1250") << QByteArray("P\xb3onie stodo\xb3"
                                                    "a")
                                      << QStringLiteral("Płonie stodoła");
        QTest::newRow("Windows-1251") << QByteArray("\xc3\xf0\xf3\xef\xef\xe0 \xea\xf0\xee\xe2\xe8")
                                      << QStringLiteral("Группа крови");
        QTest::newRow("Windows-1253")
            << QByteArray("\xd3\xf4\xf1\xfe\xf3\xe5 \xf4\xef \xf3\xf4\xf1\xfe\xec\xe1 \xf3\xef\xf5")
            << QStringLiteral("Στρώσε το στρώμα σου");
        QTest::newRow("Windows-1255")
            << QByteArray("\xe0\xf0\xe9 \xe5\xe0\xfa\xe4") << QStringLiteral("אני ואתה");
        QTest::newRow("Windows-1256") << QByteArray("\xd4\xd8 \xc5\xd3\xdf\xe4\xcf\xd1\xed\xc9")
                                      << QStringLiteral("شط إسكندرية");
        QTest::newRow("GBK") << QByteArray("\xce\xd2\xd4\xb8\xd2\xe2") << QStringLiteral("我愿意");
        QTest::newRow("Big5") << QByteArray("\xa4\xeb\xab"
                                            "G\xa5N\xaa\xed\xa7\xda\xaa\xba\xa4\xdf")
                              << QStringLiteral("月亮代表我的心");
        // The second byte of the fourth character is 5C, a backslash in ASCII. Taking it for an
        // escape, or dropping it, would spoil that character.
        QTest::newRow("Shift_JIS, a backslash's byte inside a character")
            << QByteArray("\x83\x8d\x83r\x83\x93\x83\\\x83\x93") << QStringLiteral("ロビンソン");
        QTest::newRow("Windows-949")
            << QByteArray("\xb5\xb9\xbe\xc6\xbf\xcd\xbf\xe4 \xba\xce\xbb\xea\xc7\xd7\xbf\xa1")
            << QStringLiteral("돌아와요 부산항에");
        // A control character turns into a space, and spaces in a row become one: the escape
        // leaves one space before the bracket, and the bell with the space after it leaves one
        // before "alert".
        QTest::newRow("terminal escape")
            << QByteArray("red\x1b]0;owned\x07 alert") << QStringLiteral("red ]0;owned alert");
        // The bell between the words becomes a space; the one at the end leaves nothing behind.
        QTest::newRow("bell") << QByteArray("bell\x07ring\x07") << QStringLiteral("bell ring");
        // C2 85 is U+0085, a line break to some programs. It becomes a space like the other
        // controls, which keeps the text on one line.
        QTest::newRow("C1 control")
            << QByteArray("next\xc2\x85line") << QStringLiteral("next line");
        // The byte 92 is a control in Latin-1 but a closing quotation mark in Windows-1252. The
        // row fails if the bytes are read as Latin-1 and the control is then replaced.
        QTest::newRow("Windows-1252")
            << QByteArray("Wond\x92ring Aloud") << QStringLiteral("Wond\u2019ring Aloud");
        // E2 80 AE is U+202E, which would show the letters after it in reverse. It is taken out
        // with no space in its place, unlike a control character.
        QTest::newRow("right-to-left override")
            << QByteArray("gnp\xe2\x80\xae.exe") << QStringLiteral("gnp.exe");
        QTest::newRow("zero-width space and byte-order mark dropped, soft hyphen kept")
            << QByteArray("zero\xe2\x80\x8bwidth soft\xc2\xadhy\xef\xbb\xbfphen")
            << QStringLiteral("zerowidth soft\u00adhyphen");
        // The marks are U+2066 and U+2069, which open and close an isolate; both go without a
        // trace.
        QTest::newRow("bidirectional isolates")
            << QByteArray("\xe2\x81\xa6isolated\xe2\x81\xa9") << QStringLiteral("isolated");
        // In order: U+202A, U+202C, U+2060, U+2062 and U+2064, all taken out. The literal is split
        // because a hexadecimal escape takes in every hexadecimal digit after it, and the e, b and
        // d that follow are such digits.
        QTest::newRow("embeddings, word joiner, invisible operators")
            << QByteArray("\xe2\x80\xaa"
                          "em\xe2\x80\xac"
                          "bed\xe2\x81\xa0"
                          "ded\xe2\x81\xa2 \xe2\x81\xa4x")
            << QStringLiteral("embedded x");
        // What scripts need is kept: ZWNJ in Persian, ZWJ in an emoji sequence, the marks of
        // direction, the Arabic number sign, and a flag's tag sequence.
        QTest::newRow("zero width non-joiner in Persian")
            << QByteArray("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85")
            << QStringLiteral("\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645");
        QTest::newRow("zero width joiner in an emoji")
            << QByteArray("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4 singer")
            << QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4 singer");
        // The four marks sit between plain letters and must come through unchanged. The splits
        // keep b, c and 1 out of the escapes before them.
        QTest::newRow("direction marks and Arabic number sign")
            << QByteArray("a\xe2\x80\x8e"
                          "b\xe2\x80\x8f"
                          "c\xd8\x9c\xd8\x80"
                          "1")
            << QStringLiteral("a\u200eb\u200fc\u061c\u06001");
        // A black flag, the tag letters g, b, e, n, g and the closing tag U+E007F. Only with that
        // closing tag is the sequence complete; the next row has one without it.
        QTest::newRow("England's flag")
            << QByteArray("\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2\xf3\xa0\x81\xa5"
                          "\xf3\xa0\x81\xae\xf3\xa0\x81\xa7\xf3\xa0\x81\xbf football")
            << QString::fromUtf8("\xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7\xf3\xa0\x81\xa2"
                                 "\xf3\xa0\x81\xa5\xf3\xa0\x81\xae\xf3\xa0\x81\xa7"
                                 "\xf3\xa0\x81\xbf football");
        // Two tag letters after ordinary letters go, and so does the one after the flag, because
        // no closing tag follows it. The flag itself stays.
        QTest::newRow("tag characters hiding text")
            << QByteArray("hid\xf3\xa0\x81\xa8\xf3\xa0\x81\xa9"
                          "den \xf0\x9f\x8f\xb4\xf3\xa0\x81\xa7no end")
            << QString::fromUtf8("hidden \xf0\x9f\x8f\xb4no end");
        // Tests the cut only while CdText::maxLength is below 400.
        QTest::newRow("overlong") << QByteArray(400, 'A') << QString(CdText::maxLength, u'A');
    }

    // Puts the same bytes into the disc's title, its performer and the track's title, so each of
    // the three ways into the table of contents has to treat them alike.
    void cdTextIsTakenAsUntrustedText()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QFile data(dir.filePath(QStringLiteral("disc.bin")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        // 150 sectors of 2352 bytes, 2 s of silence. Nothing is played; the sheet only needs a
        // data file to name.
        data.write(QByteArray(2352 * 150, '\0'));
        data.close();
        QFile sheet(dir.filePath(QStringLiteral("disc.cue")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // The bytes go between the quotation marks as they are, so a row must not hold a quotation
        // mark itself.
        sheet.write("TITLE \"" + written + "\"\nPERFORMER \"" + written +
                    "\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"" + written +
                    "\"\n    INDEX 01 00:00:00\n");
        // Closing writes out what QFile still buffers; the player opens the sheet by name and
        // would otherwise find it incomplete.
        sheet.close();

        CdAudioPlayer player;
        openDisc(player, sheet.fileName());
        QCOMPARE(player.toc().title, shown);
        QCOMPARE(player.toc().performer, shown);
        QCOMPARE(player.toc().tracks[0].title, shown);
    }

    void notOpen_data()
    {
        // The operations listed here must all raise the error. Close() and Position() must not, so
        // they are tried in the case itself.
        QTest::addColumn<std::function<void(CdAudioPlayer&)>>("operation");
        QTest::newRow("Play") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Play(); });
        QTest::newRow("Pause") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Pause(); });
        QTest::newRow("Stop") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Stop(); });
        QTest::newRow("Rewind") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Rewind(); });
        QTest::newRow("Previous") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Previous(); });
        QTest::newRow("Next") << std::function<void(CdAudioPlayer&)>(
            [](CdAudioPlayer& p) { p.Next(); });
    }
    void notOpen()
    {
        QFETCH(std::function<void(CdAudioPlayer&)>, operation);
        // A device that was never opened and one that was opened and closed must behave the same.
        for (bool closedAfterOpen : {false, true}) {
            CdAudioPlayer player;
            if (closedAfterOpen) {
                openDisc(player, threeTracks.cuePath());
                player.Close();
            }
            try {
                operation(player);
                // QFAIL returns from the case, so a missing error is not mistaken for the one
                // awaited.
                QFAIL("no error raised");
            } catch (const EMCIDeviceError& error) {
                // The message ends without a full stop; the error box shows it with one.
                QCOMPARE(error.message(), QStringLiteral("No MCI device open"));
            }
            player.Close(); // not open: nothing
            // Zero has no track in it, so it cannot be taken for the start of track 1, which is 1.
            QCOMPARE(player.Position(), 0u);
        }
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing device file") << "/dev/no-such-cd"
                                             << "/dev/no-such-cd: No such file or directory";
        // Only the name is made here. The sheet itself is written by the case, which runs after
        // this table is filled.
        const QString missingData = threeTracks.directory() + "/missing.cue";
        QTest::newRow("cue naming a missing data file")
            << missingData << threeTracks.directory() + "/gone.bin: No such file or directory";
        QTest::newRow("not a disc image") << threeTracks.directory() + "/junk.cue"
                                          << "Unknown error code";
    }
    void openFailures()
    {
        QFETCH(QString, device);
        QFETCH(QString, message);
        // Both sheets are written for every row, whichever the row opens. gone.bin is never made,
        // and the error names that data file rather than the sheet that refers to it.
        QFile missing(threeTracks.directory() + "/missing.cue");
        missing.open(QIODevice::WriteOnly);
        missing.write("FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        missing.close();
        QFile junk(threeTracks.directory() + "/junk.cue");
        junk.open(QIODevice::WriteOnly);
        junk.write("this is not a cue sheet\n");
        junk.close();

        CdAudioPlayer player;
        player.setDeviceName(device);
        try {
            player.Open();
            QFAIL("Open succeeded");
        } catch (const EMCIDeviceError& error) {
            QCOMPARE(error.message(), message);
        }
        // A failed Open() must leave the device closed, not half open.
        QVERIFY(!player.isOpen());
    }

    void playsTrackOneSampleForSample()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Play();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        // Two seconds leave room for the stream to start and still give the 50 ms skipped at the
        // front and the full second compared below.
        QTest::qWait(2000);
        player.Stop();
        const QByteArray heard = recorder.stop();
        const QByteArray track1 = threeTracks.track(1);
        // Looks for half a second of the track taken from 50 ms in, since the very first samples
        // may be missing from the recording. The place found is where byte 8820 of the track was
        // heard.
        const qsizetype at =
            MonitorRecorder::findFrames(heard, track1.mid(lostLeadIn, bytesPerSecond / 2));
        QVERIFY_HEARD(recorder, at >= 0);
        // Before it only silence and the very start of the track; after it the track goes on.
        QVERIFY_HEARD(recorder, discAudioFrom(withoutSilentFrames(heard.left(at)) +
                                                  heard.mid(at, bytesPerSecond),
                                              track1) >= 0);
        // One second from that place on must equal the track byte for byte, so a dropped, repeated
        // or altered sample fails here.
        QVERIFY_HEARD(recorder,
                      heard.mid(at, bytesPerSecond) == track1.mid(lostLeadIn, bytesPerSecond));
    }

    void playsWholeDiscBitIdenticalThenStops()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        // Made after Open(), so it counts only what comes from Play on.
        QSignalSpy modes(&player, &CdAudioPlayer::modeChanged);
        player.Play();
        // The 563 sectors play for about 7.5 s; the rest of the 20 s is for a slow start.
        QVERIFY(waitForStop(player, 20));
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        // Play said it plays, and the end of the disc that it stopped by itself.
        QCOMPARE(modes.count(), 2);
        QCOMPARE(modes.at(0).at(0).value<CdAudioPlayer::Mode>(), CdAudioPlayer::Mode::Playing);
        QCOMPARE(modes.at(1).at(0).value<CdAudioPlayer::Mode>(), CdAudioPlayer::Mode::Stopped);
        QCOMPARE(player.Position(), player.Length());
        // Gives the last sound time to reach the recorder before it stops.
        QTest::qWait(300);
        const QByteArray heard = withoutSilentFrames(recorder.stop());

        // At the end of the medium Play starts again from the start.
        player.Play();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        QVERIFY(trackOf(player.Position()) == 1);
        player.Stop();
        QVERIFY(player.Position() < tmsf(1, 0, 2));

        const qsizetype from = discAudioFrom(heard, threeTracks.allAudio());
        // Together the two checks allow a loss only at the front: what was heard starts within the
        // first 50 ms, matches throughout and ends on the disc's last sample.
        QVERIFY_HEARD(recorder, from >= 0);
        QVERIFY_HEARD(recorder, from + heard.size() == threeTracks.allAudio().size());
    }

    void nextWhilePlayingLandsOnFirstSample()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Play();
        QTest::qWait(1000);
        player.Next();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        QCOMPARE(trackOf(player.Position()), 2);
        QTest::qWait(1200);
        player.Stop();
        const QByteArray heard = recorder.stop();
        // Splits the recording into runs of unbroken disc audio, each a pair of first and end
        // position in the disc, counted in frames and not in bytes.
        const auto stretches = MonitorRecorder::heardStretches(heard, threeTracks.allAudio());
        // One run before the jump and one after. A third would mean a break in either, or sound
        // from track 1 after the jump.
        QVERIFY_HEARD(recorder, stretches.size() == 2);
        // A sector holds 588 frames, so track 2 starts at frame 225 * 588 = 132300 of the disc.
        const qsizetype track2 = 225 * 588;
        // Track 1 from its start, then track 2 from its first sample (as far as the monitor shows).
        QVERIFY_HEARD(recorder,
                      stretches[0].first >= 0 && stretches[0].first <= monitorLossAtStart);
        // More than half a second of track 1 was heard but not its end, so the change of track
        // came from Next() and not from playing on.
        QVERIFY_HEARD(recorder, stretches[0].second > 44100 / 2 && stretches[0].second < track2);
        QVERIFY_HEARD(recorder, stretches[1].first >= track2 &&
                                    stretches[1].first <= track2 + monitorLossAtStart);
    }

    // Another disc put in while one plays: one refused leaves the old disc playing; of two asked
    // for at once the later wins; the new disc is heard from its first sample, with nothing of the
    // old one after it.
    void changeDiscWhilePlaying()
    {
        TestDisc next{{{300}}}; // its audio is none of the old disc's second track
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Play();
        player.Next();
        QTest::qWait(700);
        // Success is answered with an empty text, so a text no answer gives has to stand for "not
        // answered yet".
        const QString unanswered = QStringLiteral("no answer");
        QString refused = unanswered;
        player.changeDisc(QStringLiteral("/nonexistent/disc.cue"),
                          [&](const QString& error) { refused = error; });
        QTRY_VERIFY(refused != unanswered);
        QVERIFY2(refused.contains(QLatin1String("/nonexistent/disc.cue")), qPrintable(refused));
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        QCOMPARE(trackOf(player.Position()), 2);

        // Made only after the refused request, so the count below is for the two that follow.
        QSignalSpy discs(&player, &CdAudioPlayer::discChanged);
        QString overtaken = unanswered;
        QString done = unanswered;
        // Both requests are made without returning to the event loop in between, so the first is
        // still unfinished when the second comes.
        player.changeDisc(threeTracks.cuePath(), [&](const QString& error) { overtaken = error; });
        player.changeDisc(next.cuePath(), [&](const QString& error) { done = error; });
        QTRY_VERIFY(done != unanswered && overtaken != unanswered);
        QCOMPARE(done, QString());
        // The request that lost is answered too, with an error, so no caller is left waiting. It
        // announces no disc change: the signal came once.
        QVERIFY2(overtaken.contains(QLatin1String("another disc")), qPrintable(overtaken));
        QCOMPARE(discs.count(), 1);
        QCOMPARE(discs.at(0).at(0).value<CdAudioPlayer::DiscChange>(),
                 CdAudioPlayer::DiscChange::Replaced);
        QCOMPARE(player.trackCount(), 1);
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        // Half a second of the new disc heard, however long the server takes to start its stream.
        const auto newDiscHeard = [&] {
            // Sound from the old disc is not found in the new disc's audio and has a negative
            // start, so only stretches from 0 up count.
            for (const auto& stretch :
                 MonitorRecorder::heardStretches(recorder.recordedSoFar(), next.allAudio()))
                if (stretch.first >= 0 && stretch.second - stretch.first > 44100 / 2)
                    return true;
            return false;
        };
        QTRY_VERIFY_HEARD(recorder, newDiscHeard(), 10000);
        player.Stop();

        const auto stretches = MonitorRecorder::heardStretches(recorder.stop(), next.allAudio());
        // Passes over the old disc's sound at the front and takes the first stretch that belongs
        // to the new disc.
        const auto first = std::find_if(stretches.begin(), stretches.end(),
                                        [](const auto& stretch) { return stretch.first >= 0; });
        QVERIFY_HEARD(recorder, first != stretches.end());
        // lostLeadIn is in bytes and stretches are in frames of four bytes: 8820 / 4 = 2205
        // frames, the same 50 ms.
        QVERIFY_HEARD(recorder, first->first <= lostLeadIn / 4);
        QVERIFY_HEARD(recorder, first->second - first->first > 44100 / 2);
        // The new disc's stretch must be the last, which rules out both a break in it and old
        // sound still queued behind it.
        QVERIFY_HEARD(recorder, first + 1 == stretches.end());
    }

    void pauseAndResumeLeaveNoGapOrRepeat()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Pause(); // stopped: nothing
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        player.Play();
        QTest::qWait(900);
        player.Pause();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Paused);
        const uint32_t pausedAt = player.Position();
        // Long enough that a position still running would have moved by about 45 frames.
        QTest::qWait(600);
        QCOMPARE(player.Position(), pausedAt);
        // Pause() works as a switch: on a paused device it goes on playing.
        player.Pause();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        QTest::qWait(900);
        player.Stop();
        const auto stretches =
            MonitorRecorder::heardStretches(recorder.stop(), threeTracks.allAudio());
        QVERIFY_HEARD(recorder, stretches.size() >= 2);
        // Goes on where it paused: each stretch of sound is the disc's audio, and the next one
        // takes up where the last left off, but for what the monitor drops or keeps around a
        // rewind.
        for (size_t i = 0; i < stretches.size(); ++i) {
            QVERIFY_HEARD(recorder, stretches[i].first >= 0);
            if (i > 0) {
                // Above zero, frames were lost across the pause; below zero, they were heard
                // twice. Either may be at most 1323 frames, 30 ms.
                const qsizetype jump = stretches[i].first - stretches[i - 1].second;
                QVERIFY_HEARD(recorder, std::abs(jump) <= monitorLossAtStart);
            }
        }
        // The first run lasts only about 0.9 s, so more than a second in all shows that sound came
        // back after the pause.
        QVERIFY_HEARD(recorder, stretches.back().second - stretches.front().first > 44100);
    }

    void stopSilences()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Play();
        QTest::qWait(800);
        player.Stop();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        // Marks how much had been recorded when Stop() returned, so that sound before and after it
        // can be judged apart.
        const qsizetype atStop = recorder.recordedSoFar().size();
        QTest::qWait(500);
        const QByteArray heard = recorder.stop();
        // Without this, a recording in which nothing was ever heard would pass the silence check
        // below.
        QVERIFY(!MonitorRecorder::isSilent(heard.left(atStop)));
        // Whatever was on its way when Stop returned was within the output latency; after it,
        // silence.
        QVERIFY(MonitorRecorder::isSilent(heard.mid(atStop + bytesPerSecond / 10)));
        // Stop() keeps the position, so it is Rewind() that has to bring it back to the start.
        player.Rewind();
        QCOMPARE(player.Position(), tmsf(1, 0, 0));
    }

    void positionIsWhatIsHeard()
    {
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        player.Play();
        std::vector<std::pair<double, qsizetype>> readings;
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(400);
            // The position and the length of the recording are read one right after the other,
            // with no waiting between, so that both stand for the same moment.
            readings.emplace_back(millisOf(player.Position()), recorder.recordedSoFar().size());
        }
        player.Stop();
        const QByteArray heard = recorder.stop();
        const qsizetype found = MonitorRecorder::findFrames(
            heard, threeTracks.track(1).mid(lostLeadIn, bytesPerSecond / 4));
        QVERIFY_HEARD(recorder, found >= 0);
        // The piece searched for starts 8820 bytes into the track, so the track's start lies that
        // far before it.
        const qsizetype at = found - lostLeadIn; // where the track's first sample was heard
        for (const auto& [position, recorded] : readings) {
            // The bytes recorded since the track began, as time: 88200 bytes are 500 ms, which is
            // what the position should say within the tolerance.
            const double streamTime = (recorded - at) * 1000.0 / bytesPerSecond;
            // 40 ms, plus the one CD frame that TMSF positions are rounded down to.
            QVERIFY2(
                std::abs(position - streamTime) <= 40 + 1000.0 / 75,
                qPrintable(
                    QStringLiteral("position %1 ms, heard %2 ms").arg(position).arg(streamTime)));
        }
    }

    void previousAndNext_data()
    {
        QTest::addColumn<int>("track");      // where the disc is
        QTest::addColumn<bool>("intoTrack"); // more than a second into it
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("target");
        // The same eight rows run with the disc playing and not playing, with the same target
        // tracks. Previous goes to the start of the current track once more than a second of it
        // has played, otherwise to the track before; track 1 and the last track are the ends.
        for (bool playing : {false, true}) {
            const char* how = playing ? "playing" : "not playing";
            QTest::addRow("%s: track 1 start, Previous", how)
                << 1 << false << playing << false << 1;
            QTest::addRow("%s: track 1 later, Previous", how) << 1 << true << playing << false << 1;
            QTest::addRow("%s: track 2 first second, Previous", how)
                << 2 << false << playing << false << 1;
            QTest::addRow("%s: track 2 later, Previous", how) << 2 << true << playing << false << 2;
            QTest::addRow("%s: track 1, Next", how) << 1 << true << playing << true << 2;
            QTest::addRow("%s: track 2, Next", how) << 2 << false << playing << true << 3;
            QTest::addRow("%s: last track, Next", how) << 3 << true << playing << true << 3;
            QTest::addRow("%s: last track start, Previous", how)
                << 3 << false << playing << false << 2;
        }
    }
    void previousAndNext()
    {
        QFETCH(int, track);
        QFETCH(bool, intoTrack);
        QFETCH(bool, playing);
        QFETCH(bool, next);
        QFETCH(int, target);
        CdAudioPlayer player;
        openDisc(player, threeTracks.cuePath());
        // The disc opens at track 1, so track - 1 steps lead to the start of the wanted one.
        for (int t = 1; t < track; ++t)
            player.Next();
        QCOMPARE(player.Position(), tmsf(track, 0, 0));
        // A row at a track's start and not playing never starts the disc, so its position is
        // exactly the track's first frame.
        if (intoTrack || playing)
            player.Play();
        if (intoTrack) {
            // 1100 ms is safely past the one second that decides what Previous does. Rows that
            // play without this wait give their command in the track's first second.
            QVERIFY(QTest::qWaitFor([&] { return millisOf(player.Position()) >= 1100; }, 5000));
            // Stopping keeps the place reached, so the command starts from inside the track.
            if (!playing)
                player.Stop();
        }
        QCOMPARE(trackOf(player.Position()), track);
        if (next)
            player.Next();
        else
            player.Previous();
        QCOMPARE(trackOf(player.Position()), target);
        if (playing) {
            QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
            // The rows that went into the track were at 1100 ms or more, so less than 900 ms shows
            // a new start, also where the target is the same track: Next on the last track begins
            // it again.
            QVERIFY(millisOf(player.Position()) < 900);
        } else {
            QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
            QCOMPARE(player.Position(), tmsf(target, 0, 0));
        }
    }

    void dataTrackIsPassedOver()
    {
        // The false marks the first track as data. It still counts as a track, which makes the
        // audio tracks numbers 2 and 3.
        TestDisc mixed{{{150, false}, {150}, {150}}};
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, mixed.cuePath());
        QCOMPARE(player.trackCount(), 3);
        QVERIFY(!player.toc().tracks[0].audio);
        QCOMPARE(player.Position(), tmsf(2, 0, 0)); // the data track is never played
        player.Play();
        QVERIFY(waitForStop(player, 20));
        QCOMPARE(player.Position(), player.Length());
        QTest::qWait(300);
        const QByteArray heard = withoutSilentFrames(recorder.stop());
        // What must be heard is tracks 2 and 3 joined with nothing of track 1, down to the last
        // sample.
        const QByteArray audio = mixed.track(2) + mixed.track(3);
        const qsizetype from = discAudioFrom(heard, audio);
        QVERIFY_HEARD(recorder, from >= 0);
        QVERIFY_HEARD(recorder, from + heard.size() == audio.size());
    }

    void truncatedDataStopsAtItsEnd()
    {
        // Track 2 is long enough that its middle lies beyond all the audio read ahead when the
        // data goes (the server's buffer and the reader's ring: about 13 s).
        TestDisc disc{{{300}, {2400}, {300}}};
        constexpr qsizetype truncatedAt = 300 + 1200; // sectors; gone from the middle of track 2 on
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        openDisc(player, disc.cuePath());
        player.Play();
        QTest::qWait(300);
        // Cuts the file while the player has it open: 1500 sectors, 3528000 bytes, remain.
        QFile::resize(disc.dataPath(), qint64(truncatedAt) * 2352);
        // The sectors that remain play for 20 s, so the device has to stop well before the 40 s
        // are over.
        QVERIFY(waitForStop(player, 40));
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        QTest::qWait(300);
        const QByteArray heard = withoutSilentFrames(recorder.stop());
        // At most what the cut file holds and at least the whole of track 1. How close to the cut
        // the sound comes is left open.
        QVERIFY(heard.size() <= truncatedAt * 2352);
        QVERIFY(heard.size() >= qsizetype(300) * 2352);
        // All that was heard is the disc's own audio without a break, so the failing read puts no
        // noise into the sound.
        QVERIFY_HEARD(recorder, discAudioFrom(heard, disc.allAudio()) >= 0);
    }

    // A server that stops answering (stopped, not gone) holds no command for long, and the
    // position stays what was heard rather than falling back to the start of the run.
    void soundServerStoppedKeepsThePosition()
    {
        const QString session = qEnvironmentVariable("BROLT_TEST_SESSION");
        if (session.isEmpty())
            QSKIP("needs scripts/with-test-session");
        QFile pidFile(session + "/pulse.pid");
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t server = pid_t(pidFile.readAll().trimmed().toLongLong());
        TestDisc longDisc{{{1500}, {1500}}}; // 20 s each
        CdAudioPlayer player;
        openDisc(player, longDisc.cuePath());
        player.Play();
        QVERIFY(QTest::qWaitFor([&] { return millisOf(player.Position()) >= 1500; }, 8000));

        // Lets the server go on when the case ends, also when a failed check returns early; a
        // server left stopped would hold up the cases after this one. It is declared after the
        // player and so destroyed before it, and the player is taken down with a running server.
        struct Resumed
        {
            pid_t pid;
            ~Resumed() { ::kill(pid, SIGCONT); }
        } resumed{server};
        QVERIFY(::kill(server, SIGSTOP) == 0);
        const double before = millisOf(player.Position());
        QElapsedTimer took;
        took.start();
        player.Pause();
        // The times are only logged, not checked. restart() returns the time so far and begins the
        // next measurement.
        qInfo("PAWS with the server stopped returned after %lld ms", took.restart());
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Paused);
        // What was heard, not the start of the run: the readout rounds to the nearest CD frame
        // while playing, and the clock without answers is the server's last, carried on.
        constexpr double slack = 100;
        const double pausedAt = millisOf(player.Position());
        QVERIFY2(
            trackOf(player.Position()) == 1 && pausedAt + slack >= before,
            qPrintable(QStringLiteral("%1 ms before, %2 ms paused").arg(before).arg(pausedAt)));
        player.Pause();
        // Going on from the pause changes the mode even though the server cannot answer.
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        took.restart();
        player.Stop();
        qInfo("STOP with the server stopped returned after %lld ms", took.restart());
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        // Stopping must not lose the place either: it may lie at most 100 ms before the paused
        // one.
        QVERIFY2(millisOf(player.Position()) + slack >= pausedAt,
                 qPrintable(QString::number(millisOf(player.Position()))));
        player.Next();
        QCOMPARE(player.Position(), tmsf(2, 0, 0));
        player.Close();
        // Counted from the STOP line, so it includes Next() and the checks in between.
        qInfo("Close with the server stopped returned after %lld ms", took.restart());
    }

    // Last: it leaves the session's server restarted without its low-latency recorder.
    void soundServerKilledAndBack()
    {
        const QString session = qEnvironmentVariable("BROLT_TEST_SESSION");
        if (session.isEmpty())
            QSKIP("needs scripts/with-test-session");
        TestDisc longDisc{{{1500}, {1500}}}; // 20 s each
        CdAudioPlayer player;
        openDisc(player, longDisc.cuePath());
        player.Play();
        QVERIFY(QTest::qWaitFor([&] { return millisOf(player.Position()) >= 500; }, 5000));

        // The process serving the session's sound (PulseAudio, or PipeWire's pipewire-pulse),
        // as the session records it.
        QFile pidFile(session + "/pulse.pid");
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 server = pidFile.readAll().trimmed().toLongLong();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(server));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        const QByteArray name = comm.readAll().trimmed();
        // Checks that the process with this number really is a sound server before it is killed,
        // since the number comes from a file and could by now belong to another process.
        QVERIFY2(name == "pulseaudio" || name == "pipewire-pulse", name.constData());
        QVERIFY(::kill(pid_t(server), SIGKILL) == 0);
        QTest::qWait(1500);
        // Without a server the disc plays on silently: the position keeps time.
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Playing);
        const double silentAt = millisOf(player.Position());
        // The disc was at 500 ms or later when the server died and 1.5 s have passed, so a clock
        // that stood still would be near 500 and fail.
        QVERIFY2(silentAt >= 1500, qPrintable(QString::number(silentAt)));

        QVERIFY(QProcess::startDetached(session + "/start-pulse", {}));
        QVERIFY(QTest::qWaitFor(
            [] {
                // Asks for the server's state until it answers, for up to 5 s; the recorder below
                // needs a running server.
                QProcess pactl;
                pactl.setStandardOutputFile(QProcess::nullDevice());
                pactl.setStandardErrorFile(QProcess::nullDevice());
                pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                return pactl.waitForFinished() && pactl.exitCode() == 0;
            },
            5000));
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        // Back by itself: the disc is heard again, from where the clock had got to.
        QVERIFY(QTest::qWaitFor(
            [&] { return !MonitorRecorder::isSilent(recorder.recordedSoFar()); }, 10000));
        QTest::qWait(500);
        player.Stop();
        const auto stretches =
            MonitorRecorder::heardStretches(recorder.stop(), longDisc.allAudio());
        QVERIFY_HEARD(recorder, !stretches.empty());
        QVERIFY_HEARD(recorder, stretches.front().first >= 0);
        // At 44.1 frames a millisecond, 2000 ms are frame 88200. The first sound heard must lie
        // beyond the place reached in silence, so the disc neither waited for the server nor went
        // back. Track 1 begins at frame 0, so its time is also the place on the disc.
        QVERIFY_HEARD(recorder, stretches.front().first > qsizetype(silentAt * 44.1));
    }
};

// The cases need an event loop for their waits and callbacks but open no window, so no display is
// required.
QTEST_GUILESS_MAIN(TestCdAudioPlayer)
#include "test_cdaudioplayer.moc"
