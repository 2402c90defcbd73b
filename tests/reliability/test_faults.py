# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults while the real program plays: its image's data file cut short or deleted, the
termination signals, and a storm of clicks and keys. Afterwards the player still answers every
command, and it ends with exit code 0."""

import os
import random
import shutil
import signal
import subprocess
import time

import pytest

from harness import DISCS, Geometry, Player, Recorder, find_windows, is_silent, wait_until
from xdisplay import Display
from reliability import (ABOUT, BOX_TITLE, INFO_TITLE, NEXT, OK, PAWS, PLAY, PREV, START_TIMEOUT,
                         STOP, click, error_boxes, every_command, quit, responds, started, wait_for_sound)

SECTOR = 2352
SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]
SIGNAL_IDS = ["SIGTERM", "SIGHUP", "SIGINT"]
# Longer than the sound server holds of the player's stream (5 s) with the sink's own latency.
STALL_SECONDS = 7


def copy_disc(folder, name="three-tracks"):
    for suffix in ("cue", "bin"):
        shutil.copy(DISCS / f"{name}.{suffix}", folder / f"{name}.{suffix}")
    return folder / f"{name}.cue"


def cut_to_half(data):
    os.truncate(data, os.path.getsize(data) // SECTOR // 2 * SECTOR)


def cut_to_nothing(data):
    os.truncate(data, 0)


def cut_mid_sector(data):
    os.truncate(data, os.path.getsize(data) // 3 + 1001)


# Whether the disc's opening is still there to play afterwards: a deleted file stays readable
# through the open image, a file cut to nothing has no sound left to give.
@pytest.mark.parametrize("fault, sound_left", [(cut_to_half, True), (cut_to_nothing, False), (cut_mid_sector, True),
                                               (os.remove, True)],
                         ids=["truncated to half", "truncated to nothing", "truncated mid-sector", "deleted"])
def test_data_file_taken_away_mid_play(fault, sound_left, tmp_path):
    cue = copy_disc(tmp_path)
    with Player(cue, cwd=tmp_path) as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        fault(tmp_path / "three-tracks.bin")
        every_command(player, window)
        with Recorder() as again:
            click(player, window, PLAY)
            if sound_left:
                wait_for_sound(again)
            else:
                time.sleep(1.5)
                assert is_silent(again.bytes_so_far())
        assert responds(player, window)
        assert not error_boxes(player)
        assert player.process.poll() is None
        assert quit(player, window) == 0
        assert "Exception" not in player.stderr()


def test_a_stalled_player_reports_its_dropout_and_plays_on():
    # Stopped mid-play for longer than the seconds the server holds, as a starved machine would
    # hold it: the server runs dry.
    with Player(DISCS / "long.cue") as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        time.sleep(1)
        player.signal(signal.SIGSTOP)
        time.sleep(STALL_SECONDS)
        player.signal(signal.SIGCONT)
        wait_until(lambda: "the sound server ran out of audio (dropout 1)" in player.stderr(), START_TIMEOUT,
                   what="the dropout reported")
        with Recorder() as again:
            wait_for_sound(again)
        every_command(player, window)
        assert responds(player, window)
        assert quit(player, window) == 0


@pytest.mark.parametrize("number", SIGNALS, ids=SIGNAL_IDS)
def test_termination_signal_during_play_ends_with_0(number):
    with Player(DISCS / "three-tracks.cue") as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        player.signal(number)
        assert player.wait(timeout=START_TIMEOUT) == 0


# The running program shows an error box only for a command on a device that is not open, and
# nothing from outside closes its device; the start-up box is the one a user can be left with.
@pytest.mark.parametrize("number", SIGNALS, ids=SIGNAL_IDS)
def test_termination_signal_while_the_start_up_box_is_shown_ends_with_1(number, tmp_path):
    with Player(tmp_path / "no-such-disc.cue") as player:
        kind, box = started(player)
        assert kind == "box"
        player.signal(number)
        assert player.wait(timeout=START_TIMEOUT) == 1
        assert not find_windows(BOX_TITLE)


STORM_ACTIONS = 500
STORM_SECONDS = 30
# Keys that move the focus but press nothing; Return and Space would press the focused button.
STORM_KEYS = ["Tab", "shift+Tab", "Left", "Right", "Up", "Down", "Escape", "p", "1"]
# On the information window at its designed place, left of the player window: the bare picture.
INFO_UNCOVERED = (4, 200)


def stacking():
    """The managed windows from bottom to top."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True).stdout
    return [int(w, 16) for w in out.split("#", 1)[1].split(",")]


