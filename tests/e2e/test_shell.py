# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a whole: start-up, start-up failure, and the ways it ends."""

import re
import signal
import time

import pytest

from harness import (DISCS, Geometry, Player, Recorder, find_windows, frame_extents, is_silent,
                     wait_until)

TITLE = "Temra Sound"
GOOD_DISC = DISCS / "three-tracks.cue"


def test_no_device_shows_only_the_application_error_box():
    with Player("/nonexistent/cdrom") as player:
        box = player.window("Application Error")
        assert not player.has_window(TITLE)
        text = player.stderr()
        first, second = re.search(r"Application Error: (.*)\n(.*)\n", text).groups()
        assert re.fullmatch(r"Exception EMCIDeviceError in module brolt-player at [0-9A-F]{8}\.", first)
        assert "/nonexistent/cdrom" in second and second.endswith(".")
        player.key(box, "Return")
        assert player.wait() == 1
        assert not find_windows(TITLE, player.pid)


# Started from another folder than the image's: the image's own references must still resolve.
@pytest.mark.parametrize("image", ["three-tracks.cue", "three-tracks.toc", "renamed.cue"])
def test_good_image_opens_the_player_window_and_closing_it_ends_with_0(image):
    with Player(DISCS / image, cwd="/") as player:
        window = player.window(TITLE)
        geometry = Geometry(window)
        assert (geometry.width, geometry.height) == (334, 265)
        left, _, top, _ = frame_extents(window)
        # The outer corner of the frame sits at the designed place.
        assert (geometry.x - left, geometry.y - top) == (465, 142)
        player.close(window)
        assert player.wait() == 0


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGHUP, signal.SIGINT],
                         ids=["SIGTERM", "SIGHUP", "SIGINT"])
def test_termination_signals_end_with_0(number):
    with Player(GOOD_DISC) as player:
        player.window(TITLE)
        player.signal(number)
        assert player.wait() == 0


def test_quit_while_playing_stops_the_sound_then_ends_with_0():
    with Recorder() as recorder, Player(GOOD_DISC) as player:
        window = player.window(TITLE)
        player.click(window, 36, 195)  # PLAY
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), timeout=5, what="sound")
        player.click(window, 300, 8)  # Quit
        assert player.wait() == 0
        ended_at = len(recorder.bytes_so_far())
        time.sleep(0.5)
        after = recorder.bytes_so_far()[ended_at:]
        assert len(after) > 0 and is_silent(after)
