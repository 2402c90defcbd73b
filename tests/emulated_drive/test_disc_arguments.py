# SPDX-License-Identifier: GPL-3.0-or-later
"""A drive named on the command line as the desktop names it when an audio CD goes in: cdda://
addresses and device files, on the emulated drive. The disc is opened and played from its start,
whatever BROLT_CD_DEVICE says; named to a later start, it goes to the player already running."""

import os
import subprocess
from pathlib import Path

import pytest

from emulateddrive import EmulatedDrive, audio_disc
from harness import PLAYER, Player, Recorder, find_windows
from test_player_on_drive import heard

TITLE = "Temra Sound"


@pytest.mark.parametrize("node, argument", [
    ("/dev/sr0", "cdda://sr0"),
    ("/dev/sr0", "cdda://sr0/"),
    ("/dev/sr0", "cdda:///dev/sr0"),
    ("/dev/sr0", "/dev/sr0"),
    ("/dev/cdrom", "cdda://"),
], ids=["cdda://sr0", "cdda://sr0/", "cdda:///dev/sr0", "the device file", "cdda:// for the system's drive"])
def test_a_drive_named_as_the_desktop_names_it_plays_from_its_start(tmp_path, node, argument):
    drive = EmulatedDrive(tmp_path, device=node)
    disc = audio_disc((3, 2), seed=61)
    drive.insert(disc)
    with Recorder() as recorder, Player("/nonexistent/the-variable-s-drive", env=drive.env(),
                                        args=[argument]) as player:
        window = player.window(TITLE, timeout=30)
        heard(recorder, disc.track_bytes(1), timeout=30, what="the disc's opening, with no click")
        player.close(window)
        assert player.wait() == 0
        assert "Application Error" not in player.stderr()
    assert drive.asked(r"^read cd ")


@pytest.mark.parametrize("argument", ["cdda://sr0", "/dev/sr0"])
def test_a_later_start_naming_the_drive_hands_it_to_the_running_player(tmp_path, argument):
    # The running player plays an image; the desktop's start for the audio CD put in goes to it.
    drive = EmulatedDrive(tmp_path, device="/dev/sr0")
    disc = audio_disc((3, 2), seed=62)
    drive.insert(disc)
    image = Path(os.environ["BROLT_DISCS"]) / "long.cue"
    with Recorder() as recorder, Player(image, env=drive.env(), args=[str(image)]) as running:
        window = running.window(TITLE, timeout=30)
        later = subprocess.run([PLAYER, argument], env=running.env, capture_output=True, text=True,
                               stdin=subprocess.DEVNULL, timeout=30)
        assert (later.returncode, later.stderr) == (0, "")
        heard(recorder, disc.track_bytes(1), timeout=30, what="the drive's disc")
        assert find_windows(TITLE) == [window]
        running.close(window)
        assert running.wait() == 0
