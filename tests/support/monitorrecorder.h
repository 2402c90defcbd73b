// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryFile>
#include <utility>
#include <vector>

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

    // The graph cycle PipeWire ran late at the time the recording's `byte` was played, as
    // tests/support/latecycles.py tells it, or empty when none was counted then (and always on
    // PulseAudio). `note` says what was looked at.
    QString lateCycleAt(qsizetype byte, QString* note = nullptr) const;
    // The same for any place where the recording turns from sound to silence or back: for a
    // check that failed without saying where the recording departs.
    QString lateCycleAtABreak(QString* note = nullptr) const;

    // Where `needle` first appears in `haystack`, aligned to whole frames; -1 if nowhere.
    static qsizetype findFrames(const QByteArray& haystack, const QByteArray& needle);
    static bool isSilent(const QByteArray& pcm);
    // The stretches of sound in a recording, each as the frames of `audio` it played,
    // [first, end); a stretch that is not `audio` sample for sample is {-1, -1}. Sound that runs
    // on from one place of `audio` to another with no silence between (a track cut short where
    // another starts at once) is a stretch for each place.
    static std::vector<std::pair<qsizetype, qsizetype>> heardStretches(const QByteArray& raw,
                                                                       const QByteArray& audio);
    // A fresh null sink starts out far ahead of real time: waits until its latency has come down
    // (at most 15 s); false if it never did.
    static bool waitForSettledSink();

private:
    QTemporaryFile m_file;
    QProcess m_parec;
};

// On a busy machine PipeWire now and then runs a graph cycle before the last one has finished, and
// its sink plays that cycle as silence, for every stream alike (see docs/desktops.md). A check of
// what a MonitorRecorder recorded that fails skips only when PipeWire counted such a cycle where
// the recording breaks, and says which; otherwise it fails, on either server.
#define QVERIFY2_HEARD(recorder, condition, message)                                               \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            QString note_;                                                                         \
            const QString late_ = (recorder).lateCycleAtABreak(&note_);                            \
            if (!late_.isEmpty())                                                                  \
                QSKIP(qPrintable(QStringLiteral("the recording breaks where PipeWire ran ") +      \
                                 late_));                                                          \
            QVERIFY2(condition, qPrintable(QStringLiteral(message) + QStringLiteral(" (") +        \
                                           note_ + QStringLiteral(")")));                          \
        }                                                                                          \
    } while (false)
#define QVERIFY_HEARD(recorder, condition) QVERIFY2_HEARD(recorder, condition, #condition)
// QTRY_VERIFY_WITH_TIMEOUT for what a MonitorRecorder is recording.
#define QTRY_VERIFY_HEARD(recorder, condition, timeout)                                            \
    do {                                                                                           \
        if (!QTest::qWaitFor([&] { return bool(condition); }, timeout))                            \
            QVERIFY_HEARD(recorder, condition);                                                    \
    } while (false)
