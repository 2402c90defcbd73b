# SPDX-License-Identifier: GPL-3.0-or-later
"""The command line as a desktop, a file manager and a person use it: a disc named in any of its
forms is opened and played from its start, over BROLT_CD_DEVICE; --help and --version answer
without a display; an unknown option, a name that is no disc, and no display at all end with
exit code 1 and say why; Qt's session options are taken."""

import os
import shutil
import socket
import subprocess
import urllib.parse

import pytest

from harness import (DISCS, FRAME_BYTES, PLAYER, RATE, Player, Recorder, aligned_find, heard_as_played,
                     wait_until)

TITLE = "Temra Sound"
GOOD_DISC = DISCS / "three-tracks.cue"
SECOND = RATE * FRAME_BYTES
# BROLT_CD_DEVICE naming what cannot be opened: an argument must win over it.
NOT_THIS = "/nonexistent/the-variable-s-drive"


def opening(disc):
    """A tenth of a second of the disc's audio, a little into its first track."""
    with open(DISCS / disc, "rb") as f:
        audio = f.read(SECOND)
    return audio[SECOND // 10:SECOND // 5]


def plays_then_closes(args, cwd=None):
    """Starts the player with `args` over a BROLT_CD_DEVICE it cannot open, waits until three-tracks'
    opening is heard with no click, and closes the window; the player's stderr."""
    with Recorder() as recorder, Player(NOT_THIS, args=args, cwd=cwd) as player:
        window = player.window(TITLE)
        with heard_as_played(recorder):
            wait_until(lambda: aligned_find(recorder.bytes_so_far(), opening("three-tracks.bin")) >= 0, 10,
                       what="the disc's opening, with no click")
        player.close(window)
        assert player.wait() == 0
        return player.stderr()


def run_without_window(args, env=None, timeout=10):
    environment = {**os.environ, **(env or {})}
    for key, value in (env or {}).items():
        if value is None:
            environment.pop(key)
    return subprocess.run([PLAYER, *args], env=environment, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=timeout)


NO_DISPLAY = {"DISPLAY": None, "WAYLAND_DISPLAY": None}


@pytest.mark.parametrize("option, words", [("--help", "Usage: brolt-player [DISC]"), ("-h", "cdda://"),
                                           ("--version", "brolt-player 1.0")])
def test_help_and_version_answer_on_stdout_without_a_display(option, words):
    done = run_without_window([option, "/nonexistent.cue"], env=NO_DISPLAY)
    assert done.returncode == 0, done.stderr
    assert words in done.stdout
    assert done.stderr == ""


@pytest.mark.parametrize("args", [["--bogus"], ["-x", str(GOOD_DISC)], [str(GOOD_DISC), "--verbose"]],
                         ids=["alone", "before a disc", "after a disc"])
def test_an_unknown_option_is_one_line_on_stderr_and_exit_1_with_no_window(args):
    done = run_without_window(args)
    assert done.returncode == 1
    lines = done.stderr.splitlines()
    assert len(lines) == 1 and "unknown option" in lines[0] and "--help" in lines[0], done.stderr
    assert done.stdout == ""


@pytest.mark.parametrize("env", [NO_DISPLAY, {"DISPLAY": ":9999", "WAYLAND_DISPLAY": None},
                                 {"DISPLAY": None, "WAYLAND_DISPLAY": "no-such-compositor"}],
                         ids=["none set", "an X display that is not there", "a Wayland display that is not there"])
def test_no_display_is_one_line_and_exit_1_not_an_abort(env):
    done = run_without_window([str(GOOD_DISC)], env=env)
    assert done.returncode == 1, done.stderr
    lines = done.stderr.splitlines()
    assert len(lines) == 1 and "display" in lines[0], done.stderr


def image_in(folder):
    """three-tracks copied into `folder`, whose name needs percent-encoding in an address."""
    folder.mkdir(parents=True)
    for name in ("three-tracks.cue", "three-tracks.bin"):
        shutil.copy(DISCS / name, folder / name)
    return folder / "three-tracks.cue"


FORMS = {
    "relative to the working folder": lambda tmp: ("three-tracks.cue", DISCS),
    "absolute path": lambda tmp: (str(GOOD_DISC), "/"),
    "a .toc": lambda tmp: (str(DISCS / "three-tracks.toc"), "/"),
    "file address, percent-encoded": lambda tmp: (image_in(tmp / "Música y más #1").as_uri(), "/"),
    "file address of localhost": lambda tmp: (
        "file://localhost" + urllib.parse.quote(str(image_in(tmp / "album")), safe="/"), "/"),
}


@pytest.mark.parametrize("form", list(FORMS))
def test_a_disc_named_in_any_form_plays_from_its_start_over_the_variable(tmp_path, form):
    argument, cwd = FORMS[form](tmp_path)
    assert "Application Error" not in plays_then_closes([argument], cwd=cwd)


def test_several_discs_open_the_first_and_name_the_others():
    other = DISCS / "one-track.cue"
    stderr = plays_then_closes([str(GOOD_DISC), str(other), "smb://x/y.cue"])
    assert str(other) in stderr and "smb://x/y.cue" in stderr


@pytest.mark.parametrize("args", [["-session", "10d2f4b1a2c3e4f5", "-name", "brolt"],
                                  ["-session=10d2f4b1a2c3e4f5", "-reverse", "-style", "Fusion"]],
                         ids=["as a session manager restarts", "with = and flags"])
def test_qt_session_options_are_taken(args):
    with Player(GOOD_DISC, args=args) as player:
        window = player.window(TITLE)
        player.close(window)
        assert player.wait() == 0
        assert "unknown option" not in player.stderr()


def refused(tmp_path):
    fifo = tmp_path / "fifo.cue"
    os.mkfifo(fifo)
    listening = socket.socket(socket.AF_UNIX)
    listening.bind(str(tmp_path / "socket.cue"))
    (tmp_path / "notes.txt").write_text("not a disc\n")
    (tmp_path / "folder.cue").mkdir()
    return listening, {
        "no such file": (str(tmp_path / "missing.cue"), "No such file or directory"),
        "not a disc image": (str(tmp_path / "notes.txt"), "not a disc image"),
        "a FIFO": (str(fifo), "not a disc image"),
        "a socket": (str(tmp_path / "socket.cue"), "not a disc image"),
        "a folder": (str(tmp_path / "folder.cue"), "not a disc image"),
        "another scheme": ("smb://server/share/album.cue", "not an address"),
        "a file address of another computer": ("file://server/album.cue", "not a file on this computer"),
    }


@pytest.mark.parametrize("case", ["no such file", "not a disc image", "a FIFO", "a socket", "a folder",
                                  "another scheme", "a file address of another computer"])
def test_what_names_no_disc_gets_the_start_up_box_naming_it_and_exit_1(tmp_path, case):
    listening, cases = refused(tmp_path)
    with listening:
        argument, words = cases[case]
        with Player(GOOD_DISC, args=[argument]) as player:
            box = player.window("Application Error")
            assert not player.has_window(TITLE)
            text = player.stderr()
            assert argument in text and words in text, text
            player.key(box, "Return")
            assert player.wait() == 1
