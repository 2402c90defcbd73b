# SPDX-License-Identifier: GPL-3.0-or-later
"""Broken and odd disc images from the bad disc corpus, each given to the real program: either
the start-up box with a clear message and exit code 1, or a player window whose commands do no
harm and whose Quit ends with 0. Never a crash, never a hang."""

import json
import os
import re
import subprocess

import pytest

from harness import Player, find_windows, wait_until
from reliability import (BAD_DISCS, NEXT, PAWS, PLAY, PLAYER_TITLE, PREV, START_TIMEOUT, STOP,
                         click, error_boxes, quit, responds, started)

CASES = json.loads((BAD_DISCS / "bad-discs.json").read_text())["cases"]


def device_of(case):
    device = case["device"]
    return device if device == "" or os.path.isabs(device) else os.fsdecode(os.path.join(os.fsencode(BAD_DISCS),
                                                                                        os.fsencode(device)))


def sanitizer_env(device, tmp_path):
    """libcdio 2.1.0 loses the name of a cue's FILE when no TRACK follows it (55 bytes, freed by
    nothing we can call); the sanitizer build is told so for exactly those sheets."""
    if not device.endswith(".cue") or not os.path.isfile(os.fsencode(device)):
        return {}
    with open(os.fsencode(device), "rb") as f:
        text = f.read()
    options = os.environ.get("LSAN_OPTIONS", "")
    if b"FILE" not in text or b"TRACK" in text or "suppressions=" not in options:
        return {}
    base = re.search(r"suppressions=([^:]*)", options).group(1)
    combined = tmp_path / "lsan.supp"
    combined.write_text(open(base).read() + "\nleak:libcdio.so\n")
    return {"LSAN_OPTIONS": options.replace(f"suppressions={base}", f"suppressions={combined}")}


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_bad_disc_gives_the_start_up_box_or_a_harmless_player(case, tmp_path):
    device = device_of(case)
    with Player(device, cwd=tmp_path, env=sanitizer_env(device, tmp_path)) as player:
        kind, window = started(player)
        if kind == "box":
            assert not find_windows(PLAYER_TITLE, player.pid)
            first, message = re.search(r"Application Error: (.*)\n(.*)\n", player.stderr()).groups()
            assert first.startswith("Exception EMCIDeviceError")
            # The box's text is cut at 1024 characters; a shorter one ends its sentence.
            assert message.strip() and (message.endswith(".") or len(first) + 1 + len(message) == 1024)
            player.key(window, "Return")
            assert player.wait(timeout=START_TIMEOUT) == 1
        else:
            for point in (PLAY, NEXT, PAWS, PAWS, PREV, NEXT, NEXT, STOP, PLAY):
                click(player, window, point)
            assert responds(player, window)
            click(player, window, STOP)
            assert not error_boxes(player)
            assert quit(player, window) == 0
            assert "Exception" not in player.stderr()
    # Names are never handed to a shell.
    assert not (tmp_path / "SHELL-RAN").exists() and not (BAD_DISCS / "SHELL-RAN").exists()


def test_missing_data_file_is_named_in_the_box(tmp_path):
    for case in ("missing-data.cue", "missing-other.cue"):
        with Player(BAD_DISCS / case, cwd=tmp_path) as player:
            kind, window = started(player)
            assert kind == "box"
            assert ("not-here.bin" if "other" in case else "missing-data.bin") in player.stderr()
            player.key(window, "Return")
            assert player.wait(timeout=START_TIMEOUT) == 1


@pytest.mark.parametrize("case, named", [
    ("no-file-fifo.cue", ["no-file-fifo.bin: Not a regular file"]),
    ("empty-file-fifo.cue", ["empty-file-fifo.bin: Not a regular file"]),
    ("cdtext-fifo.cue", ["cdtext-fifo.cdt: Not a regular file"]),
    ("ambiguous-case.cue", ['FILE "Ambiguous.bin" could be any of', "AMBIGUOUS.BIN", "ambiguous.bin"]),
])
def test_sheet_naming_what_cannot_be_read_is_refused_with_the_name(case, named, tmp_path):
    """libcdio opens the files a sheet names, or that it derives, with a blocking open: a FIFO
    there is named in the box, never waited on; so is a name that could mean two files."""
    with Player(BAD_DISCS / case, cwd=tmp_path) as player:
        kind, window = started(player)
        assert kind == "box"
        for words in named:
            assert words in player.stderr()
        player.key(window, "Return")
        assert player.wait(timeout=START_TIMEOUT) == 1


@pytest.mark.parametrize("case", ["data-only.cue", "data-only-two.cue"])
def test_an_image_with_no_audio_track_is_refused_saying_so(case, tmp_path):
    with Player(BAD_DISCS / case, cwd=tmp_path) as player:
        kind, window = started(player)
        assert kind == "box"
        assert case in player.stderr() and "no audio tracks" in player.stderr()
        player.key(window, "Return")
        assert player.wait(timeout=START_TIMEOUT) == 1


@pytest.fixture
def session_bus():
    """A private session bus, where the desktop's media controls meet the player."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    yield {"DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip()}
    bus.terminate()
    bus.wait()


def test_sheet_in_no_known_encoding_plays_with_what_cannot_be_read_marked(tmp_path, session_bus):
    def album():
        out = subprocess.run(["playerctl", "-p", "brolt_player", "metadata", "xesam:album"], capture_output=True,
                             text=True, timeout=10, env={**os.environ, **session_bus})
        return out.stdout.strip()

    with Player(BAD_DISCS / "undecodable.cue", cwd=tmp_path, env=session_bus) as player:
        kind, window = started(player)
        assert kind == "player"
        # Windows-1252 where it defines a byte, the replacement character where it does not.
        wait_until(album, timeout=10, what="the album on the desktop")
        assert album() == "Not\u00c3 UTF-8 \ufffd\ufffd\ufffd\ufffd\ufffd nor 1252"
        assert quit(player, window) == 0
