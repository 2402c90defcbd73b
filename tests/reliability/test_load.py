# SPDX-License-Identifier: GPL-3.0-or-later
"""A minute of play while other processes keep both cores busy: what the sound server played
is the disc's audio, sample for sample, the stream never ran dry, and the program's memory
stays put. BROLT_LOAD_SECONDS makes it longer (the benchmarks' soak plays five minutes)."""

import json
import os
import subprocess
import time

from harness import DISCS, FRAME_BYTES, RATE, Player, Recorder, is_silent, wait_until
from reliability import PLAY, START_TIMEOUT, click, quit, started

SECONDS = int(os.environ.get("BROLT_LOAD_SECONDS", 60))
DROPOUT = "the sound server ran out of audio"
SECOND = RATE * FRAME_BYTES


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


def busy_loops(count):
    return [subprocess.Popen(["/usr/bin/python3", "-c", "while True: pass"]) for _ in range(count)]


def test_a_minute_of_play_on_busy_cores_is_bit_identical_and_keeps_its_memory():
    # The shortest all-audio disc that lasts the whole run, played straight through: the demo for
    # a minute, the long disc for the soak. Its data file holds the tracks one after the other.
    discs = json.loads((DISCS / "discs.json").read_text()).values()
    # Tracks marked for pre-emphasis are heard filtered, not as stored: such a disc will not do.
    long_enough = [d for d in discs if all(t.get("audio", True) for t in d["tracks"])
                   and not any(t.get("pre_emphasis") for t in d["tracks"])
                   and sum(t["length"] for t in d["tracks"]) >= (SECONDS + 1) * 75]
    assert long_enough, f"no generated disc lasts {SECONDS + 1} s"
    disc = min(long_enough, key=lambda d: sum(t["length"] for t in d["tracks"]))
    with open(DISCS / disc["bin"], "rb") as f:
        audio = f.read((SECONDS + 1) * SECOND)
    loads = busy_loops(max(2, os.cpu_count() or 2))
    try:
        with Player(DISCS / disc["cue"]) as player, Recorder() as recorder:
            kind, window = started(player)
            assert kind == "player"
            click(player, window, PLAY)
            wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
            heard = time.monotonic()
            time.sleep(10)
            rss_early = rss_kib(player.pid)
            time.sleep(max(0.0, heard + SECONDS + 1 - time.monotonic()))
            rss_late = rss_kib(player.pid)
            pcm = recorder.stop()
            assert quit(player, window) == 0
            dropouts = player.stderr().count(DROPOUT)
    finally:
        for load in loads:
            load.kill()
            load.wait()
    # Line the recording up with the disc a little after its first sound: the monitor may miss the
    # first milliseconds of a stream. From there on it must be the disc, sample for sample.
    first = next(i for i in range(0, len(audio), FRAME_BYTES) if audio[i:i + FRAME_BYTES] != bytes(FRAME_BYTES))
    origin = first + SECOND // 20
    expected = audio[origin:SECONDS * SECOND]
    at = pcm.find(expected[:SECOND // 10])
    while at >= 0 and at % FRAME_BYTES:
        at = pcm.find(expected[:SECOND // 10], at + 1)
    assert at >= 0, "the disc's opening is not in the recording"
    played = pcm[at:at + len(expected)]
    assert len(played) == len(expected), f"only {len(played) / SECOND:.2f} s recorded"
    if played != expected:
        wrong = next(i for i in range(0, len(played), FRAME_BYTES)
                     if played[i:i + FRAME_BYTES] != expected[i:i + FRAME_BYTES])
        raise AssertionError(f"the recording departs from the disc at {(origin + wrong) / SECOND:.3f} s")
    print(f"load: {SECONDS} s bit-identical, {dropouts} dropouts, RSS after 10 s {rss_early} KiB, "
          f"after {SECONDS} s {rss_late} KiB")
    assert dropouts == 0
    assert abs(rss_late - rss_early) <= 2048
