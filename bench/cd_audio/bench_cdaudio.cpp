// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the CD audio device, printed, not asserted. Run inside scripts/with-test-session:
//   CPU time per second of audio beside paplay streaming the same PCM, wakeups per second while
//   stopped and while playing, time from Play to the first sample the server plays, from
//   Pause to silence, the readout's error against the position heard, at the readout's ticks, and
//   the buffer the sound server granted the output's stream.
#include "player/cd_audio/cdaudioplayer.h"
#include "player/cd_audio/common/cdaudioformat.h"
#include "player/cd_audio/output/audioringbuffer.h"
#include "player/cd_audio/output/pulseoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
constexpr int seconds = 8;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long contextSwitches()
{
    long total = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

// The event loop with nothing to do for `ms` (QTest::qWait would wake every few milliseconds).
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// What the readout timer does: one Position a second.
void idleWithReadout(CdAudioPlayer& player, int ms)
{
    QTimer readout;
    QObject::connect(&readout, &QTimer::timeout, [&] { player.Position(); });
    readout.start(1000);
    idle(ms);
}

double paplayCpu(const QString& raw)
{
    const QByteArray path = raw.toLocal8Bit();
    const char* argv[] = {"paplay",       "--raw",          "--format=s16le", "--rate=44100",
                          "--channels=2", path.constData(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "paplay", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The monitor, read as it comes: when the first sound came, and when sound last stopped.
class Listener
{
public:
    Listener()
    {
        m_parec.start(QStringLiteral("parec"),
                      {"-d", qEnvironmentVariable("BROLT_TEST_SINK", "brolt_test") + ".monitor",
                       "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                       "--latency-msec=5"});
        m_parec.waitForStarted();
        QTest::qWait(300);
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, [this] {
            const QByteArray data = m_parec.readAllStandardOutput();
            const bool sound = data.count('\0') != data.size();
            if (sound && !m_soundAt.isValid())
                m_soundAt.start();
            if (sound)
                m_lastSound.start();
            if (sound && m_firstSoundByte < 0)
                m_firstSoundByte = m_bytes + firstNonZero(data);
            m_bytes += data.size();
            // The earliest arrival bounds the monitor's own delay: when byte 0 was played.
            const double start =
                m_clock.nsecsElapsed() / 1e9 - double(m_bytes) / CdAudioFormat::bytesPerSecond;
            if (m_startSeconds > start)
                m_startSeconds = start;
        });
        m_clock.start();
    }
    static qint64 firstNonZero(const QByteArray& data)
    {
        for (qsizetype i = 0; i < data.size(); ++i)
            if (data[i] != '\0')
                return i & ~qsizetype(3);
        return 0;
    }
    // Seconds of sound heard by now since the first sound, or -1 before it.
    double heardSeconds()
    {
        m_parec.waitForReadyRead(0);
        QCoreApplication::processEvents();
        if (m_firstSoundByte < 0)
            return -1;
        return m_clock.nsecsElapsed() / 1e9 - m_startSeconds -
               double(m_firstSoundByte) / CdAudioFormat::bytesPerSecond;
    }
    QElapsedTimer m_clock;
    qint64 m_bytes = 0;
    qint64 m_firstSoundByte = -1;
    double m_startSeconds = 1e300;
    ~Listener()
    {
        m_parec.terminate();
        m_parec.waitForFinished();
    }
    QElapsedTimer m_soundAt;
    QElapsedTimer m_lastSound;

private:
    QProcess m_parec;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString raw = dir.filePath(QStringLiteral("disc.bin"));
    {
        QFile data(raw);
        data.open(QIODevice::WriteOnly);
        std::mt19937 noise(7);
        QByteArray bytes(qsizetype(seconds + 2) * CdAudioFormat::sectorsPerSecond *
                             CdAudioFormat::bytesPerSector,
                         Qt::Uninitialized);
        for (char& b : bytes)
            b = char(noise() >> 8);
        data.write(bytes);
        QFile cue(dir.filePath(QStringLiteral("disc.cue")));
        cue.open(QIODevice::WriteOnly);
        cue.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }

    CdAudioPlayer player;
    player.setDeviceName(dir.filePath(QStringLiteral("disc.cue")));
    player.Open();

    // Stopped: only the readout's ticks.
    idle(500);
    long switches = contextSwitches();
    idleWithReadout(player, 5000);
    std::printf("wakeups stopped:  %.2f /s\n", (contextSwitches() - switches) / 5.0);

    // Playing.
    double cpu = cpuSeconds();
    switches = contextSwitches();
    QElapsedTimer played;
    played.start();
    player.Play();
    idleWithReadout(player, seconds * 1000);
    const double ours = (cpuSeconds() - cpu) / (played.elapsed() / 1000.0);
    std::printf("wakeups playing:  %.2f /s\n",
                (contextSwitches() - switches) / (played.elapsed() / 1000.0));
    player.Stop();
    player.Rewind();

    QFile::resize(raw, qint64(seconds) * CdAudioFormat::bytesPerSecond);
    const double theirs = paplayCpu(raw) / seconds;
    std::printf("cpu per second of audio: ours %.2f ms, paplay %.2f ms (ratio %.2f)\n", ours * 1000,
                theirs * 1000, theirs > 0 ? ours / theirs : 0.0);

    // Play to first sample, Pause to silence (the monitor adds its own few ms).
    double startTotal = 0, pauseTotal = 0;
    constexpr int rounds = 5;
    for (int i = 0; i < rounds; ++i) {
        Listener listener;
        QElapsedTimer clicked;
        clicked.start();
        player.Play();
        if (!QTest::qWaitFor([&] { return listener.m_soundAt.isValid(); }, 5000))
            std::printf("no sound heard\n");
        const double start = clicked.elapsed() - listener.m_soundAt.elapsed();
        QTest::qWait(700);
        clicked.start();
        player.Pause();
        QTest::qWait(600);
        const double pause = clicked.elapsed() - listener.m_lastSound.elapsed();
        std::printf("round %d: play to first sample %.0f ms, pause to silence %.0f ms\n", i + 1,
                    start, pause);
        startTotal += start;
        pauseTotal += pause;
        player.Stop();
        player.Rewind();
    }
    std::printf("average: play to first sample %.0f ms, pause to silence %.0f ms\n",
                startTotal / rounds, pauseTotal / rounds);

    // The readout against what is heard, at the readout's once-a-second ticks from Play on.
    {
        Listener listener;
        player.Play();
        QElapsedTimer sinceClick;
        sinceClick.start();
        double total = 0, worst = 0;
        int ticks = 0;
        QTimer readout;
        QEventLoop loop;
        QObject::connect(&readout, &QTimer::timeout, [&] {
            const uint32_t position = player.Position();
            const double heard = listener.heardSeconds();
            if (heard < 0)
                return;
            const double shown = ((position >> 8) & 0xFF) * 60 + ((position >> 16) & 0xFF) +
                                 (position >> 24) / double(CdAudioFormat::sectorsPerSecond);
            const double error = std::abs(shown - heard) * 1000;
            std::printf("tick %d: readout %.3f s, heard %.3f s\n", ticks + 1, shown, heard);
            total += error;
            worst = std::max(worst, error);
            if (++ticks == seconds - 2) // the shortened disc lasts `seconds`
                loop.quit();
        });
        readout.start(1000);
        loop.exec();
        std::printf("readout error: %.1f %.1f\n", total / ticks, worst);
        player.Stop();
    }
    player.Close();

    // What the server made of the output's buffer request, on a stream of its own: it starts
    // short and grows once its first second has been handed over.
    {
        const size_t silence = 3 * CdAudioFormat::bytesPerSecond;
        AudioRingBuffer ring(silence, silence);
        PulseOutput output(ring, {});
        const uint64_t generation = ring.reset();
        ring.push(generation, std::vector<char>(silence).data(), silence);
        output.startRun(generation);
        std::optional<pa_buffer_attr> granted;
        if (!QTest::qWaitFor(
                [&] {
                    granted = output.grantedBuffer();
                    return granted && granted->tlength >= CdAudioFormat::bytesPerSecond;
                },
                5000))
            granted.reset();
        const auto ms = [](uint32_t bytes) {
            return double(bytes) * 1000 / CdAudioFormat::bytesPerSecond;
        };
        if (granted)
            std::printf("buffer granted: %.0f %.0f %.0f %.0f\n", ms(granted->tlength),
                        ms(granted->minreq), ms(granted->prebuf), ms(granted->maxlength));
        else
            std::printf("buffer granted: none\n");
        output.stopRun();
    }
    return 0;
}
