"""The information window inside the real program: closing it leaves the program running, and
closing the player window ends the program while the information window is shown."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import DISCS, Player, find_windows, run, wait_until  # noqa: E402

PLAYER_TITLE = "Temra Sound"
INFO_TITLE = "Temra's Brolt Player Information"
ABOUT = (136 + 75 // 2, 240 + 17 // 2)
QUIT = (288 + 46 // 2, 0 + 17 // 2)  # the part of "Quit" inside the client area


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
