# SPDX-License-Identifier: GPL-3.0-or-later
"""Cue sheets over FLAC, WAVE and big-endian files, as rippers write them (with their line ends,
encodings and ways of naming files), through the real program: clicked PLAY, NEXT and PREV, the readout read through the accessibility bus, the desktop's
media interface asked for the track, and what was heard recorded: every sample the disc's own.
Sheets whose sound is as those's and only their text is new (the code pages of other languages'
Windows) are opened and played for their titles alone."""

import json
import os
import subprocess
from pathlib import Path

import pytest

from accessibilitybus import AccessibilityBus, children, text
from harness import Player, Recorder, heard_as_played, run, wait_until

TITLE = "Temra Sound"
RIPPED = Path(os.environ.get("BROLT_RIPPED_DISCS", Path(__file__).resolve().parents[2] / "build" / "tests"
                             / "generated" / "ripped-discs"))
DISCS = json.loads((RIPPED / "ripped-discs.json").read_text())
PLAY, PREV, NEXT = (36, 195), (212, 195), (276, 195)
FRAME = 4
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")


@pytest.fixture(scope="module")
def bus():
    accessibility = AccessibilityBus()
    yield accessibility
    accessibility.stop()


def readout(frame):
    labels = children(frame)[8:10]
    return text(labels[0]), text(labels[1])


def click(player, window, point):
    run("xdotool", "mousemove", "0", "0")
    player.click(window, *point)


def desktop(field):
    out = subprocess.run(["playerctl", "-p", "brolt_player", "metadata", field], capture_output=True, text=True,
                         timeout=10)
    return out.stdout.strip()


