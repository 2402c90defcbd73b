// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/monitorrecorder.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>

namespace {
// Counts over the whole log, so a single result means little by itself; callers compare two
// counts. Without a session or a readable log it is 0.
int serverMissedCycles()
{
    QFile log(qEnvironmentVariable("BROLT_TEST_SESSION") + QStringLiteral("/pipewire.log"));
    if (qEnvironmentVariableIsEmpty("BROLT_TEST_SESSION") || !log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("graph not finished"));
}
} // namespace

MonitorRecorder::MonitorRecorder() = default;

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

bool MonitorRecorder::start()
{
    if (!m_file.open())
        return false;
    // Taken before parec starts, so cycles logged while the stream connects count as missed too.
    m_missedAtStart = serverMissedCycles();
    const QString sink = qEnvironmentVariable("BROLT_TEST_SINK", QStringLiteral("brolt_test"));
    m_parec.setStandardOutputFile(m_file.fileName());
    m_parec.start(QStringLiteral("parec"), {"-d", sink + ".monitor", "--raw", "--format=s16le",
                                            "--rate=44100", "--channels=2", "--latency-msec=10"});
    if (!m_parec.waitForStarted())
        return false;
    QThread::msleep(150); // the recorder's stream is connected before the test plays
    return true;
}

// Once parec has ended, a further call, such as the destructor's, only reads the file again.
QByteArray MonitorRecorder::stop()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.terminate();
        m_parec.waitForFinished(3000);
    }
    return recordedSoFar();
}

QByteArray MonitorRecorder::recordedSoFar()
{
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // parec may still be writing, so a partial last frame is cut off: 4099 bytes become 4096.
    data.truncate(data.size() / bytesPerFrame * bytesPerFrame);
    return data;
}

int MonitorRecorder::cyclesMissedByServer() const
{
    return serverMissedCycles() - m_missedAtStart;
}

qsizetype MonitorRecorder::findFrames(const QByteArray& haystack, const QByteArray& needle)
{
    if (needle.isEmpty())
        return -1;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0 || at % bytesPerFrame == 0)
            return at;
        // A match inside a frame is skipped by one byte, not by the needle's length, so an
        // overlapping aligned match is still found: after a hit at 6 (6 % 4 = 2) the search
        // resumes at 7.
        from = at + 1;
    }
}

// Empty data counts as silent, so a caller that needs proof of recording must check the size
// itself.
bool MonitorRecorder::isSilent(const QByteArray& pcm)
{
    return std::all_of(pcm.begin(), pcm.end(), [](char byte) { return byte == 0; });
}

bool MonitorRecorder::waitForSettledSink()
{
    return QTest::qWaitFor(
        [] {
            QProcess pactl;
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sinks")});
            pactl.waitForFinished();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Latency: (\\d+) usec"))
                    .match(QString::fromUtf8(pactl.readAll()));
            // Output without a latency counts as not settled, so polling goes on; 99999 usec
            // passes, 100000 does not.
            return m.hasMatch() && m.captured(1).toLongLong() < 100000;
        },
        15000);
}
