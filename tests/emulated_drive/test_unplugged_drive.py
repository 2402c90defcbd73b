# SPDX-License-Identifier: GPL-3.0-or-later
"""A USB drive pulled out while the real program plays, and put back: its node goes away (what
was opened on it answers ENODEV for good) and comes back at the same path or at another. Play
stops at once, the readout and the desktop's media controls say stopped with no disc, the window
answers throughout, the drive is not asked again and again while it is gone, and once it is back
the disc shows, stays shown, and PLAY is heard. And a drive whose every command fails in its transport for a
while, or that is not ready for a while: play goes on from what is in hand, the drive is asked again at
a growing pause, and once it recovers the disc plays on seamless; one that goes on failing is given up
as a drive gone, asked nothing but whether it answers, and found again once it does."""

import re
import time

import pytest

from test_player_on_drive import (DROPOUT, OPENING, SECOND, TITLE, Running, assert_heard, bus, drive, heard,  # noqa: F401
                                  playerctl, program, read_to)
from emulateddrive import EmulatedDrive, audio_disc
from harness import Player, Recorder, aligned_find, is_silent, wait_until
from reliability import PAWS, PLAY, START_TIMEOUT, error_boxes, quit, responds, started

NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack"
# pyatspi still calls libatspi's older names.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")
GONE_SECONDS = 4
# How long a drive plugged back in is watched before PLAY: several of the player's polls.
BACK_SECONDS = 5
# A poll a second while the drive is gone, each at most a look at its node: far below the millions
# of commands of a reader trying a dead descriptor again and again.
MOST_COMMANDS_GONE = 12 * GONE_SECONDS


def track_id():
    return playerctl("metadata", "mpris:trackid").strip("'")


def commands_between(drive, start, end):
    return [what for stamp, what in drive.asked(r".") if start <= stamp < end]


