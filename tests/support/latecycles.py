#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tells a graph cycle that PipeWire ran late from a fault of the player's, for every test that
records the test sink's monitor.

PipeWire's sink plays a cycle that its graph ran late as silence, for every stream alike
(docs/desktops.md). scripts/with-test-session keeps a record of each such cycle, with its time on
CLOCK_MONOTONIC, in $BROLT_LATE_CYCLES (tests/support/latecyclerecorder.c). A recording made
through `record` notes when each piece of it arrived, on the same clock, beside it in
RECORDING.times. Where a recording departs from what was played, `late_cycle_at` finds the late
cycle counted at the time of that departure, if one was: the departure is then the server's, and
the test skips, naming it; with none there it is the player's, and the test fails. On PulseAudio
there is no record, so nothing skips.

As a command, for the tests that are not in Python:
  latecycles.py record RECORDING [parec options]   records the monitor until SIGTERM or SIGINT
  latecycles.py departure RECORDING BYTE           exit 0 and the late cycle when one was counted
                                                   at the time of the recording's byte BYTE; 1
                                                   and why not otherwise
  latecycles.py breaks RECORDING                   the same for any place where the recording
                                                   turns from sound to silence or back
BROLT_TEST_DROP_AT=SECONDS makes `record` leave one block of 512 frames out of the recording that
far into it: a loss of the test's own making, which no late cycle explains."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

RATE = 44100
FRAME_BYTES = 4
DROP_FRAMES = 512
# A late cycle is the one that made a departure played up to two cycles from it: the time a
# departure was played is known to a cycle or so.
NEAR_CYCLES = 2


class LateCycle:
    def __init__(self, line):
        words = line.split()
        self.number = int(words[1])
        self.nsec = int(words[2])
        self.driver = words[3]
        frames, rate = words[4].split("/")
        self.cycle_nsec = int(frames) * 1_000_000_000 // max(int(rate), 1)
        self.pending = line.partition(" pending")[2].strip()  # node names, which may hold spaces

    def describe(self):
        pending = self.pending or "the driver"
        return (f"late cycle {self.number} of the session's graph, at {self.nsec / 1e9:.4f} s "
                f"(CLOCK_MONOTONIC), driver {self.driver}, {self.cycle_nsec / 1e6:.1f} ms, "
                f"unfinished: {pending}")


def record_path():
    path = os.environ.get("BROLT_LATE_CYCLES")
    return Path(path) if path else None


def read_record():
    """The late cycles counted so far, and how far the record goes (ns), or None without one."""
    path = record_path()
    if path is None:
        return None
    late, through = [], 0
    for line in path.read_text().splitlines():
        if line.startswith("late "):
            late.append(LateCycle(line))
        elif line.startswith("through "):
            through = int(line.split()[1])
    return late, through


def read_record_through(nsec, timeout=5.0):
    """The record once it goes past `nsec`: the daemon reports its cycles once a second."""
    deadline = time.monotonic() + timeout
    while True:
        record = read_record()
        if record is None or record[1] >= nsec or time.monotonic() > deadline:
            return record
        time.sleep(0.1)


def read_times(recording):
    """(bytes recorded, CLOCK_MONOTONIC ns when they had arrived) for each piece of a recording."""
    pairs = []
    for line in Path(f"{recording}.times").read_text().splitlines():
        size, nsec = line.split()
        pairs.append((int(size), int(nsec)))
    return pairs


def played_at(times, byte):
    """When the recording's `byte` was played, on CLOCK_MONOTONIC (ns): no later than the piece
    holding it arrived, less the time the bytes after it in that piece or a later one took to play
    (the monitor runs in real time). A piece read late by a busy recorder tells less than the next
    one read in time; the latest of them is the one looked at here."""
    best = None
    for size, nsec in times:
        if size <= byte:
            continue
        bound = nsec - (size - byte) // FRAME_BYTES * 1_000_000_000 // RATE
        if best is None or bound < best:
            best = bound
        if nsec > best + 1_000_000_000:
            break
    return best if best is not None else (times[-1][1] if times else 0)


