// SPDX-License-Identifier: GPL-3.0-or-later
// Cue sheets over FLAC, WAVE and big-endian raw files, as rippers write them, through the CD audio
// device and the test sound server, with what the server played recorded from its monitor; and
// broken ones, which are refused with a message naming the file or play only what they hold.
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/emcideviceerror.h"
#include "tests/support/monitorrecorder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstring>

namespace {
constexpr qsizetype sectorBytes = 2352;
constexpr qsizetype frameBytes = 4;
// Around a stream's start the server rewinds the sink and its monitor loses a few milliseconds.
constexpr qsizetype monitorLossAtStart = 44100 * 30 / 1000;
// And a recording loses the first few milliseconds it hears, so the first sound heard is the
// disc's from at most this far in.
constexpr qsizetype lostLeadIn = 44100 / 20;

int trackOf(uint32_t position)
{
    return int(position & 0xff);
}
int millisOf(uint32_t position)
{
    return int(((position >> 8 & 0xff) * 60 + (position >> 16 & 0xff)) * 1000 +
               (position >> 24) * 1000 / 75);
}
bool silentAt(const QByteArray& pcm, qsizetype at)
{
    return !pcm[at] && !pcm[at + 1] && !pcm[at + 2] && !pcm[at + 3];
}
QByteArray withoutSilentFrames(const QByteArray& pcm)
{
    QByteArray out;
    for (qsizetype i = 0; i + frameBytes <= pcm.size(); i += frameBytes) {
        if (!silentAt(pcm, i))
            out.append(pcm.constData() + i, frameBytes);
    }
    return out;
}
QJsonObject manifest(const char* variable, const char* name)
{
    QFile file(QDir(qEnvironmentVariable(variable)).filePath(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}
QString ripped(const QString& name)
{
    return QDir(qEnvironmentVariable("BROLT_RIPPED_DISCS")).filePath(name);
}
QString bad(const QString& name)
{
    return QDir(qEnvironmentVariable("BROLT_BAD_DISCS")).filePath(name);
}
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
using Stretches = std::vector<std::pair<qsizetype, qsizetype>>;
// Stretches one after the other with only the disc's own silence between them (a pregap's) are
// one: play went on through it.
Stretches joinedAcrossSilence(const Stretches& stretches, const QByteArray& audio)
{
    Stretches joined;
    for (const auto& s : stretches) {
        if (!joined.empty() && joined.back().first >= 0 && s.first >= joined.back().second &&
            MonitorRecorder::isSilent(audio.mid(joined.back().second * frameBytes,
                                                (s.first - joined.back().second) * frameBytes)))
            joined.back().second = s.second;
        else
            joined.push_back(s);
    }
    return joined;
}
// How many frames of `heard`, from where it plays the disc's frame `discFrame` at or after
// `heardAt` (a byte), are the disc's frame for frame, silence included; `heardAt` moves past
// them.
qsizetype framesAsOnDisc(const QByteArray& heard, qsizetype& heardAt, const QByteArray& audio,
                         qsizetype discFrame)
{
    const QByteArray disc = audio.mid(discFrame * frameBytes);
    const qsizetype found = MonitorRecorder::findFrames(heard.mid(heardAt), disc.left(256));
    if (found < 0)
        return 0;
    const qsizetype at = heardAt + found;
    qsizetype same = 0;
    while (at + same + frameBytes <= heard.size() && same + frameBytes <= disc.size() &&
           std::memcmp(heard.constData() + at + same, disc.constData() + same, frameBytes) == 0)
        same += frameBytes;
    heardAt = at + same;
    return same / frameBytes;
}
int firstSong(const QJsonArray& tracks)
{
    for (const QJsonValue t : tracks) {
        if (t.toObject().value(QLatin1String("audio")).toBool())
            return t.toObject().value(QLatin1String("number")).toInt();
    }
    return 0;
}
bool waitForStop(CdAudioPlayer& player, int seconds)
{
    return QTest::qWaitFor([&] { return player.mode() != CdAudioPlayer::Mode::Playing; },
                           seconds * 1000);
}
} // namespace

class TestCueImages : public QObject
{
    Q_OBJECT

    // Read with the object, so that the rows are known to -datatags too (the suite spreads the
    // rows over several runs by it).
    QJsonObject m_discs = manifest("BROLT_RIPPED_DISCS", "ripped-discs.json");

    // With `flat`, only discs whose sound is their samples as stored (no pre-emphasis) and new
    // (not a sheet whose text alone is new). Discs read as the player's environment says (the
    // user's language, the code page named) are the end-to-end test's, which starts the player
    // with it.
    void discRows(bool flat = false)
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : m_discs.keys()) {
            const QJsonObject disc = m_discs.value(name).toObject();
            bool emphasis = false;
            for (const QJsonValue t : disc.value(QLatin1String("tracks")).toArray())
                emphasis = emphasis || t.toObject().value(QLatin1String("pre_emphasis")).toBool();
            if (disc.contains(QLatin1String("env")) ||
                (flat && (emphasis || disc.value(QLatin1String("text_only")).toBool())))
                continue;
            QTest::newRow(qPrintable(name)) << name;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_discs.size() >= 7, "BROLT_RIPPED_DISCS names no folder with the ripped discs");
        QVERIFY(!manifest("BROLT_BAD_DISCS", "bad-discs.json").isEmpty());
        QVERIFY(MonitorRecorder::waitForSettledSink());
    }

