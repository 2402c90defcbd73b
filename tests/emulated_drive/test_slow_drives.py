# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program on emulated drives slower than the speed asked, as many are (slim USB drives
read audio at 2x to 4x whatever they are told), which seek slowly, spin down when idle and jitter
by 40 frames: a minute and more of play, heard bit for bit."""

import time

import pytest

from harness import FRAME_BYTES, Recorder, is_silent, wait_until
from reliability import NEXT, PAWS, PLAY, STOP, quit
from test_player_on_drive import (DROPOUT, OPENING, SECOND, assert_heard, audio_disc, bus, drive, heard,  # noqa: F401
                                  program, read_to)

pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

# Drives slower than the speed asked (slim USB drives read audio at 2x to 4x whatever they are
# told), which seek slowly and jitter by 40 frames. What is heard is the disc, bit for bit,
# across the songs' boundaries: where the drive cannot keep ahead of fully verified reads, they
# are checked by their overlap alone, and each fresh read joins the audio in hand (the disc's and
# the songs' openings kept in memory) sample for sample. A drive too slow even for that plays on,
# broken off where the sound server runs out.
SPIN = dict(seek_base_ms=120, spin_down_s=6, spin_up_ms=3000)
SLOW_DRIVES = [
    ("8x, 10 ms seeks", dict(max_speed=8, seek_base_ms=10, seed=43), True),
    ("4x, 120 ms seeks, spin-up 3 s after 6 s", dict(max_speed=4, seed=41, **SPIN), True),
    ("2x, 120 ms seeks, spin-up 3 s after 6 s", dict(max_speed=2, seed=42, **SPIN), False),
]
PLAYED_SECONDS = 70


@pytest.mark.parametrize("timing, keeps_up", [(t, k) for _, t, k in SLOW_DRIVES], ids=[n for n, _, _ in SLOW_DRIVES])
def test_a_drive_slower_than_asked_plays_the_disc_bit_identical(drive, bus, timing, keeps_up):
    disc = audio_disc((20, 25, 30, 10), seed=32, time_scale=1, jitter=40, seek_ms_per_sector=0.0005)
    disc.options.update(timing)  # its seed is the drive's jitter's
    rest = timing.get("spin_down_s", 0) + 1
    edge = SECOND // 20 + 41 * FRAME_BYTES
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        wait_until(lambda: read_to(drive) >= OPENING and time.monotonic() - drive.asked(r"^read cd ")[-1][0] > 1, 60,
                   what="the opening read")
        time.sleep(rest)  # the drive spins down
        start = len(recorder.bytes_so_far())
        running.click(PLAY)
        time.sleep(PLAYED_SECONDS + 1)
        running.click(PAWS)
        time.sleep(0.5)
        played = recorder.bytes_so_far()[start:]
        time.sleep(rest)
        paused_at = len(recorder.bytes_so_far())
        running.click(PAWS)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()[paused_at:]), 10, what="play resumed")
        running.click(NEXT)
        running.wait_readout("04")
        heard(recorder, disc.track_bytes(4), start=paused_at)
        stderr = running.player.stderr()
        print(stderr)  # shown when the case fails
        assert quit(running.player, running.window) == 0
    assert "does not line up" not in stderr
    if keeps_up:
        assert_heard(played, disc.audio[:PLAYED_SECONDS * SECOND], recorder, edge=edge)
        assert DROPOUT not in stderr
    else:
        # Too slow even for checking by overlap: play goes on, broken off where the drive falls
        # behind, and has come well into the disc by the end.
        heard_audio = played.rstrip(b"\0")
        heard_audio = heard_audio[:len(heard_audio) - len(heard_audio) % FRAME_BYTES]
        at = disc.audio.find(heard_audio[-SECOND // 5:-SECOND // 10])
        assert at > PLAYED_SECONDS // 2 * SECOND, f"play had come {at / SECOND:.1f} s into the disc"


def test_play_before_the_opening_was_read_leaves_it_for_later(drive, bus):  # noqa: F811
    # PLAY at once on a disc just put in: its run reads the opening as it plays it, and STOP
    # comes before it got far. The rest of the opening is read once the run has ended, so PLAY
    # from the start on the spun-down drive plays seconds from memory, with no dropout.
    disc = audio_disc((20, 10), seed=33, time_scale=1, jitter=40, seek_ms_per_sector=0.0005)
    disc.options.update(max_speed=4, seed=44, **SPIN)
    with Recorder() as recorder, program(drive, bus) as running:
        drive.insert(disc)
        running.wait_readout("01", "00:00", timeout=10)
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), 15, what="sound")
        running.click(STOP)
        time.sleep(SPIN["spin_down_s"] + 4)  # the rest of the opening read, then the drive spins down
        start = len(recorder.bytes_so_far())
        before = len(running.player.stderr())
        running.click(PLAY)
        time.sleep(7)
        played = recorder.bytes_so_far()[start:]
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    assert DROPOUT not in stderr[before:], stderr
    assert_heard(played, disc.audio[:6 * SECOND], recorder, edge=SECOND // 20 + 41 * FRAME_BYTES)
