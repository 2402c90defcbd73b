// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <vector>

// The arguments the application object is made with: the program's name and the windowing
// system chosen for the desktop it runs on. Qt takes native Wayland whenever its plugin is
// installed, but there a window cannot place itself and draws its own frame. On a Wayland desktop
// that also runs XWayland the program asks for X11, where the player window keeps its place and
// the desktop's frame; Wayland alone runs natively; the user's QT_QPA_PLATFORM always wins.
class PlatformArguments
{
public:
    // The platform plugins to ask Qt for, in order, given the values of QT_QPA_PLATFORM,
    // WAYLAND_DISPLAY and DISPLAY; empty leaves the choice to Qt.
    static QByteArray platformFor(const QByteArray& userPlatform, const QByteArray& waylandDisplay,
                                  const QByteArray& x11Display);

    // Chooses from this process's environment.
    explicit PlatformArguments(char* programName);

    PlatformArguments(const PlatformArguments&) = delete;
    PlatformArguments& operator=(const PlatformArguments&) = delete;

    // What QApplication takes; both stay valid as long as this object lives.
    int& count() { return m_count; }
    char** values() { return m_values.data(); }

private:
    QByteArray m_option = QByteArrayLiteral("-platform");
    QByteArray m_platform;
    std::vector<char*> m_values;
    int m_count = 0;
};
