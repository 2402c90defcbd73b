# SPDX-License-Identifier: GPL-3.0-or-later
"""The information window inside the real program: closing it leaves the program running,
closing the player window ends the program while the information window is shown, and the two
windows are peers under the window manager."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import DISCS, Geometry, Player, find_windows, run, wait_until  # noqa: E402
from xdisplay import Display  # noqa: E402

PLAYER_TITLE = "Temra Sound"
INFO_TITLE = "Temra's Brolt Player Information"
ABOUT = (136 + 75 // 2, 240 + 17 // 2)
QUIT = (288 + 46 // 2, 0 + 17 // 2)  # the part of "Quit" inside the client area
BARE_BACKGROUND = (300, 120)


def click(player, window, point):
    # xdotool's --sync waits for a motion that never comes when the pointer is already there.
    run("xdotool", "mousemove", "0", "0")
    player.click(window, *point)


def show_information(player, window):
    assert not find_windows(INFO_TITLE, player.pid)
    click(player, window, ABOUT)
    return player.window(INFO_TITLE)


def test_closing_the_information_window_keeps_the_program_running():
    with Player(DISCS / "three-tracks.cue") as player:
        window = player.window(PLAYER_TITLE)
        info = show_information(player, window)
        player.close(info)
        wait_until(lambda: not find_windows(INFO_TITLE, player.pid), what="information window hidden")
        assert player.process.poll() is None
        assert find_windows(PLAYER_TITLE, player.pid) == [window]
        # About shows it again; there is still only one of it.
        click(player, window, ABOUT)
        player.window(INFO_TITLE)
        assert len(find_windows(INFO_TITLE, player.pid)) == 1
        player.close(window)
        assert player.wait() == 0


@pytest.mark.parametrize("how", ["close box", "Quit"])
def test_ending_while_the_information_window_is_shown_exits_with_0(how):
    with Player(DISCS / "three-tracks.cue") as player:
        window = player.window(PLAYER_TITLE)
        show_information(player, window)
        if how == "Quit":
            click(player, window, QUIT)
        else:
            player.close(window)
        assert player.wait() == 0
        assert "Error" not in player.stderr()


def stacking():
    """The managed windows from bottom to top."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST_STACKING").stdout
    return [int(w, 16) for w in out.split("#", 1)[1].split(",")]


def test_minimised_alone_the_information_window_comes_back_with_about():
    display = Display()
    try:
        with Player(DISCS / "three-tracks.cue") as player:
            window = player.window(PLAYER_TITLE)
            info = show_information(player, window)
            assert "not found" in run("xprop", "-id", str(info), "WM_TRANSIENT_FOR").stdout
            assert "_NET_WM_STATE_SKIP_TASKBAR" in run("xprop", "-id", str(info), "_NET_WM_STATE").stdout
            # Aside, so that it covers no part of the player window.
            run("wmctrl", "-i", "-r", str(info), "-e", "0,760,480,-1,-1")
            wait_until(lambda: Geometry(info).x > 700, what="information window moved")

            run("xdotool", "windowminimize", str(info))
            wait_until(lambda: not display.is_viewable(info), what="information window minimised")
            assert display.is_viewable(window)

            g = Geometry(window)
            display.click(g.x + ABOUT[0], g.y + ABOUT[1])
            wait_until(lambda: display.is_viewable(info), what="information window restored")
            wait_until(lambda: stacking().index(info) > stacking().index(window), what="it lies on top")

            display.click(g.x + BARE_BACKGROUND[0], g.y + BARE_BACKGROUND[1])
            wait_until(lambda: stacking().index(window) > stacking().index(info), what="player window raised")
            assert display.is_viewable(info)
            player.close(window)
            assert player.wait() == 0
    finally:
        display.close()
