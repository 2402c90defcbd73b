# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's accessibility bus as a screen reader meets it: a private session bus with
at-spi-bus-launcher on it, the program's tree read and its actions done through pyatspi."""

import os
import subprocess

from harness import wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class AccessibilityBus:
    """A private session bus and the accessibility bus launched on it. pyatspi connects once
    per process, so one bus serves a whole test module."""

    def __init__(self):
        self.session = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.session.stdout.readline().strip()
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL)
        wait_until(self._launched, timeout=10, what="the accessibility bus")
        import pyatspi  # only now: it finds the accessibility bus when first imported
        self.pyatspi = pyatspi

    def _launched(self):
        return subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              capture_output=True, text=True).returncode == 0

    @property
    def env(self):
        """What the program needs to export its tree on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def application(self, pid, timeout=10):
        """The program's application object once its windows are exported."""
        def exported():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            return None
        return wait_until(exported, timeout, interval=0.1, what="the program on the accessibility bus")

    def frame(self, pid, title, timeout=10):
        app = self.application(pid, timeout)
        def found():
            for i in range(app.childCount):
                child = app.getChildAtIndex(i)
                if child is not None and child.name == title:
                    return child
            return None
        return wait_until(found, timeout, interval=0.1, what=f"frame {title!r}")

    def stop(self):
        for process in (self.launcher, self.session):
            process.terminate()
            process.wait(timeout=10)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(accessible):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    assert action.doAction(names.index("Press"))


def text(accessible):
    """The text as the Text interface gives it, read from the program on every call."""
    return accessible.queryText().getText(0, -1)


def extents(accessible):
    """Left, top, width, height on the screen."""
    box = accessible.queryComponent().getExtents(0)  # desktop coordinates
    return box.x, box.y, box.width, box.height


def tree(accessible, depth=0):
    """The tree as lines "role 'name' [actions]", for messages and reports."""
    acts = actions(accessible)
    line = "  " * depth + f"{accessible.getRoleName()} {accessible.name!r}" + (f" {acts}" if acts else "")
    return "\n".join([line] + [tree(child, depth + 1) for child in children(accessible)])
