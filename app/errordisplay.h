// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Shows an error that escaped an event handler: a message box under the application title. The
// program goes on afterwards, with everything as the failed handler left it.
class ErrorDisplay
{
public:
    // The message as the box shows it: a "." is added only after a last character above ".".
    static QString boxText(const QString& message);

    static void show(const QString& title, const QString& message);
};
