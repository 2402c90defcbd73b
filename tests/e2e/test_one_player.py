# SPDX-License-Identifier: GPL-3.0-or-later
"""One player a session, as the desktop starts it: a later start hands its disc to the running
player, which plays it from its first sample with nothing of the old disc after it, while the later
start ends with exit code 0 and no window of its own; a disc the running player refuses is said on
the later start's stderr with exit code 1, and the old disc plays on. Two starts at once give one
player; a player that holds the name but does not answer leaves the new start to play on its own.
A sheet dropped on the window from a file manager's drag opens the same way; other drops are
refused."""

import os
import subprocess
import sys
from contextlib import contextmanager

import pytest

from harness import (DISCS, FRAME_BYTES, PLAYER, RATE, Geometry, Player, Recorder, aligned_find,
                     assert_played_as_disc, find_windows, run, wait_until)

TITLE = "Temra Sound"
SECOND = RATE * FRAME_BYTES
OLD = DISCS / "long.cue"
NEW = DISCS / "three-tracks.cue"
# The old disc is never heard past its first half minute here.
OLD_AUDIO = (DISCS / "long.bin").open("rb").read(30 * SECOND)
NEW_AUDIO = (DISCS / "three-tracks.bin").read_bytes()
# A recording loses the first few milliseconds a new stream plays.
LOST_LEAD_IN = SECOND // 20
BUS_NAME = "io.example.zbq.BroltPlayer"


