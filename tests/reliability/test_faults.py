"""Faults while the real program plays: its image's data file cut short or deleted, the
termination signals, and a storm of clicks and keys. Afterwards the player still answers every
command, and it ends with exit code 0."""

import os
import random
import shutil
import signal
import time

import pytest

from harness import DISCS, Geometry, Player, Recorder, find_windows, is_silent, run, wait_until
from reliability import (ABOUT, BOX_TITLE, INFO_TITLE, NEXT, OK, PAWS, PLAY, PLAYER_TITLE, PREV, START_TIMEOUT,
                         STOP, click, error_boxes, quit, responds, started)

SECTOR = 2352
SIGNALS = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT]
SIGNAL_IDS = ["SIGTERM", "SIGHUP", "SIGINT"]


def copy_disc(folder, name="three-tracks"):
    for suffix in ("cue", "bin"):
        shutil.copy(DISCS / f"{name}.{suffix}", folder / f"{name}.{suffix}")
    return folder / f"{name}.cue"


def wait_for_sound(recorder):
    wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound at the monitor")


def every_command(player, window):
    for point in (PAWS, PAWS, NEXT, PREV, PREV, NEXT, STOP, PLAY, NEXT, NEXT, PAWS, STOP):
        click(player, window, point)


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


def test_click_storm_while_playing_then_quit(tmp_path):
    # The information window's links run the opener; a stand-in records them instead of a browser.
    opener = tmp_path / "bin" / "xdg-open"
    opener.parent.mkdir()
    opener.write_text(f'#!/bin/sh\nprintf "%s\\n" "$#:$1" >> {tmp_path}/opened\n')
    opener.chmod(0o755)
    env = {"PATH": f"{opener.parent}:{os.environ['PATH']}"}
    rng = random.Random(9)
    with Player(DISCS / "long.cue", env=env, cwd=tmp_path) as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        player_size = Geometry(window)
        commands = [PLAY, PAWS, STOP, PREV, NEXT]
        actions = 0
        while actions < 200:
            actions += 1
            info = find_windows(INFO_TITLE, player.pid)
            choice = rng.random()
            if info and choice < 0.35:
                # Anywhere on the information window: its links, OK, the background.
                if rng.random() < 0.3:
                    target = OK
                else:
                    target = (rng.randrange(Geometry(info[0]).width), rng.randrange(Geometry(info[0]).height))
                click(player, info[0], target)
                on_ok = 120 <= target[0] < 195 and 256 <= target[1] < 281
                if on_ok or not find_windows(INFO_TITLE, player.pid):
                    wait_until(lambda: not find_windows(INFO_TITLE, player.pid), START_TIMEOUT,
                               what="information window hidden")
            elif info and choice < 0.45:
                # Keys that move the focus but press nothing that could be hidden under it.
                player.key(info[0], rng.choice(["Tab", "shift+Tab", "Left", "Right", "Escape"]))
            elif choice < 0.8:
                click(player, window, rng.choice(commands))
            elif choice < 0.9:
                if not info:
                    click(player, window, ABOUT)
                    player.window(INFO_TITLE, timeout=START_TIMEOUT)
            elif choice < 0.95:
                # Anywhere on the player window but "Quit".
                while True:
                    x, y = rng.randrange(player_size.width), rng.randrange(player_size.height)
                    if not (x >= 280 and y <= 20):
                        break
                click(player, window, (x, y))
            else:
                # Keys on the player window; Return and Space would press the focused button.
                player.key(window, rng.choice(["Tab", "Left", "Right", "Up", "Down", "Escape", "p", "1"]))
            assert player.process.poll() is None, player.stderr()
        if find_windows(INFO_TITLE, player.pid):
            click(player, find_windows(INFO_TITLE, player.pid)[0], OK)
            wait_until(lambda: not find_windows(INFO_TITLE, player.pid), START_TIMEOUT,
                       what="information window hidden")
        assert responds(player, window)
        assert not error_boxes(player)
        assert quit(player, window) == 0
        assert "Exception" not in player.stderr()
    # Each link went to the opener as exactly one argument.
    opened = (tmp_path / "opened").read_text().splitlines() if (tmp_path / "opened").exists() else []
    print(f"click storm: {actions} actions, {len(opened)} links opened")
    assert all(line.startswith("1:https://") for line in opened)