def test_click_storm_while_playing_then_quit(tmp_path):
    # The information window's links run the opener; a stand-in records them instead of a browser.
    opener = tmp_path / "bin" / "xdg-open"
    opener.parent.mkdir()
    opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$#:$1" >> {tmp_path}/opened\n')
    opener.chmod(0o755)
    env = {"PATH": f"{opener.parent}:{os.environ['PATH']}"}
    rng = random.Random(9)
    x = Display()
    with Player(DISCS / "long.cue", env=env, cwd=tmp_path) as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        at = Geometry(window)
        info, info_at = None, None

        def press(where, point):
            x.click(where.x + point[0], where.y + point[1], settle=0)

        def info_hidden():
            wait_until(lambda: not x.is_viewable(info), START_TIMEOUT, what="information window hidden")

        def info_on_top():
            return stacking().index(info) > stacking().index(window)

        def bring_info_forward():
            # The windows are peers: a click on the player window puts it above the information
            # window, which the user then clicks where the player window leaves it uncovered.
            if not info_on_top():
                press(info_at, INFO_UNCOVERED)
                wait_until(info_on_top, START_TIMEOUT, what="information window on top")

        began = time.monotonic()
        for action in range(STORM_ACTIONS):
            shown = info is not None and x.is_viewable(info)
            choice = rng.random()
            if shown and choice < 0.35:
                # Anywhere on the information window: its links, OK, the background.
                target = OK if rng.random() < 0.3 else (rng.randrange(info_at.width), rng.randrange(info_at.height))
                bring_info_forward()
                press(info_at, target)
                if 120 <= target[0] < 195 and 256 <= target[1] < 281:
                    info_hidden()
            elif choice < 0.45:
                # To whichever window has the focus.
                x.key(rng.choice(STORM_KEYS))
            elif choice < 0.8:
                press(at, rng.choice([PLAY, PAWS, STOP, PREV, NEXT]))
            elif choice < 0.9:
                if not shown:
                    press(at, ABOUT)
                    if info is None:
                        info = player.window(INFO_TITLE, timeout=START_TIMEOUT)
                        info_at = Geometry(info)
                    wait_until(lambda: x.is_viewable(info), START_TIMEOUT, what="information window shown")
            else:
                # Anywhere on the player window but "Quit".
                while True:
                    point = rng.randrange(at.width), rng.randrange(at.height)
                    if not (point[0] >= 280 and point[1] <= 20):
                        break
                press(at, point)
            assert player.process.poll() is None, player.stderr()
            time.sleep(max(0.0, began + (action + 1) * STORM_SECONDS / STORM_ACTIONS - time.monotonic()))
        took = time.monotonic() - began
        if info is not None and x.is_viewable(info):
            bring_info_forward()
            click(player, info, OK)
            info_hidden()
        assert responds(player, window)
        assert not error_boxes(player)
        # Still playing on command.
        click(player, window, STOP)
        with Recorder() as again:
            click(player, window, PLAY)
            wait_for_sound(again)
        assert quit(player, window) == 0
        assert "Exception" not in player.stderr()
    x.close()
    # Each link went to the opener as exactly one argument.
    opened = (tmp_path / "opened").read_text().splitlines() if (tmp_path / "opened").exists() else []
    print(f"click storm: {STORM_ACTIONS} actions in {took:.1f} s, {len(opened)} links opened")
    assert all(line.startswith("1:https://") for line in opened)
