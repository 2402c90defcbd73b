// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/xinput.h"

#include <QProcess>
#include <QWidget>

bool XInput::run(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool XInput::moveTo(QPoint global)
{
    // No --sync: it waits for a motion that never comes when the pointer is already there. The
    // server keeps the order of the events, so a click after this lands at the new place.
    return run({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

bool XInput::click(QPoint global, int button)
{
    return moveTo(global) && run({"click", QString::number(button)});
}

bool XInput::clickAt(const QWidget* window, QPoint client, int button)
{
    return click(window->mapToGlobal(client), button);
}

bool XInput::doubleClickAt(const QWidget* window, QPoint client)
{
    return moveTo(window->mapToGlobal(client)) &&
           run({"click", "--repeat", "2", "--delay", "80", "1"});
}

bool XInput::press(int button)
{
    return run({"mousedown", QString::number(button)});
}

bool XInput::release(int button)
{
    return run({"mouseup", QString::number(button)});
}

bool XInput::keys(const QStringList& names)
{
    return run(QStringList{"key", "--delay", "40"} + names);
}
