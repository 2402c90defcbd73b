// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether a display the player can show its window on is there, asked before the application
// object exists: Qt ends the process with an abort when its windowing system cannot connect.
class DisplayCheck
{
public:
    // Empty when a display answers (or the user chose a windowing system of Qt's other than
    // X11 and Wayland); else the one line that says none does.
    static QString problem();
};
