// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A command line tool run while the event loop goes on, so that the player in the test's own
// process answers the calls the tool makes (playerctl, dbus-send, pactl).
class ToolRun
{
public:
    int exitCode = -1; // -1 also for a tool that crashed or ran past 20 s
    QString out;
    QString err;

    static ToolRun of(const QString& program, const QStringList& args);
};
