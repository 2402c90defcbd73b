# SPDX-License-Identifier: GPL-3.0-or-later
"""A drive named on the command line as the desktop names it when an audio CD goes in: cdda://
addresses and device files, on the emulated drive. The disc is opened and played from its start,
whatever BROLT_CD_DEVICE says."""

import pytest

from emulateddrive import EmulatedDrive, audio_disc
from harness import Player, Recorder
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
