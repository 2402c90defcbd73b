// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/cd_audio/cdaudioplayer.h"
#include "player/unit1.h"
#include "tests/mpris/buswatcher.h"
#include "tests/support/discimages.h"
#include "tests/support/monitorrecorder.h"
#include "tests/support/toolrun.h"
#include "tests/support/watchedapplication.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <cmath>

// The player's volume as the desktop sets it (playerctl, as KDE's applet and the media keys
// do) and as the mixer sets it (pactl), heard at the sound server: the volume of the player's
// own stream, on the mixer's scale, the disc untouched at 100 %.

using Mode = CdAudioPlayer::Mode;

namespace {

const QString busName = QStringLiteral("org.mpris.MediaPlayer2.brolt_player");
const QString disc = QStringLiteral("eight-seconds");
constexpr qsizetype bytesPerSecond =
    MonitorRecorder::bytesPerFrame * MonitorRecorder::framesPerSecond;
constexpr qsizetype block = bytesPerSecond / 10; // what is looked for in the disc

ToolRun playerctl(const QStringList& args)
{
    return ToolRun::of(QStringLiteral("playerctl"), QStringList{"-p", "brolt_player"} + args);
}

bool nameOnBus(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

const qint16* samples(const QByteArray& pcm)
{
    return reinterpret_cast<const qint16*>(pcm.constData());
}

// Where in the disc's audio `heard` is that audio times `gain`, each sample within `tolerance`
// of it (the server's rounding); a whole frame's offset in bytes, or -1.
qsizetype findInDisc(const QByteArray& discAudio, const QByteArray& heard, double gain,
                     int tolerance)
{
    const qsizetype count = heard.size() / 2;
    const qint16* h = samples(heard);
    const qint16* d = samples(discAudio);
    for (qsizetype at = 0; at + count <= discAudio.size() / 2; at += 2) {
        qsizetype i = 0;
        while (i < count && std::abs(d[at + i] * gain - h[i]) <= tolerance)
            ++i;
        if (i == count)
            return at * 2;
    }
    return -1;
}

double rms(const QByteArray& pcm)
{
    double sum = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        sum += double(samples(pcm)[i]) * samples(pcm)[i];
    return std::sqrt(sum / double(pcm.size() / 2));
}

// The one playback stream on the server: the player's.
QString playersStream()
{
    const QStringList lines =
        ToolRun::of(QStringLiteral("pactl"), {"list", "short", "sink-inputs"}).out.split('\n');
    return lines.size() == 1 ? lines.first().section('\t', 0, 0) : QString();
}

// The player's stream's volume as the server shows it, "50%" (of its first channel).
QString serverVolume()
{
    const QString out = ToolRun::of(QStringLiteral("pactl"), {"list", "sink-inputs"}).out;
    static const QRegularExpression percent(QStringLiteral("\\n\\s*Volume:[^\\n]*?(\\d+%)"));
    return percent.match(out).captured(1);
}

} // namespace

class TestMprisVolume : public QObject
{
    Q_OBJECT

    WatchedApplication* app() { return static_cast<WatchedApplication*>(qApp); }
    CdAudioPlayer* device() { return Form1->MediaPlayer1; }

    void openPlayer()
    {
        qputenv("BROLT_CD_DEVICE", DiscImages::path(disc + ".cue").toLocal8Bit());
        app()->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QTRY_VERIFY(nameOnBus(busName));
    }

