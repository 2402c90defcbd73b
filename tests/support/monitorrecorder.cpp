// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/monitorrecorder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstring>

namespace {
// The one account of late cycles that every test of what was heard goes through.
QString lateCycles(const QStringList& args, bool* counted)
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(BROLT_LATE_CYCLES_HELPER)} + args);
    helper.waitForFinished(30000);
    *counted = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    return QString::fromUtf8(helper.readAll()).trimmed();
}
} // namespace

MonitorRecorder::MonitorRecorder() = default;

MonitorRecorder::~MonitorRecorder()
{
    // The helper has to be down before its files go. The temporary file removes only itself, so
    // the .times file beside it is deleted by hand.
    stop();
    QFile::remove(m_file.fileName() + QStringLiteral(".times"));
}

bool MonitorRecorder::start()
{
    // Opening is what gives the temporary file a name, which the helper needs on its command line.
    if (!m_file.open())
        return false;
    const QString sink = qEnvironmentVariable("BROLT_TEST_SINK", QStringLiteral("brolt_test"));
    // The helper runs parec, noting when each piece of the recording arrived.
    m_parec.start(QStringLiteral("python3"),
                  {QStringLiteral(BROLT_LATE_CYCLES_HELPER), "record", m_file.fileName(), "-d",
                   sink + ".monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                   "--latency-msec=10"});
    if (!m_parec.waitForStarted())
        return false;
    // The recorder's stream is connected, and the monitor's silence arriving, before the test
    // plays.
    QElapsedTimer waited;
    waited.start();
    // A new QFileInfo each time round, since one object would keep the size it first read.
    while (QFileInfo(m_file.fileName()).size() == 0) {
        if (waited.hasExpired(10000) || m_parec.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QByteArray MonitorRecorder::stop()
{
    // A second call finds the helper gone and just reads the file again, so the destructor may
    // follow a test's own stop().
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.terminate();
        m_parec.waitForFinished(3000);
    }
    return recordedSoFar();
}

QByteArray MonitorRecorder::recordedSoFar()
{
    // A separate handle opened by name, so this can be called while the helper is still writing.
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // The helper may be halfway through a frame: 4099 bytes are cut to 4096.
    data.truncate(data.size() / bytesPerFrame * bytesPerFrame);
    return data;
}

QString MonitorRecorder::lateCycleAt(qsizetype byte, QString* note) const
{
    bool counted = false;
    const QString said =
        lateCycles({"departure", m_file.fileName(), QString::number(byte)}, &counted);
    // The note is filled whatever the outcome, so a failing check can still show what the helper
    // said.
    if (note)
        *note = said;
    return counted ? said : QString();
}

QString MonitorRecorder::lateCycleAtABreak(QString* note) const
{
    bool counted = false;
    const QString said = lateCycles({"breaks", m_file.fileName()}, &counted);
    if (note)
        *note = said;
    return counted ? said : QString();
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
        // One byte on, not a whole frame: after a match at byte 6, an aligned one may start at 8.
        from = at + 1;
    }
}

std::vector<std::pair<qsizetype, qsizetype>>
MonitorRecorder::heardStretches(const QByteArray& raw, const QByteArray& audio)
{
    // A frame is silent only if both channels are zero. Callers make sure that four bytes are
    // left.
    const auto silentAt = [&](qsizetype at) {
        return !raw[at] && !raw[at + 1] && !raw[at + 2] && !raw[at + 3];
    };
    std::vector<std::pair<qsizetype, qsizetype>> stretches;
    for (qsizetype i = 0; i + bytesPerFrame <= raw.size();) {
        if (silentAt(i)) {
            i += bytesPerFrame;
            continue;
        }
        qsizetype end = i;
        while (end + bytesPerFrame <= raw.size() && !silentAt(end))
            end += bytesPerFrame;
        while (i < end) {
            // Sixteen frames are needed to find a place in the audio; a shorter remainder counts
            // as unknown. Audio that repeats is placed at its first occurrence.
            const qsizetype at = end - i >= 64 ? findFrames(audio, raw.mid(i, 64)) : -1;
            if (at < 0) {
                // The rest of this stretch is given up as one unknown entry, after any places
                // already matched in it.
                stretches.emplace_back(-1, -1);
                break;
            }
            qsizetype same = 0;
            while (i + same < end && at + same + bytesPerFrame <= audio.size() &&
                   std::memcmp(raw.constData() + i + same, audio.constData() + at + same,
                               bytesPerFrame) == 0)
                same += bytesPerFrame;
            // Bytes become frames here: a match at byte 400 that runs for 128 bytes gives {100,
            // 132}.
            stretches.emplace_back(at / bytesPerFrame, (at + same) / bytesPerFrame);
            // At least the 64 bytes just found have matched, so the loop moves on, and what
            // follows is looked up afresh.
            i += same;
        }
        i = end;
    }
    return stretches;
}

bool MonitorRecorder::isSilent(const QByteArray& pcm)
{
    // An empty recording counts as silent, so waiting for sound also waits for the first data.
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
            // Only the first latency listed is read: 250000 usec keeps waiting, 40000 is settled.
            // No match means another try.
            return m.hasMatch() && m.captured(1).toLongLong() < 100000;
        },
        15000);
}
