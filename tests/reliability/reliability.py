# SPDX-License-Identifier: GPL-3.0-or-later
"""What the reliability tests share: the player's command points and how to tell what the
program shows after start-up."""

import os
import time
from pathlib import Path

from harness import display_report, find_windows, is_silent, run, wait_until

PLAYER_TITLE = "Temra Sound"
BOX_TITLE = "Application Error"
APP_TITLE = "Temra Sound Brolt Player (CD)"  # caption of the error display's boxes
INFO_TITLE = "Temra's Brolt Player Information"
BAD_DISCS = Path(os.environ.get("BROLT_BAD_DISCS", Path(__file__).resolve().parents[2] / "build" / "tests"
                               / "generated" / "bad-discs"))

# Client coordinates of the player window's command points.
PLAY, PAWS, STOP, PREV, NEXT = (36, 195), (92, 195), (148, 195), (212, 195), (276, 195)
QUIT, ABOUT = (300, 8), (170, 248)
# The information window's OK (Button6 at 120,256 75x25).
OK = (157, 268)
# The sanitizer build starts several times slower.
START_TIMEOUT = 30


def click(player, window, point):
    # Steps the pointer off first: xdotool waits for a motion that never comes when it is there.
    run("xdotool", "mousemove", "0", "0")
    player.click(window, *point)


def started(player, timeout=START_TIMEOUT):
    """('box', id) for the start-up error box, ('player', id) for the player window."""
    def shown():
        for kind, title in (("box", BOX_TITLE), ("player", PLAYER_TITLE)):
            windows = find_windows(title, player.pid)
            if windows:
                return kind, windows[0]
        if player.process.poll() is not None:
            stderr = player.stderr()
            report = f"\n{display_report()}" if "cannot connect to the display" in stderr else ""
            raise AssertionError(f"program ended with {player.process.returncode} before showing a window:\n"
                                 f"{stderr}{report}")
        return None
    return wait_until(shown, timeout, what="the player window or the start-up box")


def error_boxes(player):
    return find_windows(APP_TITLE, player.pid)


def responds(player, window):
    """About shows the information window and its OK hides it again: the event loop is alive."""
    click(player, window, ABOUT)
    info = player.window(INFO_TITLE, timeout=START_TIMEOUT)
    click(player, info, OK)
    wait_until(lambda: not find_windows(INFO_TITLE, player.pid), START_TIMEOUT, what="information window hidden")
    return True


def quit(player, window):
    click(player, window, QUIT)
    return player.wait(timeout=START_TIMEOUT)


def pause(seconds):
    time.sleep(seconds)


def wait_for_sound(recorder):
    wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound at the monitor")


def every_command(player, window):
    for point in (PAWS, PAWS, NEXT, PREV, PREV, NEXT, STOP, PLAY, NEXT, NEXT, PAWS, STOP):
        click(player, window, point)