@pytest.mark.parametrize("named, first, back, paused", [
    (True, None, None, False),
    (False, "/dev/sr0", "/dev/sr1", False),
    (True, None, None, True),
], ids=["the path named, back at it", "the system's drive, back at another node", "while paused"])
def test_a_drive_unplugged_while_playing_and_plugged_in_again(tmp_path, bus, named, first, back, paused):  # noqa: F811
    drive = EmulatedDrive(tmp_path, device=first, other_nodes=[back] if back else [])
    disc = audio_disc((20, 4), seed=41)
    drive.insert(disc)
    env = {**drive.env(), **bus.env}
    with Recorder() as recorder, Player(drive.device if named else None, env=env) as player:
        kind, window = started(player)
        assert kind == "player", player.stderr()
        running = Running(player, window, bus.frame(player.pid, TITLE))
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
        time.sleep(1.5)
        if paused:
            running.click(PAWS)
            wait_until(lambda: playerctl("status") == "Paused", 3, interval=0.1, what="paused")

        unplugged = time.monotonic()
        drive.unplug()
        wait_until(lambda: playerctl("status") == "Stopped", 3, interval=0.1, what="stopped once unplugged")
        stopped_at = len(recorder.bytes_so_far())
        running.wait_readout("00", "00:00", timeout=3)
        assert track_id() == NO_TRACK
        assert responds(player, window)
        time.sleep(GONE_SECONDS)
        # What the server still had when play stopped may be heard for a moment, then nothing.
        assert is_silent(recorder.bytes_so_far()[stopped_at + SECOND // 2:])
        assert playerctl("status") == "Stopped"
        assert responds(player, window)
        assert not error_boxes(player)

        plugged = time.monotonic()
        drive.plug_in(back)
        gone = commands_between(drive, unplugged, plugged)
        assert len(gone) <= MOST_COMMANDS_GONE, f"{len(gone)} commands while gone: {gone[:20]}"
        running.wait_readout("01", "00:00", timeout=10)
        wait_until(lambda: track_id() != NO_TRACK, 3, interval=0.1, what="the disc in the media controls")
        # Back for good: the disc still shows some polls later, and the drive was found once.
        time.sleep(BACK_SECONDS)
        assert track_id() != NO_TRACK, "the disc vanished again after the drive came back"
        running.wait_readout("01", "00:00", timeout=1)
        assert player.stderr().count("found again") == 1, player.stderr()
        back_at = len(recorder.bytes_so_far())
        running.click(PLAY)
        heard(recorder, disc.track_bytes(1), start=back_at)
        wait_until(lambda: playerctl("status") == "Playing", 3, interval=0.1, what="playing again")
        stderr = player.stderr()
        assert quit(player, window) == 0
    assert "unreadable" not in stderr.lower(), stderr
    if back:
        assert drive.asked(rf"^plugged in at {back}$")


# The disc leaves while the player plays from what it holds, the drive resting between its
# bursts: the player asks the drive between reads, stops within a poll (the sound too), shows no
# disc, and plays the disc once it is back.
@pytest.mark.parametrize("how", ["tray opened", "disc taken out", "disc taken out, its change seen by another"])
def test_a_disc_leaving_while_the_drive_rests_stops_play(drive, bus, how):  # noqa: F811
    disc = audio_disc((30,), seed=43, time_scale=1, max_speed=24)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
        # The first burst read, the drive resting.
        wait_until(lambda: time.monotonic() - drive.asked(r"^read cd ")[-1][0] > 1.5, 30, what="the drive at rest")
        if how == "tray opened":
            drive.open_tray()
        else:
            drive.remove(unnoticed=how.endswith("another"))
        wait_until(lambda: playerctl("status") == "Stopped", 3, interval=0.1, what="stopped once the disc left")
        stopped_at = len(recorder.bytes_so_far())
        running.wait_readout("00", "00:00", timeout=3)
        wait_until(lambda: track_id() == NO_TRACK, 3, interval=0.1, what="no disc in the media controls")
        time.sleep(1)
        # What the server still had when play stopped may be heard for a moment, then nothing.
        assert is_silent(recorder.bytes_so_far()[stopped_at + SECOND // 2:])
        assert responds(running.player, running.window)
        assert not error_boxes(running.player)
        drive.insert(disc)
        running.wait_readout("01", "00:00", timeout=10)
        back_at = len(recorder.bytes_so_far())
        running.click(PLAY)
        heard(recorder, disc.track_bytes(1), start=back_at)
        assert quit(running.player, running.window) == 0


def fail(drive, kind, each_ms):
    """Every command of the drive's fails in its transport (error, reset, timeout, each after
    `each_ms`), or, for "not ready", every command about its disc finds it not ready."""
    if kind == "not ready":
        drive.not_ready()
    else:
        drive.transport_errors(kind, each_ms)


def failed_commands(drive, start, end):
    return [what for what in commands_between(drive, start, end)
            if what.startswith("transport") or what.startswith("not ready")]


# Each failing command answers at once (an error), after a bus reset, or after a time-out; or the
# drive answers that it is not ready.
@pytest.mark.parametrize("kind, each_ms", [("error", 0), ("reset", 200), ("timeout", 1000), ("not ready", 0)])
def test_a_drive_failing_in_its_transport_for_a_while_plays_on(drive, bus, kind, each_ms):  # noqa: F811
    disc = audio_disc((20,), seed=42, time_scale=1, max_speed=24)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        wait_until(lambda: read_to(drive) >= OPENING and time.monotonic() - drive.asked(r"^read cd ")[-1][0] > 1, 30,
                   what="the opening read")
        # PLAY plays the disc's opening from memory while the drive fails behind it.
        failing = time.monotonic()
        fail(drive, kind, each_ms)
        running.click(PLAY)
        time.sleep(3)
        assert playerctl("status") == "Playing"
        assert responds(running.player, running.window)
        assert not error_boxes(running.player)
        recovered = time.monotonic()
        drive.recover()
        time.sleep(9)
        pcm = recorder.stop()
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    failed = failed_commands(drive, failing, recovered)
    assert failed, "the drive was not asked while it failed"
    # Paranoia's drive layer tries a failed read a few times over at once (some 9 commands), then
    # the player waits 0.25 s, 0.5 s, 1 s, 2 s before it asks again.
    assert len(failed) <= 60, f"{len(failed)} failed commands in 3 s"
    assert_heard(pcm, disc.audio[:10 * SECOND], recorder)
    assert DROPOUT not in stderr
    assert "unreadable" not in stderr.lower(), stderr


# How long the player goes on asking a drive that keeps failing, at most, before it gives it up:
# its own bound, and the failed read that runs past it.
GIVING_UP_SECONDS = 20 + 5


# A drive that goes on failing: every command times out in its transport (after 2 s), or the drive
# answers NOT READY about its disc for good. Play stops once the player gives the drive up, as for
# a drive pulled out: no disc shown, the window answering; the drive is then asked only whether it
# answers (TEST UNIT READY, one question at a time, about once a second), never opened afresh,
# until it does; its disc then shows, stays shown, and PLAY is heard.
@pytest.mark.parametrize("kind, each_ms", [("timeout", 2000), ("not ready", 0)])
def test_a_drive_that_goes_on_failing_is_given_up_and_found_once_it_answers(drive, bus, kind, each_ms):  # noqa: F811
    disc = audio_disc((30,), seed=44, time_scale=1, max_speed=24)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
        fail(drive, kind, each_ms)
        wait_until(lambda: playerctl("status") == "Stopped", GIVING_UP_SECONDS + 10, interval=0.2,
                   what="play stopped with the drive given up")
        running.wait_readout("00", "00:00", timeout=3)
        wait_until(lambda: track_id() == NO_TRACK, 3, interval=0.1, what="no disc in the media controls")
        assert responds(running.player, running.window)
        given_up = time.monotonic()
        time.sleep(GONE_SECONDS)
        recovered = time.monotonic()
        asked = commands_between(drive, given_up, recovered)
        drive.recover()
        # Only TEST UNIT READY reaches the drive (a packet of opcode 0): no read, no table of contents.
        failed = failed_commands(drive, given_up, recovered)
        assert failed and all(re.search(r"(0x5393 0x00|command 0x00)$", what) for what in failed), asked[:20]
        assert not [what for what in asked if what.startswith(("read cd", "toc", "read toc"))], asked[:20]
        # About one a second, at the player's look.
        assert len(failed) <= GONE_SECONDS + 2, f"{len(failed)} questions in {GONE_SECONDS} s: {asked[:20]}"
        assert playerctl("status") == "Stopped"
        running.wait_readout("01", "00:00", timeout=10)
        wait_until(lambda: track_id() != NO_TRACK, 3, interval=0.1, what="the disc in the media controls")
        time.sleep(BACK_SECONDS)
        assert track_id() != NO_TRACK, "the disc vanished again after the drive answered"
        back_at = len(recorder.bytes_so_far())
        running.click(PLAY)
        heard(recorder, disc.track_bytes(1), start=back_at)
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    assert "taken as gone until it answers again" in stderr, stderr
    assert stderr.count("answers again") == 2, stderr  # the one giving up, and the one finding it
