// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/displaycheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace {

bool x11Answers(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    // xcb_connect returns an object even when it fails, so the error has to be read from it before
    // xcb_disconnect frees it, and the disconnect is needed in both cases.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// A Wayland compositor's socket: WAYLAND_DISPLAY, in XDG_RUNTIME_DIR unless it is a path.
bool waylandSocketThere(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    QString socket = QFile::decodeName(display);
    if (!QDir::isAbsolutePath(socket))
        socket = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(socket);
    // Only looks for the file and does not connect: wayland-0 with /run/user/1000 checks
    // /run/user/1000/wayland-0.
    return QFileInfo::exists(socket);
}

} // namespace

QString DisplayCheck::problem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool anyOf = platform.isEmpty();
    // The variable may list several plugins: "wayland;xcb" sets both flags, the second through
    // ";xcb". Unset or empty also sets both.
    const bool x11 = anyOf || platform.startsWith("xcb") || platform.contains(";xcb");
    const bool wayland = anyOf || platform.startsWith("wayland") || platform.contains(";wayland");
    if (!x11 && !wayland)
        return {}; // offscreen, vnc, ...: Qt's to judge
    const QByteArray x11Display = qgetenv("DISPLAY");
    const QByteArray waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    // One display is enough, and a Wayland socket found first saves the X11 connection.
    if ((wayland && waylandSocketThere(waylandDisplay)) || (x11 && x11Answers(x11Display)))
        return {};
    // Looks at both variables whichever plugin was asked for.
    if (x11Display.isEmpty() && waylandDisplay.isEmpty())
        return QStringLiteral("no display to show the player on (neither DISPLAY nor "
                              "WAYLAND_DISPLAY is set)");
    return QStringLiteral("cannot connect to the display (DISPLAY=%1, WAYLAND_DISPLAY=%2)")
        .arg(QString::fromLocal8Bit(x11Display), QString::fromLocal8Bit(waylandDisplay));
}
