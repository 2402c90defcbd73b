// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryFile>

// Records what the test sound server played, from its sink's monitor: 44100 Hz, 16-bit, stereo.
class MonitorRecorder
{
public:
    static constexpr int bytesPerFrame = 4;
    static constexpr int framesPerSecond = 44100;

    MonitorRecorder();
    ~MonitorRecorder();

    bool start();
    QByteArray stop();
    QByteArray recordedSoFar();

    // Graph cycles the sound server itself logged as run late since start() (PipeWire, through
    // scripts/with-test-session; 0 on PulseAudio): the sink plays each one as silence, so the
    // recording misses it whatever the player did.
    int cyclesMissedByServer() const;

    // Where `needle` first appears in `haystack`, aligned to whole frames; -1 if nowhere.
    static qsizetype findFrames(const QByteArray& haystack, const QByteArray& needle);
    static bool isSilent(const QByteArray& pcm);
    // A fresh null sink starts out far ahead of real time: waits until its latency has come down
    // (at most 15 s); false if it never did.
    static bool waitForSettledSink();

private:
    QTemporaryFile m_file;
    QProcess m_parec;
    int m_missedAtStart = 0;
};

// On a busy machine PipeWire now and then runs a graph cycle before the last one has finished, and
// its sink plays that cycle as silence, for every stream alike (see docs/desktops.md). A check
// of what a MonitorRecorder recorded that fails is a failure unless the server logged such a cycle
// meanwhile.
#define QVERIFY_HEARD(recorder, condition)                                                         \
    do {                                                                                           \
        if (!(condition) && (recorder).cyclesMissedByServer() > 0)                                 \
            QSKIP("PipeWire's log says its graph missed a cycle while this was recorded");         \
        QVERIFY(condition);                                                                        \
    } while (false)
