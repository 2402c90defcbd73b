# SPDX-License-Identifier: GPL-3.0-or-later
"""A Wayland desktop for the tests: weston on its headless backend, with XWayland for X11
programs, and a private session bus for the program's media-player interface."""

import os
import re
import subprocess
import tempfile
from pathlib import Path

from harness import wait_until

SERVICE = "org.mpris.MediaPlayer2.brolt_player"
PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player"
# Weston 10 draws an X11 window's frame itself (its theme: a 6-pixel border, a 27-pixel title
# bar); the frame's outer corner is what the program places.
FRAME_LEFT, FRAME_TOP = 6, 27


class Weston:
    def __init__(self):
        runtime = os.environ.get("XDG_RUNTIME_DIR")
        if not runtime:
            raise RuntimeError("weston needs XDG_RUNTIME_DIR (run inside scripts/with-test-session)")
        self.socket = f"brolt-wayland-{os.getpid()}"
        self.log = tempfile.NamedTemporaryFile(mode="w+", suffix=".log")
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--width=1280",
             "--height=1024", "--xwayland", "--idle-time=0"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.wayland_display = self.socket
        self.x11_display = wait_until(self._xwayland_display, 20, what="weston's XWayland display")
        wait_until(lambda: Path(runtime, self.socket).exists(), 20, what="weston's Wayland socket")

    def _xwayland_display(self):
        if self.process.poll() is not None:
            raise AssertionError(f"weston ended with {self.process.returncode}:\n{self.text()}")
        found = re.search(r"xserver listening on display (:\d+)", self.text())
        return found.group(1) if found else None

    def text(self):
        self.log.seek(0)
        return self.log.read()

    def environment(self, wayland=True, x11=True):
        """The variables a desktop session gives its programs."""
        env = {"WAYLAND_DISPLAY": self.wayland_display if wayland else None,
               "DISPLAY": self.x11_display if x11 else None,
               "XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": None}
        return env

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()


class SessionBus:
    def __init__(self):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def send(self, *args):
        return subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", *args],
                              capture_output=True, text=True, timeout=10)

    def has_player(self):
        out = self.send("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                        "org.freedesktop.DBus.NameHasOwner", f"string:{SERVICE}").stdout
        return "boolean true" in out

    def call(self, method):
        return self.send(f"--dest={SERVICE}", "/org/mpris/MediaPlayer2", f"{PLAYER_INTERFACE}.{method}")

    def playback_status(self):
        out = self.send(f"--dest={SERVICE}", "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                        f"string:{PLAYER_INTERFACE}", "string:PlaybackStatus").stdout
        found = re.search(r'string "(\w+)"', out)
        return found.group(1) if found else None

    def stop(self):
        self.process.terminate()
        self.process.wait()
