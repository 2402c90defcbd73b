# SPDX-License-Identifier: GPL-3.0-or-later
"""The readout's time as the program itself reports it, against the position heard, once a
second. The program reports on its media-player D-Bus interface (MPRIS Position, to the CD
frame) the same device position its readout's tick shows, so a private session bus is started
for it."""

import re
import subprocess
import time

SERVICE = "org.mpris.MediaPlayer2.brolt_player"


class SessionBus:
    def __init__(self):
        self.process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def reported_seconds(address):
    """The Position the program reports, and the moment it answered (the middle of the call)."""
    before = time.monotonic()
    out = subprocess.run(["dbus-send", f"--bus={address}", "--print-reply", f"--dest={SERVICE}",
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:Position"],
                         capture_output=True, text=True, timeout=5).stdout
    after = time.monotonic()
    found = re.search(r"int64 (-?\d+)", out)
    return (None if found is None else int(found.group(1)) / 1e6), (before + after) / 2, after - before
