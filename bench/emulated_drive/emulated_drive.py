#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the player asks of a drive that takes a real drive's time: the program on the emulated
drive (24x at most, seeks, a spin-up after a rest), from "PLAY" to the first sound, the speed it
asks for, and how many sectors paranoia reads for each one heard; and raw paranoia on the same
drive at the speed the program uses. Prints figures; never fails on them. Run inside the test
session (scripts/with-test-session), after a build:
    emulated_drive.py BUILD_DIR [SECONDS]"""

import os
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(sys.argv[1]).resolve()
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 20
os.environ.setdefault("BROLT_PLAYER", str(BUILD / "brolt-player"))
os.environ.setdefault("BROLT_EMULATED_DRIVE_PRELOAD", str(BUILD / "tests" / "emulated_drive" / "libbrolt_emulated_drive.so"))
os.environ.setdefault("BROLT_CDPROBE", str(BUILD / "tests" / "emulated_drive" / "cdprobe"))
sys.path[:0] = [str(ROOT / "tests" / "emulated_drive"), str(ROOT / "tests" / "e2e"), str(ROOT / "tests" / "reliability")]

from emulateddrive import EmulatedDrive, Probe, audio_disc  # noqa: E402
from harness import Player, Recorder, is_silent, wait_until  # noqa: E402
from reliability import PLAY, QUIT, click, quit, started  # noqa: E402

# A drive as a USB one behaves: 24x at most, 60 ms plus a little per sector to seek, and 1.5 s
# to spin up after 10 s at rest.
TIMING = {"time_scale": 1, "max_speed": 24, "seek_base_ms": 60, "seek_ms_per_sector": 0.0005,
          "spin_down_s": 10, "spin_up_ms": 1500}


def read_sectors(drive, since):
    return sum(n for stamp, what in drive.asked(r"^read cd ") if stamp >= since for n in [int(what.split()[3])])


def program(folder):
    drive = EmulatedDrive(folder / "program")
    drive.insert(audio_disc((SECONDS / 2, SECONDS / 2), seed=31, **TIMING))
    with Recorder() as recorder, Player(drive.device, env=drive.env()) as player:
        kind, window = started(player)
        assert kind == "player", player.stderr()
        clicked = time.monotonic()
        click(player, window, PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), 60, interval=0.01, what="sound")
        heard = time.monotonic()
        time.sleep(SECONDS)
        asked = read_sectors(drive, clicked)
        quit(player, window)
    speeds = sorted({what for _, what in drive.asked(r"^(speed|set cd speed)")})
    print(f"program: PLAY to first sound {heard - clicked:.2f} s; speed asked: {', '.join(speeds) or 'none'}")
    print(f"program: {asked} sectors read in {time.monotonic() - clicked:.1f} s for {SECONDS:.0f} s heard "
          f"({asked / (SECONDS * 75):.2f} sectors read per sector of play)")


def raw_paranoia(folder, speed=4, sectors=300):
    drive = EmulatedDrive(folder / "paranoia")
    drive.insert(audio_disc((60,), seed=32, **TIMING))
    with Probe(drive) as probe:
        probe.ask("open")
        probe.ask(f"speed {speed}")
        began = time.monotonic()
        answer, _ = probe.read(0, sectors, verified=True)
        took = time.monotonic() - began
    print(f"paranoia at {speed}x: {sectors} verified sectors in {took:.2f} s ({answer.split(' model')[0]}), "
          f"{read_sectors(drive, began)} sectors read")


def scratch(folder, error_ms=2000):
    # Ten unreadable sectors 5 s in, each failed read taking a drive's own retries.
    drive = EmulatedDrive(folder / "scratch")
    disc = audio_disc((SECONDS,), seed=33, error_ms=error_ms, **TIMING)
    disc.unreadable = [(375, 384)]
    drive.insert(disc)
    with Recorder() as recorder, Player(drive.device, env=drive.env()) as player:
        kind, window = started(player)
        assert kind == "player", player.stderr()
        click(player, window, PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), 60, interval=0.01, what="sound")
        time.sleep(SECONDS + 5)
        failed = len(drive.asked(r"^sense 03/11/05$"))
        dropouts = player.stderr().count("ran out of audio")
        asked = time.monotonic()
        click(player, window, QUIT)
        player.wait(timeout=600)
        ended = time.monotonic() - asked
    print(f"scratch: 10 unreadable sectors at {error_ms} ms a failed read: {failed} failed reads "
          f"in {SECONDS + 5:.0f} s of play, {dropouts} dropouts; Quit took {ended:.1f} s")


with tempfile.TemporaryDirectory() as folder:
    raw_paranoia(Path(folder))
    program(Path(folder))
    scratch(Path(folder))
