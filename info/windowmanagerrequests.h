// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWindow;

// What a window asks of the window manager directly, where Qt offers no way or loses track of
// the answer. On a desktop other than X11 the requests go through Qt, or do nothing.
class WindowManagerRequests
{
public:
    // Leave the window out of the taskbar (_NET_WM_STATE_SKIP_TASKBAR), so that the program's
    // one entry stands for it too. Called while the window is not mapped: the window manager
    // reads the state when the window is mapped and drops it when it is withdrawn.
    static void skipTaskbar(QWindow* window);
    // Bring back a window the user minimised, as a map request does: the window manager restores
    // it and tells Qt, which then knows the window's state, also when it is minimised again.
    static void restore(QWindow* window);
};
