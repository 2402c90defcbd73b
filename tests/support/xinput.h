// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QStringList>

class QWidget;

// Mouse and keyboard input sent through the X server (XTest, by xdotool), so that it reaches
// the program the way a user's does.
class XInput
{
public:
    static bool run(const QStringList& args);
    static bool moveTo(QPoint global);
    static bool click(QPoint global, int button = 1);
    // A client point of a window.
    static bool clickAt(const QWidget* window, QPoint client, int button = 1);
    static bool doubleClickAt(const QWidget* window, QPoint client);
    static bool press(int button = 1);
    static bool release(int button = 1);
    // Keys in xdotool's names ("Tab", "shift+Tab", "Return", "space"), sent to the focused window.
    static bool keys(const QStringList& names);
};