def found_after(recorder, audio, since, at_second=0.2):
    """Where a tenth of a second of `audio` from `at_second` in is in the recording past byte
    `since`, or -1."""
    start = int(at_second * RATE) * FRAME_BYTES
    return aligned_find(recorder.bytes_so_far(), audio[start:start + SECOND // 10], since)


def old_disc_plays_on(recorder, since):
    """The second of recording after byte `since` is the old disc's audio, and none of the new."""
    wait_until(lambda: len(recorder.bytes_so_far()) >= since + SECOND, 10, what="a second of recording")
    heard = recorder.bytes_so_far()[since + SECOND // 2:since + SECOND // 2 + 4096]
    assert aligned_find(OLD_AUDIO, heard) >= 0, "the old disc is no longer heard"
    assert found_after(recorder, NEW_AUDIO, since) < 0


def new_disc_heard_from_its_first_sample(recorder, since):
    """Waits for the new disc in the recording after byte `since`; from its first sample on, every
    sample heard is the new disc's (but for the monitor's lost lead-in), so nothing of the old
    disc comes after it."""
    at = wait_until(lambda: found_after(recorder, NEW_AUDIO, since) + 1, 10, what="the new disc") - 1
    origin = at - SECOND // 5  # where the new disc's first sample is in the recording
    wait_until(lambda: len(recorder.bytes_so_far()) >= at + SECOND, 10, what="a second of the new disc")
    heard = recorder.bytes_so_far()
    # Back from the probe to where the new disc is first heard: before it the monitor may keep a
    # few milliseconds of the old stream, which the server rewound to start the new one.
    first = at
    while first - FRAME_BYTES >= max(origin, since) and \
            heard[first - FRAME_BYTES:first] == NEW_AUDIO[first - FRAME_BYTES - origin:first - origin]:
        first -= FRAME_BYTES
    assert first - origin <= LOST_LEAD_IN, f"the new disc is heard from {(first - origin) / SECOND:.3f} s"
    played = heard[first:at + SECOND]
    assert_played_as_disc(played, NEW_AUDIO[first - origin:first - origin + len(played)], first - origin,
                          recorder, first)


def later_start(*args, cwd=None, env=None):
    environment = {**os.environ, "BROLT_CD_DEVICE": str(OLD), **(env or {})}
    return subprocess.run([PLAYER, *args], cwd=cwd, env=environment, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=20)


@pytest.fixture
def running():
    """The player started on the old disc, playing it, with the recorder on."""
    with Recorder() as recorder, Player(OLD, args=[str(OLD)]) as player:
        window = player.window(TITLE)
        wait_until(lambda: found_after(recorder, OLD_AUDIO, 0) >= 0, 10, what="the old disc")
        yield player, window, recorder


@pytest.mark.parametrize("form", ["relative path", "file address"])
def test_a_later_start_hands_its_disc_to_the_running_player(running, form):
    player, window, recorder = running
    since = len(recorder.bytes_so_far())
    args, cwd = ([NEW.name], DISCS) if form == "relative path" else ([NEW.as_uri()], None)
    done = later_start(*args, cwd=cwd)
    assert (done.returncode, done.stderr) == (0, "")
    new_disc_heard_from_its_first_sample(recorder, since)
    assert find_windows(TITLE) == [window]
    assert player.process.poll() is None
    # The desktop's controls follow: the new disc's first track, 4 s long.
    assert run("playerctl", "-p", "brolt_player", "metadata", "mpris:length").stdout.strip() == "4000000"


def test_a_later_start_without_a_disc_brings_the_running_player_to_the_front(running):
    player, window, recorder = running
    run("xdotool", "windowminimize", "--sync", str(window))
    wait_until(lambda: not find_windows(TITLE), 5, what="the window minimised")
    since = len(recorder.bytes_so_far())
    # Whatever the variable names: the running player stays on its disc.
    done = later_start(env={"BROLT_CD_DEVICE": str(NEW)})
    assert (done.returncode, done.stderr) == (0, "")
    wait_until(lambda: find_windows(TITLE) == [window], 5, what="the window shown again")
    old_disc_plays_on(recorder, since)


@pytest.mark.parametrize("case", ["not a disc image", "no such file", "a sheet with no tracks", "another scheme"])
def test_a_disc_the_running_player_refuses_is_said_by_the_later_start(running, tmp_path, case):
    player, window, recorder = running
    name = {"not a disc image": tmp_path / "notes.txt", "no such file": tmp_path / "missing.cue",
            "a sheet with no tracks": tmp_path / "empty.cue", "another scheme": "smb://server/album.cue"}[case]
    if case == "not a disc image":
        name.write_text("not a disc\n")
    if case == "a sheet with no tracks":
        name.write_text('REM GENRE "none"\n')
    since = len(recorder.bytes_so_far())
    done = later_start(str(name))
    assert done.returncode == 1
    assert done.stderr.startswith("brolt-player: ") and str(name) in done.stderr
    assert len(done.stderr.splitlines()) == 1, done.stderr
    old_disc_plays_on(recorder, since)
    assert find_windows(TITLE) == [window]


def test_two_starts_at_once_give_one_player():
    with Player(NEW) as one, Player(NEW) as other:
        wait_until(lambda: one.process.poll() is not None or other.process.poll() is not None, 10,
                   what="one start to end")
        ended, stays = (one, other) if one.process.poll() is not None else (other, one)
        assert ended.process.returncode == 0, ended.stderr()
        window = stays.window(TITLE)
        assert find_windows(TITLE) == [window]
        assert stays.process.poll() is None


def test_a_player_that_does_not_answer_leaves_the_new_start_on_its_own():
    # Holds the name and never answers: a player hung in its window's thread.
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import dbus, sys\n"
         "bus = dbus.SessionBus()\n"
         f"assert bus.request_name({BUS_NAME!r}, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) == 1\n"
         "print('held', flush=True)\n"
         "sys.stdin.read()\n"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline().strip() == "held"
        with Recorder() as recorder, Player(OLD, args=[str(NEW)]) as player:
            player.window(TITLE)
            new_disc_heard_from_its_first_sample(recorder, 0)
            assert "does not answer" in player.stderr()
    finally:
        holder.stdin.close()
        holder.wait(timeout=5)


@contextmanager
def dragged(files, onto):
    """Drags `files` from a window of the test's own onto the middle of the window `onto`, as a
    file manager does; gives what the drop ended with, "accepted" or "refused". The source stays
    while the test goes on: the target asks it for the data after the drop."""
    source = subprocess.Popen([os.environ["BROLT_DRAG_SOURCE"], *map(str, files)], stdout=subprocess.PIPE,
                              text=True)
    try:
        assert source.stdout.readline().strip() == "shown"
        window = wait_until(lambda: find_windows("drag source"), 10, what="the drag source")[0]
        start, end = Geometry(window), Geometry(onto)
        run("xdotool", "mousemove", str(start.x + 60), str(start.y + 60))
        run("xdotool", "mousedown", "1")
        to = (end.x + end.width // 2, end.y + end.height // 2)
        for step in range(1, 11):
            x = start.x + 60 + (to[0] - start.x - 60) * step // 10
            y = start.y + 60 + (to[1] - start.y - 60) * step // 10
            run("xdotool", "mousemove", "--sync", str(x), str(y))
        run("xdotool", "sleep", "0.2", "mouseup", "1")
        yield source.stdout.readline().strip()
    finally:
        source.kill()
        source.wait()


@pytest.mark.parametrize("files, outcome", [
    ([NEW], "accepted"),
    ([NEW, DISCS / "eight-seconds.cue"], "accepted"),  # of several, the first
    ([DISCS / "three-tracks.bin"], "refused"),
    ([DISCS / "discs.json", NEW], "refused"),  # the first decides
], ids=["a sheet", "two sheets", "an audio file", "another file first"])
def test_a_sheet_dropped_on_the_window_opens_it(running, files, outcome):
    player, window, recorder = running
    since = len(recorder.bytes_so_far())
    with dragged(files, window) as ended:
        assert ended == outcome
        if outcome == "accepted":
            new_disc_heard_from_its_first_sample(recorder, since)
        else:
            old_disc_plays_on(recorder, since)
    assert player.process.poll() is None
