# SPDX-License-Identifier: GPL-3.0-or-later
"""The test sink's monitor, recorded with the moment each piece arrived, so that any sample of
the recording can be given the monotonic time at which it was played."""

import os
import re
import subprocess
import threading
import time

RATE = 44100
FRAME_BYTES = 4
_SOUND = re.compile(rb"[^\x00]")


class Monitor:
    def __init__(self, sink=os.environ.get("BROLT_TEST_SINK", "brolt_test")):
        self.process = subprocess.Popen(
            ["parec", "-d", f"{sink}.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=2", "--latency-msec=5"], stdout=subprocess.PIPE)
        self.pcm = bytearray()
        self.arrivals = []  # (monotonic time, bytes received by then)
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        time.sleep(0.3)

    def _read(self):
        fd = self.process.stdout.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                return
            now = time.monotonic()
            with self._lock:
                self.pcm += data
                self.arrivals.append((now, len(self.pcm)))

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self._reader.join(timeout=2)

    def time_of(self, frame):
        """When the given frame was played: the earliest arrival bounds the monitor's delay."""
        with self._lock:
            start = min(t - n / FRAME_BYTES / RATE for t, n in self.arrivals)
        return start + frame / RATE

    def frame_at(self, moment):
        return (moment - self.time_of(0)) * RATE

    def first_sound_after(self, moment):
        """The time the first non-silent sample after `moment` was played."""
        frame = max(0, int(self.frame_at(moment)))
        with self._lock:
            found = _SOUND.search(self.pcm, frame * FRAME_BYTES)
        return None if found is None else self.time_of(found.start() // FRAME_BYTES)

    def last_sound_before_silence(self, moment):
        """The end of the last sound played after `moment`, before the recording's silent end."""
        with self._lock:
            end = len(bytes(self.pcm).rstrip(b"\x00"))
        frame = -(-end // FRAME_BYTES)
        return None if frame < self.frame_at(moment) - RATE else self.time_of(frame)


def sink_block_ms(sink=os.environ.get("BROLT_TEST_SINK", "brolt_test")):
    """The sink's configured latency: it renders this far ahead, which bounds how exactly a
    sample's moment is known."""
    out = subprocess.run(["pactl", "list", "sinks"], capture_output=True, text=True).stdout
    for block in out.split("Sink #")[1:]:
        if f"Name: {sink}\n" in block:
            found = re.search(r"configured (\d+) usec", block)
            configured = int(found.group(1)) / 1000 if found else float("nan")
            return configured if configured else _pipewire_quantum_ms()
    return float("nan")


def _pipewire_quantum_ms(rate=RATE):
    """PipeWire reports no sink latency: its graph renders in quanta, which the test session holds
    at its minimum quantum."""
    out = subprocess.run(["pw-metadata", "-n", "settings", "0", "clock.min-quantum"], capture_output=True,
                         text=True).stdout
    found = re.search(r"value:'(\d+)'", out)
    return int(found.group(1)) * 1000 / rate if found else float("nan")