def late_cycle_at(recording, byte):
    """The late cycle counted at the time the recording's `byte` was played, or None; and a note
    of what was looked at, for a failure's message."""
    times = read_times(recording)
    played = played_at(times, byte)
    record = read_record_through(played + 1_000_000_000)
    when = f"its byte {byte} was played at {played / 1e9:.4f} s (CLOCK_MONOTONIC)"
    if record is None:
        return None, f"{when}; the server keeps no record of late cycles (not PipeWire)"
    late, _ = record
    for cycle in late:
        near = NEAR_CYCLES * cycle.cycle_nsec
        # `nsec` is when the driver found the last cycle unfinished: the cycle played as silence
        # is that one or the one it starts.
        if cycle.nsec - cycle.cycle_nsec - near <= played <= cycle.nsec + near:
            return cycle, when
    nearest = min(late, key=lambda c: abs(c.nsec - played), default=None)
    others = (f"; the nearest late cycle counted, {nearest.number}, was at {nearest.nsec / 1e9:.4f} s"
              if nearest else "; PipeWire counted no late cycle in this session")
    return None, f"{when}, and no late cycle was counted then{others}"


def breaks(recording, quiet_frames=32):
    """Where a recording's sound gives way to silence or silence to sound, in bytes: a late cycle
    shows there, as a cycle or more of silence. Silence shorter than `quiet_frames` is music."""
    import array
    samples = array.array("i")  # one 32-bit item a frame: zero when both samples are
    data = Path(recording).read_bytes()
    samples.frombytes(data[:len(data) // FRAME_BYTES * FRAME_BYTES])
    found, start = [], None  # start: the first frame of the run of silence at hand
    for frame, value in enumerate([*samples, 1]):  # a sound after the end closes the last run
        if not value:
            start = frame if start is None else start
            continue
        if start is not None and frame - start >= quiet_frames:
            found += [at * FRAME_BYTES for at in (start, frame) if 0 < at < len(samples)]
        start = None
    return found


def late_cycle_at_a_break(recording):
    """For a check of a recording that failed without saying where: the late cycle counted where
    the recording breaks (sound to silence or back), or None; and a note, as late_cycle_at's."""
    notes = []
    for byte in breaks(recording):
        cycle, note = late_cycle_at(recording, byte)
        if cycle:
            return cycle, note
        notes.append(note)
    if not notes:
        return None, "the recording does not break between sound and silence"
    return None, f"at none of its {len(notes)} breaks was a late cycle counted ({notes[0]})"


def record(recording, parec_args):
    """Records the sink's monitor into `recording`, noting when each piece arrived."""
    drop_at = os.environ.get("BROLT_TEST_DROP_AT")
    drop_byte = int(float(drop_at) * RATE) * FRAME_BYTES if drop_at else None
    parec = subprocess.Popen(["parec", *parec_args], stdout=subprocess.PIPE)
    stopping = []
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: (stopping.append(1), parec.terminate()))
    size = 0
    with open(recording, "wb") as out, open(f"{recording}.times", "w") as times:
        while True:
            try:
                piece = os.read(parec.stdout.fileno(), 65536)
            except InterruptedError:
                continue
            if not piece:
                break
            now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
            if drop_byte is not None and size + len(piece) > drop_byte:
                cut = drop_byte - size
                piece = piece[:cut] + piece[cut + DROP_FRAMES * FRAME_BYTES:]
                drop_byte = None
            out.write(piece)
            out.flush()
            size += len(piece)
            times.write(f"{size} {now}\n")
            times.flush()
    parec.wait()
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "record":
        return record(argv[1], argv[2:])
    if len(argv) == 2 and argv[0] == "breaks":
        cycle, note = late_cycle_at_a_break(argv[1])
        print(f"{cycle.describe()}; {note}" if cycle else note)
        return 0 if cycle else 1
    if len(argv) == 3 and argv[0] == "departure":
        cycle, note = late_cycle_at(argv[1], int(argv[2]))
        print(f"{cycle.describe()}; {note}" if cycle else note)
        return 0 if cycle else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
