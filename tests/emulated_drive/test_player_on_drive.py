# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program on the emulated drive, through libcdio's GNU/Linux driver and paranoia: what
a listener hears (recorded from the sink's monitor, compared sample for sample with the disc),
what the readout and the desktop's media controls show, with the drive's faults, discs with
data tracks, and discs put in and taken out while the program runs."""

import re
import signal
import subprocess
import time
from contextlib import contextmanager

import pytest

from accessibilitybus import AccessibilityBus, children, text
from emulateddrive import (SECTOR, Disc, EmulatedDrive, Track, audio_disc, cdtext_packs, enhanced_disc, garbage_packs,
                           mixed_mode_disc)
from harness import (RATE, FRAME_BYTES, Player, Recorder, aligned_find, assert_played_as_disc, find_windows,
                     heard_as_played, is_silent, wait_until)
from reliability import (ABOUT, INFO_TITLE, OK, NEXT, PAWS, PLAY, PREV, QUIT, START_TIMEOUT, STOP, click, error_boxes, quit, responds,
                         started)

TITLE = "Temra Sound"
SECOND = RATE * FRAME_BYTES
OPENING = 6 * 75  # the sectors of a disc's opening that the program keeps in memory
DROPOUT = "ran out of audio"
# pyatspi still calls libatspi's older names.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")


@pytest.fixture(scope="module")
def bus():
    accessibility = AccessibilityBus()
    yield accessibility
    accessibility.stop()


@pytest.fixture
def drive(tmp_path):
    return EmulatedDrive(tmp_path)


class Running:
    def __init__(self, player, window, frame):
        self.player, self.window, self.frame = player, window, frame

    def click(self, point):
        click(self.player, self.window, point)

    def readout(self):
        labels = children(self.frame)[8:10]
        return text(labels[0]), text(labels[1])

    def wait_readout(self, track=None, time_text=None, timeout=10):
        """time_text is the time shown, or a test of it."""
        def shown():
            now = self.readout()
            return ((track is None or now[0] == track) and
                    (time_text is None or (time_text(now[1]) if callable(time_text) else now[1] == time_text)))
        try:
            wait_until(shown, timeout, what=f"readout {track} {time_text}")
        except AssertionError as timed_out:
            raise AssertionError(f"{timed_out} (now {self.readout()})") from None


@contextmanager
def program(drive, bus, device="drive"):
    """The program on the drive; device None leaves it to find the system's drive."""
    env = {**drive.env(), **bus.env}
    with Player(drive.device if device == "drive" else device, env=env) as player:
        kind, window = started(player)
        assert kind == "player", player.stderr()
        yield Running(player, window, bus.frame(player.pid, TITLE))


def playerctl(*args):
    result = subprocess.run(["playerctl", "-p", "brolt_player", *args], capture_output=True, text=True, timeout=10)
    return result.stdout.strip()


def assert_heard(pcm, expected, recorder, edge=SECOND // 20, offset=0, end_edge=None):
    """`expected`, less a little at each edge (`end_edge` at its end, by default `edge`), is in
    the recording as one seamless stretch (at whatever constant offset); the monitor may miss a
    stream's first milliseconds. A recording that departs where PipeWire counted a graph cycle
    run late skips. `pcm` is the recording from its byte `offset` on."""
    body = expected[edge:len(expected) - (edge if end_edge is None else end_edge)]
    at = aligned_find(pcm, body[:SECOND // 10])
    assert at >= 0, "the opening is not in the recording"
    played = pcm[at:at + len(body)]
    assert len(played) == len(body), f"only {len(played) / SECOND:.2f} s recorded"
    assert_played_as_disc(played, body, edge, recorder, offset + at)


def heard(recorder, track, start=0, timeout=10, what="the track heard"):
    """Waits until the opening of a track (a little into it) is in the recording; a late cycle of
    PipeWire's in it skips."""
    with heard_as_played(recorder):
        wait_until(lambda: aligned_find(recorder.bytes_so_far(), track[SECOND // 10:SECOND // 5], start) >= 0,
                   timeout, what=what)


def wait_stopped(timeout):
    wait_until(lambda: playerctl("status") == "Stopped", timeout, interval=0.2, what="play to end")


# The disc plays to its last sample as recorded; jitter and wrong sectors must come out seamless.
# On a drive that jitters, the disc's last sectors have nothing after them to place a read by; a
# reading longer than the opening held in memory goes on from it lined up, a few samples off the
# sectors, to the disc's end (an 8x drive with 10 ms seeks, in its own time).
@pytest.mark.parametrize("faults", [
    {},
    {"jitter": 40, "seed": 3},
    {"jitter": 40, "seed": 7, "time_scale": 1, "max_speed": 8, "seek_base_ms": 10, "tracks": (3, 2, 2)},
    {"wrong_once": [(40, 41), (200, 203), (330, 330)]},
], ids=["clean", "jitter 40 frames", "jitter 40 frames, read on from the opening", "sectors wrong once"])
def test_the_disc_plays_bit_identical_to_its_end(drive, bus, faults):
    disc = audio_disc(faults.pop("tracks", (2, 2, 2)), seed=21)
    disc.wrong_once = faults.pop("wrong_once", [])
    disc.options.update(faults)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
        running.wait_readout("03", timeout=15)
        wait_stopped(15)
        time.sleep(0.5)
        pcm = recorder.stop()
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    # Jitter is allowed a constant offset: the opening may lose that many frames (and the
    # monitor its first milliseconds). What follows is heard to the disc's last sample.
    assert_heard(pcm, disc.audio, recorder, edge=SECOND // 20 + 41 * FRAME_BYTES, end_edge=0)
    assert DROPOUT not in stderr
    assert drive.reads(), "nothing was read through the drive"


# Paranoia places a jittering drive's reads by what they overlap, and the disc's first sector has
# nothing before it: with these seeds of the drive's jitter, the first reading of the opening
# leaves that sector unplaced. It is read again rather than counted unreadable, and PLAY plays the
# opening, held in memory, from its first sample.
@pytest.mark.parametrize("seed", [13, 18, 20])
def test_a_jittering_drive_gives_the_discs_first_sector(drive, bus, seed):
    disc = audio_disc((8, 4), seed=21, jitter=40)
    disc.options.update(seed=seed)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        wait_until(lambda: read_to(drive) >= OPENING and time.monotonic() - drive.asked(r"^read cd ")[-1][0] > 0.5, 30,
                   what="the opening read")
        running.click(PLAY)
        heard(recorder, disc.track_bytes(1))
        time.sleep(3)
        pcm = recorder.stop()
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    assert "unreadable" not in stderr.lower(), stderr
    assert_heard(pcm, disc.audio[:3 * SECOND], recorder, edge=SECOND // 20 + 41 * FRAME_BYTES)


def test_transport_commands_and_the_readout_follow_the_drive(drive, bus):
    disc = audio_disc((4, 4, 4), seed=22)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.wait_readout("01", "00:00")
        running.click(PLAY)
        # The readout ticks once a second whenever the window's timer does, so it may pass from
        # 00:00 straight to 00:02.
        running.wait_readout("01", lambda shown: shown != "00:00")
        running.click(NEXT)
        running.wait_readout("02")
        heard(recorder, disc.track_bytes(2))
        # While stopped the position stands still, so PREV meets the very start of a track.
        running.click(STOP)
        running.wait_readout("01", "00:00")
        running.click(NEXT)
        running.wait_readout("02", "00:00")
        running.click(NEXT)
        running.wait_readout("03", "00:00")
        running.click(PREV)  # at the start of track 3: to track 2
        running.wait_readout("02", "00:00")
        running.click(PLAY)
        heard(recorder, disc.track_bytes(2), start=len(recorder.bytes_so_far()))
        running.click(PAWS)
        time.sleep(0.6)
        paused_at = len(recorder.bytes_so_far())
        time.sleep(0.6)
        assert is_silent(recorder.bytes_so_far()[paused_at:])
        running.click(PAWS)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()[paused_at:]), 10, what="play resumed")
        running.click(STOP)
        running.wait_readout("01", "00:00")
        assert quit(running.player, running.window) == 0


def test_unreadable_sectors_play_on_keep_time_and_are_counted(drive, bus):
    disc = audio_disc((2, 2, 2), seed=23)
    disc.unreadable = [(160, 299)]  # nearly all of track 2
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        running.wait_readout("02", timeout=15)
        running.wait_readout("03", timeout=15)
        wait_stopped(15)
        pcm = recorder.stop()
        assert responds(running.player, running.window)
        assert not error_boxes(running.player)
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    assert_heard(pcm, disc.track_bytes(3), recorder)
    assert drive.asked(r"^sense 03/11/05$")
    assert re.search(r"unreadable.*\b\d+\b", stderr, re.IGNORECASE), \
        f"no count of unreadable sectors on stderr:\n{stderr}"


def test_a_data_cd_shows_as_a_drive_with_no_audio_disc(drive, bus):
    # A CD-ROM: one data track and nothing to play.
    drive.insert(Disc([Track(1, 0, 0x4)], 4 * 75, audio=bytes(4 * 75 * SECTOR), name="data"))
    with program(drive, bus) as running:
        wait_until(lambda: drive.asked(r"^toc header$"), 10, what="the disc read")
        time.sleep(1)
        running.wait_readout("00", "00:00", timeout=3)
        assert playerctl("metadata", "mpris:trackid").strip("'") == "/org/mpris/MediaPlayer2/TrackList/NoTrack"
        played = time.monotonic()
        running.click(PLAY)
        time.sleep(1)
        assert playerctl("status") == "Stopped"
        assert not [t for t, _ in drive.asked(r"^read cd ") if t > played], "the data track was read as audio"
        assert not error_boxes(running.player)
        assert quit(running.player, running.window) == 0


@pytest.mark.parametrize("make", [mixed_mode_disc, enhanced_disc], ids=["mixed mode", "enhanced"])
def test_data_tracks_are_never_heard_nor_counted(drive, bus, make):
    disc = make()
    drive.insert(disc)
    audio = [t for t in disc.tracks if t.audio]
    first, last = f"{audio[0].number:02d}", f"{audio[-1].number:02d}"
    # Where the last audio track really ends: the lead-out, or an Enhanced CD's first session's end.
    audio_end = len(disc.audio) // SECTOR
    problems = []

    def expect(ok, what):
        if not ok:
            problems.append(what)

    def settles(predicate, timeout=5):
        try:
            return bool(wait_until(predicate, timeout, interval=0.1))
        except AssertionError:
            return False

    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        heard(recorder, disc.track_bytes(audio[0].number))
        expect(settles(lambda: running.readout()[0] == first), f"PLAY shows {running.readout()}, not {first}")
        running.click(PREV)
        expect(settles(lambda: running.readout()[0] == first), f"PREV shows {running.readout()}, not {first}")
        running.click(NEXT)
        expect(settles(lambda: running.readout()[0] == last), f"NEXT shows {running.readout()}, not {last}")
        number = playerctl("metadata", "xesam:trackNumber")
        expect(number == str(audio[-1].number), f"the media controls show track {number}")
        length = int(playerctl("metadata", "mpris:length") or 0)
        expected = (audio_end - audio[-1].lsn) * 1_000_000 // 75
        expect(abs(length - expected) < 20_000, f"the last audio track is {length} us long, not {expected}")
        expect(settles(lambda: playerctl("status") == "Stopped", 15), "play went on past the audio")
        running.click(STOP)
        expect(settles(lambda: running.readout() == (first, "00:00")),
               f"STOP shows {running.readout()}, not {first} 00:00")
        for _ in range(len(disc.tracks)):
            running.click(NEXT)
        expect(settles(lambda: running.readout()[0] == last), f"NEXT past the audio shows {running.readout()}")
        assert quit(running.player, running.window) == 0
    # Paranoia itself reads a few sectors outside the audio (its probes of the drive's cache), and
    # a drive refuses those that are data: the log cannot tell what was played from those.
    assert not problems, "\n".join(problems)


@pytest.mark.parametrize("packs, album, title", [
    (cdtext_packs("Quiet Rooms", "The Emulators", ["Opening", "Middle", "Last"]), "Quiet Rooms", "Opening"),
    (b"", "", "Track 01"),
    (garbage_packs(30, 8), None, None),
], ids=["CD-Text", "none", "garbage packs"])
def test_cd_text_from_the_drive_reaches_the_media_controls(drive, bus, packs, album, title):
    disc = audio_disc((2, 2, 2), seed=24)
    disc.cdtext = packs
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
        shown = playerctl("metadata", "xesam:title")
        if title is not None:
            assert shown == title
            assert playerctl("metadata", "xesam:album") == album
        else:
            assert shown  # garbage names nothing in particular, but the disc plays
        assert quit(running.player, running.window) == 0


def test_no_disc_then_a_disc_put_in_taken_out_and_replaced(drive, bus):
    first, second = audio_disc((3, 3), seed=25, name="first"), audio_disc((2,), seed=26, name="second")
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        time.sleep(1.5)
        assert is_silent(recorder.bytes_so_far())
        drive.open_tray()
        time.sleep(1.2)
        drive.insert(first)
        running.wait_readout("01", "00:00", timeout=10)
        running.click(PLAY)
        heard(recorder, first.audio, what="the first disc heard")
        drive.remove()
        wait_until(lambda: playerctl("status") == "Stopped", 10, interval=0.2, what="stopped with the disc gone")
        taken_at = len(recorder.bytes_so_far())
        drive.insert(first)
        running.wait_readout("01", "00:00", timeout=10)
        drive.insert(second)
        time.sleep(1.5)
        running.click(PLAY)
        heard(recorder, second.audio, taken_at, what="the second disc heard")
        assert responds(running.player, running.window)
        assert quit(running.player, running.window) == 0


def test_without_a_device_named_the_system_drive_is_found(tmp_path, bus):
    drive = EmulatedDrive(tmp_path, device="/dev/cdrom")
    disc = audio_disc((2,), seed=27)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus, device=None) as running:
        running.click(PLAY)
        heard(recorder, disc.audio, what="the disc heard")
        assert quit(running.player, running.window) == 0
    assert drive.asked(r"^capability$")


def test_a_slow_drive_leaves_the_window_answering(drive, bus):
    # Put in while the program runs, a disc on a drive that takes a second and a half for every
    # answer: reading it must not hold the window, which opens About while the drive still works.
    with program(drive, bus) as running:
        inserted = time.monotonic()
        drive.insert(audio_disc((2, 2, 2), seed=28, answer_ms=1500, time_scale=1))
        wait_until(lambda: [t for t, _ in drive.asked(r"^toc header$") if t > inserted], 30,
                   what="the disc being read")
        click(running.player, running.window, ABOUT)
        info = running.player.window(INFO_TITLE, timeout=120)
        seen = time.monotonic()
        wait_until(lambda: drive.asked(r"^inquiry$"), 120, what="the disc read to its end")
        assert drive.asked(r"^inquiry$")[-1][0] > seen, "the window waited for the drive"
        click(running.player, info, OK)
        assert quit(running.player, running.window) == 0


def read_to(drive):
    """How far into the disc the drive has been read with no gap from its start: the single
    sectors libcdio and paranoia probe further on, while the disc is opened, are not its audio read
    that far."""
    end = 0
    for lsn, count in sorted(drive.reads()):
        if lsn > end:
            break
        end = max(end, lsn + count)
    return end


@pytest.mark.parametrize("faults", [{}, {"jitter": 40}], ids=["clean", "jitter 40 frames"])
def test_the_opening_is_kept_and_played_from_memory_while_the_drive_spins_up(drive, bus, faults):
    # A drive that stops its disc after a second without a read and takes 1.5 s to start it again.
    # Found, the disc's first six seconds are read at once and kept: PLAY from the start plays
    # them from memory, on to the end as one seamless stretch, and the drive is only asked for
    # what follows them; again after play has reached the end (and rewinds) and the drive rested.
    # The second time the drive reads on from the far end of the disc: on a drive that jitters,
    # what it reads must still join the memory sample for sample.
    disc = audio_disc((7, 2), seed=29, time_scale=1, max_speed=24, spin_down_s=1, spin_up_ms=1500, **faults)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        # Read ahead of what it has verified, paranoia is done with the opening once the drive rests.
        wait_until(lambda: read_to(drive) >= OPENING and time.monotonic() - drive.asked(r"^read cd ")[-1][0] > 1, 30,
                   what="the opening read")
        for played in ("to the end", "after the rewind at the end"):
            time.sleep(2)  # the drive spins down
            asked = len(drive.reads())
            start = len(recorder.bytes_so_far())
            running.click(PLAY)
            wait_stopped(30)
            time.sleep(0.5)
            assert_heard(recorder.bytes_so_far()[start:], disc.audio, recorder, edge=SECOND // 20 + 41 * FRAME_BYTES,
                         offset=start)
            first = min(lsn for lsn, _ in drive.reads()[asked:])
            # Paranoia may go back a few sectors to overlap what it read before.
            assert first >= OPENING - 30, f"{played}: the drive was asked for sector {first} again"
        assert DROPOUT not in running.player.stderr()
        assert quit(running.player, running.window) == 0


def test_the_window_does_not_wait_for_a_drive_spinning_up(drive, bus):
    # A drive at rest that takes 8 s to start its disc: the window shows while the drive's first
    # read is still under way (no other read asked yet), and a PLAY pressed then plays the disc from
    # its start once it has been read.
    disc = audio_disc((4, 2), seed=63, time_scale=1, spin_down_s=30, spin_up_ms=8000)
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        assert len(drive.reads()) <= 1, drive.reads()
        assert playerctl("status") == "Stopped"
        running.click(PLAY)
        heard(recorder, disc.track_bytes(1)[:SECOND], timeout=30, what="the disc's start, once read")
        assert len(drive.reads()) > 1
        assert quit(running.player, running.window) == 0


def test_play_pressed_while_a_disc_put_in_is_being_read_plays_it_once_read(drive, bus):
    # Every answer of the drive takes 300 ms, so reading the disc's table takes seconds.
    disc = audio_disc((3,), seed=30, answer_ms=300, time_scale=1)
    with Recorder() as recorder, program(drive, bus) as running:
        inserted = time.monotonic()
        drive.insert(disc)
        wait_until(lambda: [t for t, _ in drive.asked(r"^toc header$") if t > inserted], 30,
                   what="the disc being read")
        running.click(PLAY)
        heard(recorder, disc.audio, timeout=60, what="the disc heard")
        assert quit(running.player, running.window) == 0


def test_next_and_prev_play_the_songs_openings_from_memory(drive, bus):
    # While a song plays, the drive reads the next song's opening out of turn and goes back to
    # where it was, lined up sample for sample although it jitters: song 1 is heard seamless. NEXT
    # then plays song 2's opening from memory and PREV (more than a second into it) again: the
    # drive is only asked for what follows it, and what it reads joins the memory seamlessly.
    disc = audio_disc((14, 12, 4), seed=31, time_scale=1, max_speed=24, jitter=40)
    song2 = disc.tracks[1].lsn
    edge = SECOND // 20 + 41 * FRAME_BYTES
    drive.insert(disc)
    with Recorder() as recorder, program(drive, bus) as running:
        running.click(PLAY)
        # Read out of turn (libcdio's own look at each track's first sectors, when the disc was
        # found, is a read of a few sectors), then song 1 read on from where it was left.
        def read_out_of_turn():
            reads = drive.reads()
            ahead = [i for i, (lsn, count) in enumerate(reads) if song2 <= lsn < song2 + 400 and count > 5]
            return (ahead and max(reads[i][0] + reads[i][1] for i in ahead) >= song2 + 150
                    and any(lsn < song2 - 50 for lsn, _ in reads[ahead[-1]:]))
        wait_until(read_out_of_turn, 30, what="song 2's opening read out of turn, and song 1 read on")
        reads = drive.reads()
        last_ahead = max(i for i, (lsn, count) in enumerate(reads) if song2 <= lsn < song2 + 400 and count > 5)
        rejoined = next(lsn for lsn, _ in reads[last_ahead:] if lsn < song2 - 50)
        time.sleep(7)  # until the place song 1 was read on from has been heard
        song1 = disc.track_bytes(1)
        before_next = recorder.bytes_so_far()
        for name, command in (("NEXT", NEXT), ("PREV", PREV)):
            asked = len(drive.reads())
            start = len(recorder.bytes_so_far())
            running.click(command)
            running.wait_readout("02")
            time.sleep(4)
            try:
                assert_heard(recorder.bytes_so_far()[start:], disc.track_bytes(2)[:3 * SECOND], recorder, edge=edge,
                             offset=start)
            except AssertionError as error:
                raise AssertionError(f"after {name}: {error}; {running.player.stderr()}") from None
            # (A read of song 1 already under way at NEXT is no read of song 2.)
            first = min(lsn for lsn, _ in drive.reads()[asked:] if lsn >= song2)
            assert first >= song2 + 150 - 30, f"after {name}: the drive was asked for sector {first} again"
        pcm = recorder.stop()
        stderr = running.player.stderr()
        assert quit(running.player, running.window) == 0
    assert DROPOUT not in stderr
    # Song 1, as far as it was heard before NEXT, as one seamless stretch across the reading out
    # of turn.
    heard_song1 = len(before_next) - aligned_find(before_next, song1[SECOND // 10:SECOND // 5]) - SECOND // 2
    assert heard_song1 > (rejoined + 75) * SECTOR, f"only {heard_song1 / SECOND:.1f} s of song 1 heard before NEXT"
    assert_heard(pcm, song1[:heard_song1 // FRAME_BYTES * FRAME_BYTES], recorder, edge=edge)


@pytest.mark.parametrize("ending", ["Quit", "SIGTERM"])
@pytest.mark.parametrize("stalled", ["opening", "playing"])
def test_quit_with_the_drive_stalled(drive, bus, stalled, ending):
    # Every command of the drive's takes 30 s of its own time and fails (a READ CD, 24 s: the time
    # the player gives it): from the start, so that the disc's opening is held in the drive, or
    # once it plays, so that a read is. The window still shows; Quit or the end of the session takes
    # the window away, the sound and the player off the bus at once, and ends the program with exit
    # code 0, long before the drive's command returns.
    disc = audio_disc((30, 2), seed=64, time_scale=1, max_speed=24)
    drive.insert(disc)
    if stalled == "opening":
        drive.transport_errors("timeout", each_ms=30000)
    with Recorder() as recorder, program(drive, bus) as running:
        wait_until(lambda: playerctl("status") == "Stopped", 10, what="the player on the bus")
        if stalled == "playing":
            running.click(PLAY)
            wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound")
            drive.transport_errors("timeout", each_ms=30000)
            wait_until(lambda: drive.asked(r"^transport timeout .* 0xbe$"), 20, what="a read held in the drive")
            assert playerctl("status") == "Playing"
        if ending == "Quit":
            click(running.player, running.window, QUIT)
        else:
            running.player.signal(signal.SIGTERM)
        ended = len(recorder.bytes_so_far())
        wait_until(lambda: not find_windows(TITLE, running.player.pid), 10, what="the window gone")
        wait_until(lambda: playerctl("status") == "", 10, what="the player off the bus")
        time.sleep(1)
        # What the server still had may be heard for a moment, then nothing.
        assert is_silent(recorder.bytes_so_far()[ended + SECOND // 2:])
        assert running.player.wait(timeout=20) == 0
