# SPDX-License-Identifier: GPL-3.0-or-later
"""A minute of play while other processes keep both cores busy, as pure CPU loops and as a build
does (a compiler started again and again, and files written to disk), from before PLAY on: what
the sound server played is the disc's audio, sample for sample, the stream never ran dry, and the
program's memory stays put. BROLT_LOAD_SECONDS makes it longer (the benchmarks' soak plays five
minutes)."""

import json
import os
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from harness import DISCS, FRAME_BYTES, RATE, Player, Recorder, aligned_find, assert_played_as_disc, is_silent, wait_until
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


# A small C++ file that keeps the optimiser busy for seconds: a build's short processes (the compiler
# driver, cc1plus, the assembler), its memory and its disk writes, again and again.
BUILD_SOURCE = """
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>
int count(const std::vector<std::string>& words) {
    std::map<std::string, int> seen;
    const std::regex word("[a-z]+");
    for (const auto& w : words)
        if (std::regex_match(w, word)) ++seen[w];
    return int(std::count_if(seen.begin(), seen.end(), [](auto& e) { return e.second > 1; }));
}
"""


def building(folder):
    """A shell that compiles the file with -O2 again and again and writes 32 MiB to disk after each
    build, in a process group of its own so that its compilers end with it."""
    source = Path(folder) / "load.cpp"
    source.write_text(BUILD_SOURCE)
    script = ("while :; do g++ -O2 -c load.cpp -o load.o; "
              "dd if=/dev/urandom of=blob bs=1M count=32 conv=fsync status=none; rm -f blob; done")
    return subprocess.Popen(["bash", "-c", script], cwd=folder, start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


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
    # One loop on each core this run may use (taskset, a container's limit), not on each the
    # machine has.
    loads = busy_loops(max(2, len(os.sched_getaffinity(0))))
    scratch = tempfile.TemporaryDirectory()
    build = building(scratch.name)
    time.sleep(2)  # the first compilers are running before PLAY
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
        os.killpg(build.pid, signal.SIGKILL)
        build.wait()
        scratch.cleanup()
    # Line the recording up with the disc a little after its first sound: the monitor may miss the
    # first milliseconds of a stream. From there on it must be the disc, sample for sample.
    first = next(i for i in range(0, len(audio), FRAME_BYTES) if audio[i:i + FRAME_BYTES] != bytes(FRAME_BYTES))
    origin = first + SECOND // 20
    expected = audio[origin:SECONDS * SECOND]
    at = aligned_find(pcm, expected[:SECOND // 10])
    assert at >= 0, "the disc's opening is not in the recording"
    played = pcm[at:at + len(expected)]
    assert len(played) == len(expected), f"only {len(played) / SECOND:.2f} s recorded"
    assert dropouts == 0, f"{dropouts} dropouts"
    assert abs(rss_late - rss_early) <= 2048, f"RSS {rss_early} KiB after 10 s, {rss_late} KiB at the end"
    assert_played_as_disc(played, expected, origin, recorder, at)
    print(f"load: {SECONDS} s bit-identical, {dropouts} dropouts, RSS after 10 s {rss_early} KiB, "
          f"after {SECONDS} s {rss_late} KiB")
