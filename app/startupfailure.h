// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Exception;

// What the user sees when the program cannot start: the "Application Error" box naming the
// error's class, the program file, the place of the failure and the error's message.
class StartupFailure
{
public:
    static QString boxText(const char* className, const QString& message, const void* raiseAddress);
    static QString boxText(const Exception& error);

    static void show(const QString& text);
};
