// SPDX-License-Identifier: GPL-3.0-or-later
// Tracks mastered with pre-emphasis, played from a generated disc image through the test sound
// server and recorded from its monitor: marked tracks come out at the de-emphasis curve, plain
// ones bit for bit, and a tone running on across a change between the two does not click.
#include "player/cd_audio/cdaudioplayer.h"
#include "tests/support/discimages.h"
#include "tests/support/monitorrecorder.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <complex>
#include <numbers>

namespace {
constexpr int frameBytes = 4;
constexpr qsizetype framesPerSecond = 44100;
const QString discName = QStringLiteral("pre-emphasis");

double analogueDb(double hz)
{
    const double w = 2 * std::numbers::pi * hz;
    return 10 * std::log10((1 + std::pow(w * 15e-6, 2)) / (1 + std::pow(w * 50e-6, 2)));
}

int16_t sampleAt(const QByteArray& pcm, qsizetype frame, int channel)
{
    const qsizetype at = frame * frameBytes + channel * 2;
    return int16_t(uint16_t(uchar(pcm.at(at)) | uchar(pcm.at(at + 1)) << 8));
}
qsizetype framesIn(const QByteArray& pcm)
{
    return pcm.size() / frameBytes;
}

// The amplitude of the component at `hz` in the left channel over [from, to) frames.
double amplitudeAt(const QByteArray& pcm, double hz, qsizetype from, qsizetype to)
{
    std::complex<double> sum;
    for (qsizetype i = from; i < to; ++i)
        sum += double(sampleAt(pcm, i, 0)) *
               std::polar(1.0, -2 * std::numbers::pi * hz * double(i) / framesPerSecond);
    return 2 * std::abs(sum) / double(to - from);
}

int largestStep(const QByteArray& pcm, qsizetype from, qsizetype to)
{
    int largest = 0;
    for (qsizetype i = from + 1; i < to; ++i) {
        for (int c = 0; c < 2; ++c)
            largest = std::max(largest, std::abs(sampleAt(pcm, i, c) - sampleAt(pcm, i - 1, c)));
    }
    return largest;
}

bool silentAt(const QByteArray& pcm, qsizetype frame)
{
    return sampleAt(pcm, frame, 0) == 0 && sampleAt(pcm, frame, 1) == 0;
}

// These tones never fall silent for a moment: the first frame of a silent stretch amid what was
// heard, or -1. PipeWire plays a graph cycle that it ran late as silence (docs/desktops.md).
qsizetype firstSilence(const QByteArray& heard)
{
    qsizetype silent = 0;
    for (qsizetype i = 0; i < framesIn(heard); ++i) {
        silent = silentAt(heard, i) ? silent + 1 : 0;
        if (silent >= 64)
            return i + 1 - silent;
    }
    return -1;
}

// What was heard, without the silence before the sound started and after it ended; and, if it
// fell silent on the way, when, and the late cycle PipeWire counted then (empty if none).
struct Heard
{
    QByteArray sound;
    QString silence;
    QString lateCycle;
};

Heard heardIn(const QByteArray& recording, const MonitorRecorder& recorder)
{
    qsizetype first = 0;
    qsizetype end = framesIn(recording);
    while (first < end && silentAt(recording, first))
        ++first;
    while (end > first && silentAt(recording, end - 1))
        --end;
    Heard heard{recording.mid(first * frameBytes, (end - first) * frameBytes), {}, {}};
    const qsizetype gap = firstSilence(heard.sound);
    if (gap >= 0) {
        QString note;
        heard.lateCycle = recorder.lateCycleAt((first + gap) * frameBytes, &note);
        heard.silence = QStringLiteral("what was heard falls silent %1 s into it; %2")
                            .arg(double(gap) / framesPerSecond, 0, 'f', 3)
                            .arg(note);
    }
    return heard;
}

// A silence amid what was heard skips where PipeWire counted a late cycle then, and fails
// otherwise.
#define QVERIFY_UNBROKEN(heard)                                                                    \
    do {                                                                                           \
        if (!(heard).silence.isEmpty() && !(heard).lateCycle.isEmpty())                            \
            QSKIP(qPrintable(QStringLiteral("PipeWire ran a late cycle: ") + (heard).silence));    \
        QVERIFY2((heard).silence.isEmpty(), qPrintable((heard).silence));                          \
    } while (false)

QJsonObject track(int number)
{
    return DiscImages::disc(discName)
        .value(QStringLiteral("tracks"))
        .toArray()[number - 1]
        .toObject();
}

void openDisc(CdAudioPlayer& player, const QString& file)
{
    player.setDeviceName(DiscImages::path(file));
    player.Open();
    QCOMPARE(player.mode(), CdAudioPlayer::Mode::Stopped);
}

// Plays from `framesIntoTrack` into `track` until the position is `untilMs` into `lastTrack`,
// and returns what was heard.
Heard play(int track, int64_t framesIntoTrack, int lastTrack, double untilMs)
{
    MonitorRecorder recorder;
    if (!recorder.start())
        return Heard{};
    CdAudioPlayer player;
    player.setDeviceName(DiscImages::path(discName + QStringLiteral(".cue")));
    player.Open();
    player.Seek(track, framesIntoTrack);
    if (player.mode() != CdAudioPlayer::Mode::Playing)
        player.Play();
    const bool reached = QTest::qWaitFor(
        [&] {
            const uint32_t at = player.Position();
            const double ms =
                ((at >> 8 & 0xff) * 60 + (at >> 16 & 0xff)) * 1000.0 + (at >> 24) * 1000.0 / 75;
            return int(at & 0xff) == lastTrack && ms >= untilMs;
        },
        10000);
    player.Stop();
    const QByteArray recording = recorder.stop();
    return reached ? heardIn(recording, recorder) : Heard{};
}
} // namespace

class TestDeEmphasisPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!DiscImages::disc(discName).isEmpty(), "no generated pre-emphasis disc");
        QVERIFY(MonitorRecorder::waitForSettledSink());
    }

    // The marks as the cue sheet (FLAGS PRE) and the cdrdao table (PRE_EMPHASIS) give them.
    void marksReachTheTable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("cue sheet") << discName + QStringLiteral(".cue");
        QTest::newRow("cdrdao table") << discName + QStringLiteral(".toc");
    }
    void marksReachTheTable()
    {
        QFETCH(QString, file);
        CdAudioPlayer player;
        openDisc(player, file);
        const QJsonArray tracks =
            DiscImages::disc(discName).value(QStringLiteral("tracks")).toArray();
        QCOMPARE(player.toc().tracks.size(), size_t(tracks.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i)
            QCOMPARE(player.toc().tracks[size_t(i)].preEmphasis,
                     tracks[i].toObject().value(QStringLiteral("pre_emphasis")).toBool());
    }

    void tonesComeOutAtTheCurve_data()
    {
        QTest::addColumn<int>("track");
        for (int number = 1; number <= 4; ++number) {
            const QJsonObject t = track(number);
            QTest::addRow("%d Hz, %s", t.value(QStringLiteral("tone_hz"))[0].toInt(),
                          t.value(QStringLiteral("pre_emphasis")).toBool() ? "marked" : "plain")
                << number;
        }
    }
    void tonesComeOutAtTheCurve()
    {
        QFETCH(int, track);
        const QJsonObject t = ::track(track);
        const double hz = t.value(QStringLiteral("tone_hz"))[0].toDouble();
        const bool marked = t.value(QStringLiteral("pre_emphasis")).toBool();
        const Heard played = play(track, 0, track, 1000);
        const QByteArray& heard = played.sound;
        QVERIFY2(framesIn(heard) > framesPerSecond / 2, "too little was heard");
        QVERIFY_UNBROKEN(played);
        const QByteArray stored = DiscImages::trackAudio(discName, track);
        // Past the monitor's first moments and before the stop.
        const qsizetype from = framesPerSecond / 10;
        const qsizetype to = framesIn(heard) - framesPerSecond / 10;
        const double db =
            20 * std::log10(amplitudeAt(heard, hz, from, to) / amplitudeAt(stored, hz, from, to));
        const double expected = marked ? analogueDb(hz) : 0.0;
        QVERIFY2(std::abs(db - expected) <= 0.5,
                 qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(db).arg(expected)));
        if (!marked) {
            // Untouched: the stored audio, sample for sample.
            const qsizetype at = MonitorRecorder::findFrames(stored, heard.left(1024));
            QVERIFY2(at >= 0, "not the track's audio");
            QCOMPARE(heard, stored.mid(at, heard.size()));
        }
    }

    // One tone over noise runs on across tracks 5 (plain), 6 (marked) and 7 (plain). Played
    // through both changes, the plain parts are bit for bit the disc's right up to the change and
    // from it, the marked one is at the curve, and no sample steps further than the tone itself
    // does from one sample to the next.
    void changesBetweenMarkedAndPlainDoNotClick()
    {
        QCOMPARE(track(6).value(QStringLiteral("pre_emphasis")).toBool(), true);
        const QByteArray disc = DiscImages::trackAudio(discName, 5) +
                                DiscImages::trackAudio(discName, 6) +
                                DiscImages::trackAudio(discName, 7);
        const qsizetype trackFrames = track(6).value(QStringLiteral("length")).toInt() * 588;
        const Heard played = play(5, framesPerSecond, 7, 800);
        const QByteArray& heard = played.sound;
        QVERIFY2(!heard.isEmpty(), "did not get to track 7");
        QVERIFY_UNBROKEN(played);
        const qsizetype at = MonitorRecorder::findFrames(disc, heard.left(1024));
        QVERIFY2(at >= 0, "the plain track's audio was not heard as stored");
        const qsizetype first = at / frameBytes; // the disc frame heard first
        const qsizetype end = first + framesIn(heard);
        QVERIFY(first < trackFrames && end > 2 * trackFrames + framesPerSecond / 2);

        const qsizetype toMarked = (trackFrames - first) * frameBytes;
        const qsizetype toPlain = (2 * trackFrames - first) * frameBytes;
        QCOMPARE(heard.left(toMarked), disc.mid(at, toMarked));
        QCOMPARE(heard.mid(toPlain), disc.mid(at + toPlain, heard.size() - toPlain));

        const QByteArray marked = heard.mid(toMarked, toPlain - toMarked);
        const QByteArray stored = disc.mid(trackFrames * frameBytes, trackFrames * frameBytes);
        const qsizetype margin = framesPerSecond / 10; // clear of the fades at the changes
        const double db = 20 * std::log10(amplitudeAt(marked, 3000, margin, trackFrames - margin) /
                                          amplitudeAt(stored, 3000, margin, trackFrames - margin));
        QVERIFY2(std::abs(db - analogueDb(3000)) <= 0.5, qPrintable(QString::number(db)));

        // Clear of the stream's start and the cut at the stop; within 2 % of the signal's own.
        const qsizetype edge = 64;
        const int own = largestStep(disc, first + edge, end - edge);
        const int step = largestStep(heard, edge, framesIn(heard) - edge);
        QVERIFY2(step <= own + own / 50,
                 qPrintable(QStringLiteral("step %1, the signal's own %2").arg(step).arg(own)));
    }
};

QTEST_GUILESS_MAIN(TestDeEmphasisPlayback)
#include "test_deemphasisplayback.moc"