    // What was heard in the last tenth of a second, a second after now, is the disc at `gain`:
    // bit for bit at 1, else within the server's rounding and at its level.
    void hearDiscAt(MonitorRecorder& recorder, double gain)
    {
        QTest::qWait(1200);
        // A sink that an earlier test left at a long latency plays the stream later: the block
        // is taken once the sound has been heard for a while.
        QTRY_VERIFY_WITH_TIMEOUT(rms(recorder.recordedSoFar().right(block)) > 0, 10000);
        QTest::qWait(300);
        const QByteArray heard = recorder.recordedSoFar().right(block);
        QCOMPARE(heard.size(), block);
        const QByteArray audio = DiscImages::trackAudio(disc, 1) + DiscImages::trackAudio(disc, 2);
        const qsizetype at = findInDisc(audio, heard, gain, gain == 1.0 ? 0 : 1);
        QVERIFY_HEARD(recorder, at >= 0);
        const double db = 20 * std::log10(rms(heard) / rms(audio.mid(at, block)));
        QVERIFY2(std::abs(db - 20 * std::log10(gain)) < 0.05, qPrintable(QString::number(db)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!DiscImages::directory().isEmpty(), "BROLT_DISCS names the generated images");
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs inside dbus-run-session");
        QVERIFY(MonitorRecorder::waitForSettledSink());
    }

    void cleanup()
    {
        // The sound server may remember the stream's volume for the player (PulseAudio's stream
        // restore, WirePlumber): what a failed case left is set back, for the tests after it.
        if (Form1 && device()->isOpen() && device()->volume() != 1.0) {
            device()->setVolume(1.0);
            if (device()->mode() != Mode::Playing)
                device()->Play();
            QTRY_VERIFY(!playersStream().isEmpty());
            QTRY_COMPARE(serverVolume(), QStringLiteral("100%"));
        }
        app()->cleanup();
        QTRY_VERIFY(!nameOnBus(busName));
        QCOMPARE(app()->escapedErrors(), 0);
    }

    // Set from the desktop before the stream exists, while it plays, and kept for the stream of
    // the next PLAY: 50 % is the disc 18.06 dB down (the server's scale is cubic), 100 % the
    // disc itself; each change is announced once.
    void setFromTheDesktop_data()
    {
        QTest::addColumn<QString>("when"); // "stopped", "playing" or "played before"
        QTest::addColumn<double>("volume");
        QTest::newRow("50 %, stopped") << "stopped" << 0.5;
        QTest::newRow("50 %, playing") << "playing" << 0.5;
        QTest::newRow("50 %, kept for the next run") << "played before" << 0.5;
        QTest::newRow("25 %, playing") << "playing" << 0.25;
    }

    void setFromTheDesktop()
    {
        QFETCH(QString, when);
        QFETCH(double, volume);
        openPlayer();
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        const QString level = QString::number(volume);

        if (when == QLatin1String("playing")) {
            QCOMPARE(playerctl({"play"}).exitCode, 0);
            hearDiscAt(recorder, 1.0); // untouched, as nothing set it
        }
        QCOMPARE(playerctl({"volume", level}).exitCode, 0);
        QTRY_COMPARE(watcher.volumes, QList<double>{volume});
        QCOMPARE(playerctl({"volume"}).out.toDouble(), volume);
        if (when == QLatin1String("played before")) {
            QCOMPARE(playerctl({"play"}).exitCode, 0);
            QTest::qWait(1000);
            QCOMPARE(playerctl({"stop"}).exitCode, 0);
        }
        if (when != QLatin1String("playing"))
            QCOMPARE(playerctl({"play"}).exitCode, 0);
        QCOMPARE(device()->mode(), Mode::Playing);
        hearDiscAt(recorder, std::pow(volume, 3));

        // Back to 100 %: the disc bit for bit.
        QCOMPARE(playerctl({"volume", "1"}).exitCode, 0);
        QTRY_COMPARE(watcher.volumes, (QList<double>{volume, 1.0}));
        hearDiscAt(recorder, 1.0);
    }

    // The stream's slider moved in the mixer is told to the desktop, and heard.
    void setInTheMixer()
    {
        openPlayer();
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QString stream;
        QTRY_VERIFY(!(stream = playersStream()).isEmpty());

        QCOMPARE(
            ToolRun::of(QStringLiteral("pactl"), {"set-sink-input-volume", stream, "50%"}).exitCode,
            0);
        QTRY_COMPARE(watcher.volumes, QList<double>{0.5});
        QCOMPARE(playerctl({"volume"}).out.toDouble(), 0.5);
        hearDiscAt(recorder, 0.125);

        QCOMPARE(ToolRun::of(QStringLiteral("pactl"), {"set-sink-input-volume", stream, "100%"})
                     .exitCode,
                 0);
        QTRY_COMPARE(watcher.volumes, (QList<double>{0.5, 1.0}));
        hearDiscAt(recorder, 1.0);
    }

    // The volume the server remembers for the player's stream is what a new run of the player
    // meets: told to the desktop and heard, the player setting none of its own. PulseAudio does
    // it with its stream restore (loaded here), PipeWire with WirePlumber.
    void serversOwnVolumeIsTold()
    {
        const QString module =
            ToolRun::of(QStringLiteral("pactl"), {"load-module", "module-stream-restore"}).out;
        const auto unload = qScopeGuard([&] {
            if (!module.isEmpty())
                ToolRun::of(QStringLiteral("pactl"), {"unload-module", module});
        });
        openPlayer();
        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QString stream;
        QTRY_VERIFY(!(stream = playersStream()).isEmpty());
        QCOMPARE(
            ToolRun::of(QStringLiteral("pactl"), {"set-sink-input-volume", stream, "50%"}).exitCode,
            0);
        QTRY_COMPARE(device()->volume(), 0.5);
        QCOMPARE(playerctl({"stop"}).exitCode, 0);
        app()->cleanup();
        QTRY_VERIFY(!nameOnBus(busName));

        openPlayer();
        QCOMPARE(device()->volume(), 1.0); // nothing known before the server says
        BusWatcher watcher;
        QVERIFY(watcher.isListening());
        MonitorRecorder recorder;
        QVERIFY(recorder.start());
        QCOMPARE(playerctl({"play"}).exitCode, 0);
        QTRY_COMPARE(watcher.volumes, QList<double>{0.5});
        QCOMPARE(playerctl({"volume"}).out.toDouble(), 0.5);
        hearDiscAt(recorder, 0.125);
    }
};

int main(int argc, char** argv)
{
    return runUnderWatchedApplication<TestMprisVolume>(argc, argv);
}

#include "test_mprisvolume.moc"
