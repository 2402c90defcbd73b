// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/toolrun.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

// Runs the tool to its end in 10 ms waits that keep serving events, then collects its exit code
// and trimmed output. A tool still running after 20 s is killed, and its output is dropped for the
// default result.
ToolRun ToolRun::of(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}