def stretches(pcm, audio):
    """The stretches of sound in `pcm`, each as [first, end) frames of `audio`, or None where a
    stretch is not `audio` sample for sample. Sound that runs on from one place of the disc to
    another with no silence between (a track cut short where the next starts at once) is a
    stretch for each place. Returned with the frames of `pcm` where each None starts."""
    found, departures, i = [], [], 0
    silent = bytes(FRAME)
    while i + FRAME <= len(pcm):
        if pcm[i:i + FRAME] == silent:
            i += FRAME
            continue
        end = i
        while end + FRAME <= len(pcm) and pcm[end:end + FRAME] != silent:
            end += FRAME
        while i < end:
            probe = pcm[i:min(i + 256, end)]
            at = audio.find(probe)
            while at >= 0 and at % FRAME:
                at = audio.find(probe, at + 1)
            if at < 0:
                found.append(None)
                departures.append(i // FRAME)
                break
            same = matching_length(pcm, i, end, audio, at)
            found.append((at // FRAME, (at + same) // FRAME))
            i += same
        i = end
    return found, departures


def silent(pcm):
    return pcm.count(0) == len(pcm)


def joined_across_silence(found, audio):
    """`found` with stretches one after the other that only the disc's own silence (a pregap's)
    parts joined into one: play went on through it."""
    joined = []
    for stretch in found:
        if joined and stretch and joined[-1] and stretch[0] >= joined[-1][1] \
                and silent(audio[joined[-1][1] * FRAME:stretch[0] * FRAME]):
            joined[-1] = (joined[-1][0], stretch[1])
        else:
            joined.append(stretch)
    return joined


def heard_in_full(pcm, found, audio):
    """Whether each stretch of `found` is in `pcm`, in order, as the disc has it frame for frame,
    its silences included."""
    at = 0
    for first, end in found:
        part = audio[first * FRAME:end * FRAME]
        at = pcm.find(part[:256], at)
        while at >= 0 and at % FRAME:
            at = pcm.find(part[:256], at + 1)
        if at < 0 or pcm[at:at + len(part)] != part:
            return False
        at += len(part)
    return True


def sounding_frames(pcm):
    return sum(1 for i in range(0, len(pcm), FRAME) if pcm[i:i + FRAME] != bytes(FRAME))


def matching_length(pcm, i, end, audio, at):
    """How many bytes of pcm[i:end] are audio[at:] as they stand, in whole frames."""
    same, step = 0, 1 << 16
    while i + same < end and step >= FRAME:
        size = min(step, end - i - same)
        if pcm[i + same:i + same + size] == audio[at + same:at + same + size]:
            same += size
        else:
            step //= 2
    return same // FRAME * FRAME


# Pre-emphasis is taken out in playback, so only discs without it sound as their samples stored;
# and only discs of songs alone (one whose data track comes first, which plays from its second
# track, is played in cd_audio.cue_images), and not those whose text alone is new.
FLAT = sorted(name for name, disc in DISCS.items()
              if not disc.get("text_only") and not any(t["pre_emphasis"] or not t["audio"] for t in disc["tracks"]))
TEXT = sorted(name for name, disc in DISCS.items() if disc.get("text_only"))


@pytest.mark.parametrize("name", FLAT)
def test_ripped_disc_plays_its_own_samples_with_readout_and_desktop_in_step(bus, name):
    disc = DISCS[name]
    audio = (RIPPED / disc["audio"]).read_bytes()
    tracks = disc["tracks"]
    start = [t["start"] * 588 for t in tracks]
    with Player(RIPPED / disc["cue"], env=bus.env) as player:
        window = player.window(TITLE, timeout=30)
        frame = bus.frame(player.pid, TITLE)
        wait_until(lambda: readout(frame) == ("01", "00:00"), timeout=10, what="the first tick")
        # Track 1's length on the desktop, up to track 2's INDEX 01 (a pregap's silence included).
        assert int(desktop("mpris:length")) == (start[1] - start[0]) * 1_000_000 // 44100
        with Recorder() as recorder:
            click(player, window, PLAY)
            # Into track 2 by playing on, NEXT to track 3 and at once PREV back to track 2's start.
            wait_until(lambda: readout(frame)[0] == "02", timeout=15, what="track 02 played into")
            click(player, window, NEXT)
            click(player, window, PREV)
            wait_until(lambda: desktop("xesam:trackNumber") == "2", timeout=5, what="track 2 on the desktop")
            assert desktop("xesam:title") == (tracks[1]["title"] or "Track 02")
            assert desktop("xesam:artist") == (tracks[1]["performer"] or disc["performer"])
            assert desktop("xesam:album") == disc["title"]
            assert int(desktop("mpris:length")) == (start[2] - start[1]) * 1_000_000 // 44100
            # On to the end of the disc, where the readout stands at the last track.
            wait_until(lambda: readout(frame)[0] == f"{len(tracks):02d}", timeout=15, what="the last track")
            wait_until(lambda: audio.rstrip(b"\0")[-1024:] in recorder.bytes_so_far(), timeout=15,
                       what="the disc's last samples heard")
            heard = recorder.stop()
        assert readout(frame)[0] == f"{len(tracks):02d}"
        # The sheet's reader found nothing in it to complain of.
        assert "bad character" not in player.stderr() and "syntax error" not in player.stderr()
    # A late cycle of PipeWire's breaks a stretch where it was counted; any other break fails.
    with heard_as_played(recorder):
        found, departures = stretches(heard, audio)
        assert found and None not in found, \
            f"sound that is not the disc's audio, from frames {departures} of the recording"
        found = joined_across_silence(found, audio)
        assert heard_in_full(heard, found, audio), "a silence of the disc not heard as long as it lasts"
        loss = 44100 * 30 // 1000  # what the monitor loses around a stream's start
        lead_in = 44100 // 20  # and what a recording loses of the first sound it hears
        assert start[0] <= found[0][0] <= start[0] + lead_in
        assert found[0][1] > start[1]
        # Whatever of track 3 was heard between NEXT and PREV, track 2 again from its first sample, then
        # every sample to the end, in order.
        again = next((i for i, s in enumerate(found) if i > 0 and start[1] <= s[0] <= start[1] + loss), None)
        assert again is not None, "track 2 not heard again from its start"
        assert all(start[2] <= s[0] for s in found[1:again])
        heard_frames = sum(sounding_frames(audio[s * FRAME:e * FRAME]) for s, e in found[again:])
        assert all(found[i][0] >= found[i - 1][1] for i in range(again + 1, len(found)))
        assert heard_frames == sounding_frames(audio[found[again][0] * FRAME:])


def on_desktop(number):
    """What the desktop's media controls show of track `number`, read in one call (number, title,
    artist, album); None while they show another or none."""
    out = subprocess.run(["playerctl", "-p", "brolt_player", "metadata", "--format",
                          "{{xesam:trackNumber}}\t{{xesam:title}}\t{{xesam:artist}}\t{{xesam:album}}"],
                         capture_output=True, text=True, timeout=10)
    shown = tuple(out.stdout.rstrip("\n").split("\t"))
    return shown if len(shown) == 4 and shown[0] == str(number) else None


@pytest.mark.parametrize("name", TEXT)
def test_sheet_in_its_writers_code_page_shows_its_titles_as_written(bus, name):
    disc = DISCS[name]
    expected = [(str(t["number"]), t["title"], t["performer"] or disc["performer"], disc["title"])
                for t in disc["tracks"]]
    env = {"DBUS_SESSION_BUS_ADDRESS": bus.address, **disc.get("env", {})}
    with Player(RIPPED / disc["cue"], env=env) as player:
        assert wait_until(lambda: on_desktop(1), timeout=30, what="the disc on the desktop") == expected[0]
        # Played on into track 2, from the files the sheet names.
        subprocess.run(["playerctl", "-p", "brolt_player", "play"], check=True, timeout=10)
        assert wait_until(lambda: on_desktop(2), timeout=10, what="track 2 played into") == expected[1]
        stderr = player.stderr()
    assert "bad character" not in stderr and "syntax error" not in stderr
    if "stderr" in disc:
        assert stderr.count(disc["stderr"]) == 1, stderr