    void tableOfContents_data() { discRows(); }
    void tableOfContents()
    {
        QFETCH(QString, name);
        const QJsonObject disc = m_discs.value(name).toObject();
        CdAudioPlayer player;
        player.setDeviceName(ripped(disc.value(QLatin1String("cue")).toString()));
        player.Open();
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        const DiscToc toc = player.toc();
        const QJsonArray tracks = disc.value(QLatin1String("tracks")).toArray();
        QCOMPARE(player.trackCount(), int(tracks.size()));
        QCOMPARE(toc.leadOutLsn, disc.value(QLatin1String("leadout")).toInt());
        QCOMPARE(toc.title, disc.value(QLatin1String("title")).toString());
        QCOMPARE(toc.performer, disc.value(QLatin1String("performer")).toString());
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            const QJsonObject t = tracks.at(i).toObject();
            const DiscToc::Track& got = toc.tracks.at(size_t(i));
            QCOMPARE(got.number, t.value(QLatin1String("number")).toInt());
            QCOMPARE(got.startLsn, t.value(QLatin1String("start")).toInt());
            QCOMPARE(got.audio, t.value(QLatin1String("audio")).toBool());
            QCOMPARE(got.preEmphasis, t.value(QLatin1String("pre_emphasis")).toBool());
            QCOMPARE(got.title, t.value(QLatin1String("title")).toString());
            QCOMPARE(got.performer, t.value(QLatin1String("performer")).toString());
        }
        // The player starts at the first song, after a hidden first pregap or a data track.
        QCOMPARE(trackOf(player.Position()), firstSong(tracks));
    }

    // Played from the start (the first song) into track 2, NEXT to track 3, PREV back to track 2
    // and on to the end of the disc: every sample heard is the disc's, in order, from each
    // track's first, and the disc's silences (a pregap's) are heard for as long as they last.
    void playsBitIdenticalAcrossNextPreviousAndTrackEnds_data() { discRows(true); }
    void playsBitIdenticalAcrossNextPreviousAndTrackEnds()
    {
        QFETCH(QString, name);
        const QJsonObject disc = m_discs.value(name).toObject();
        const QByteArray audio = contents(ripped(disc.value(QLatin1String("audio")).toString()));
        QVERIFY(!audio.isEmpty());
        const QJsonArray tracks = disc.value(QLatin1String("tracks")).toArray();
        QCOMPARE(tracks.size(), 3);
        qsizetype start[4];
        for (int i = 0; i < 3; ++i)
            start[i + 1] = tracks.at(i).toObject().value(QLatin1String("start")).toInt() * 588;

        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        player.setDeviceName(ripped(disc.value(QLatin1String("cue")).toString()));
        player.Open();
        player.Play();
        QVERIFY(QTest::qWaitFor(
            [&] { return trackOf(player.Position()) == 2 && millisOf(player.Position()) >= 500; },
            10000));
        player.Next();
        QCOMPARE(trackOf(player.Position()), 3);
        QVERIFY(QTest::qWaitFor([&] { return millisOf(player.Position()) >= 400; }, 5000));
        player.Previous();
        QCOMPARE(trackOf(player.Position()), 2);
        QVERIFY(waitForStop(player, 20));
        QCOMPARE(player.Position(), player.Length());
        QTest::qWait(300);
        const QByteArray heard = recorder.stop();
        const Stretches stretches =
            joinedAcrossSilence(MonitorRecorder::heardStretches(heard, audio), audio);
        QVERIFY_HEARD(recorder, stretches.size() >= 3);
        for (const auto& s : stretches)
            QVERIFY2_HEARD(recorder, s.first >= 0,
                           "a stretch of sound that is not the disc's audio");
        qsizetype heardAt = 0;
        for (const auto& s : stretches)
            QVERIFY2_HEARD(recorder,
                           s.first + framesAsOnDisc(heard, heardAt, audio, s.first) >= s.second,
                           "not heard as the disc plays on, frame for frame with its silences");
        const auto near = [](qsizetype at, qsizetype expected) {
            return at >= expected && at <= expected + monitorLossAtStart;
        };
        // The first song from its first sample into track 2, then track 3 from its first sample.
        QVERIFY(firstSong(tracks) >= 1);
        const qsizetype first = start[firstSong(tracks)];
        QVERIFY_HEARD(recorder,
                      stretches[0].first >= first && stretches[0].first <= first + lostLeadIn);
        QVERIFY_HEARD(recorder,
                      stretches[0].second > start[2] + 44100 / 4 && stretches[0].second < start[3]);
        QVERIFY_HEARD(recorder, near(stretches[1].first, start[3]));
        QVERIFY_HEARD(recorder, stretches[1].second < start[3] + 44100);
        // Back to track 2's first sample, and everything from there to the end.
        QVERIFY_HEARD(recorder, near(stretches[2].first, start[2]));
        qsizetype heardBytes = 0;
        for (size_t i = 2; i < stretches.size(); ++i) {
            QVERIFY_HEARD(recorder, i == 2 || stretches[i].first >= stretches[i - 1].second);
            heardBytes += withoutSilentFrames(
                              audio.mid(stretches[i].first * frameBytes,
                                        (stretches[i].second - stretches[i].first) * frameBytes))
                              .size();
        }
        const QByteArray rest = withoutSilentFrames(audio.mid(stretches[2].first * frameBytes));
        QVERIFY_HEARD(recorder, heardBytes == rest.size());
    }

    // A file that holds no CD audio, or none at all, is refused at open, naming it and what it
    // holds.
    void refusedAtOpen_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("48 kHz") << "rate-48000.cue"
                                << QStringList{"rate-48000.flac", "48000 Hz", "not a CD's"};
        QTest::newRow("mono") << "mono.cue" << QStringList{"mono.wav", "1 channel", "not a CD's"};
        QTest::newRow("24-bit") << "bits-24.cue" << QStringList{"bits-24.flac", "24-bit"};
        QTest::newRow("missing") << "missing-flac.cue"
                                 << QStringList{"not-here.flac", "No such file"};
        QTest::newRow("text named .flac") << "text-flac.cue" << QStringList{"text.flac"};
        QTest::newRow("/etc/passwd as WAVE") << "passwd-flac.cue" << QStringList{"/etc/passwd"};
    }
    void refusedAtOpen()
    {
        QFETCH(QString, sheet);
        QFETCH(QStringList, words);
        CdAudioPlayer player;
        player.setDeviceName(bad(sheet));
        QString message;
        try {
            player.Open();
        } catch (const EMCIDeviceError& error) {
            message = error.message();
        }
        for (const QString& word : words)
            QVERIFY2(message.contains(word), qPrintable(message));
    }

    // A FLAC cut short or damaged plays what it holds up to there and stops: never noise.
    void brokenFlacPlaysOnlyItsAudio_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("cut in the middle") << "cut-flac.cue";
        QTest::newRow("damaged frame") << "damaged-flac.cue";
    }
    void brokenFlacPlaysOnlyItsAudio()
    {
        QFETCH(QString, sheet);
        const QByteArray audio = contents(bad(QStringLiteral("whole.raw")));
        QVERIFY(!audio.isEmpty());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        CdAudioPlayer player;
        player.setDeviceName(bad(sheet));
        player.Open();
        player.Play();
        QVERIFY(waitForStop(player, 20));
        QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
        QTest::qWait(300);
        // The test audio has a silent frame here and there: compare without any.
        const QByteArray heard = withoutSilentFrames(recorder.stop());
        const QByteArray held = withoutSilentFrames(audio);
        QVERIFY_HEARD(recorder, heard.size() > 44100 / 2 * frameBytes);
        const qsizetype from =
            MonitorRecorder::findFrames(held.left(lostLeadIn * frameBytes + 256), heard.left(256));
        QVERIFY2_HEARD(recorder, from >= 0,
                       "what was heard is not the file's audio from its start");
        QVERIFY2_HEARD(recorder, held.mid(from, heard.size()) == heard,
                       "what was heard is not the file's audio");
        QVERIFY_HEARD(recorder, from + heard.size() < held.size() - sectorBytes);
    }
};

QTEST_GUILESS_MAIN(TestCueImages)
#include "test_cueimages.moc"
