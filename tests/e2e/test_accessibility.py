# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a screen reader meets it through the desktop's accessibility bus: the tree of
both windows, the commands pressed through it and heard on the sound server, and the readout
read and followed through it."""

import array
import json
import math
import time

import pytest

from accessibilitybus import AccessibilityBus, actions, children, extents, press, text, tree
from harness import DISCS, RATE, Geometry, Player, Recorder, find_windows, is_silent, screenshot, wait_until

TITLE = "Temra Sound"
INFO_TITLE = "Temra's Brolt Player Information"
DISC = DISCS / "three-tracks.cue"
TRACKS = json.loads((DISCS / "discs.json").read_text())["three-tracks"]["tracks"]
COMMANDS = ["PLAY", "PAWS", "STOP", "PREV", "NEXT"]
# pyatspi still calls libatspi's older names.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")

# The player window after the first tick on a stopped disc: one button per command (icon and
# label together), the title line, headings and readout as text, Quit and About; no picture.
PLAYER_TREE = [("push button", name, ["Press"]) for name in COMMANDS] + [
    ("label", "Temra's Brolt Player (CD)", []),
    ("label", "Track Number:", []),
    ("label", "Track Time:", []),
    ("label", "01", []),
    ("label", "00:00", []),
    ("push button", "Quit", ["Press", "SetFocus"]),
    ("push button", "About", ["Press", "SetFocus"]),
]
INFO_TREE = [
    ("label", "ZBQ Zovozerivador (Zorvik)", []),
    ("label", "Programed for Temra Rudeda By Zorvik:", []),
    ("label", "\u00a9 2026 Zorvik, contact@zbq-zovozerivador.example", []),
] + [("push button", name, ["Press", "SetFocus"])
     for name in ["ZBQ Zovozerivador", "Zorvik Zovozerivador", "Temra Rudeda", "cd-friends.example", "OK"]]
# Client boxes of each command's icon and label, from the window's layout.
ICON_BOXES = {"PLAY": (24, 184, 33, 41), "PAWS": (80, 184, 33, 41), "STOP": (136, 184, 33, 33),
              "PREV": (200, 184, 33, 33), "NEXT": (264, 184, 33, 33)}
LABEL_TOP, LABEL_HEIGHT = 216, 13


@pytest.fixture(scope="module")
def bus():
    accessibility = AccessibilityBus()
    yield accessibility
    accessibility.stop()


@pytest.fixture
def player(bus):
    with Player(DISC, env=bus.env) as running:
        running.window(TITLE)
        yield running


def shape(accessible):
    return [(child.getRoleName(), child.name, actions(child)) for child in children(accessible)]


def by_name(accessible, name):
    matches = [child for child in children(accessible) if child.name == name]
    assert len(matches) == 1, tree(accessible)
    return matches[0]


def readout(frame):
    """Track number and track time as the Text interface reads them now."""
    labels = children(frame)[8:10]
    return text(labels[0]), text(labels[1])


def tone_power(pcm, hz, seconds=0.25):
    """Goertzel power of the left channel at hz over the recording's last `seconds`."""
    samples = array.array("h")
    tail = pcm[-int(RATE * seconds) * 4:]
    samples.frombytes(tail[: len(tail) // 4 * 4])
    coefficient = 2 * math.cos(2 * math.pi * hz / RATE)
    previous = before = 0.0
    for sample in samples[0::2]:
        previous, before = sample + coefficient * previous - before, previous
    return previous * previous + before * before - coefficient * previous * before


def heard_track(recorder):
    """The track whose tone the last quarter second carries, or None while silent."""
    pcm = recorder.bytes_so_far()
    if len(pcm) < RATE or is_silent(pcm[-RATE:]):
        return None
    powers = {track["number"]: tone_power(pcm, track["tone_hz"][0]) for track in TRACKS}
    return max(powers, key=powers.get)


def wait_heard(recorder, track):
    wait_until(lambda: heard_track(recorder) == track, timeout=10, what=f"track {track} heard")


def wait_silence(recorder, seconds=0.5):
    """Silence that lasts: the last `seconds` of the recording hold no sound."""
    wait_until(lambda: is_silent(recorder.bytes_so_far()[-int(RATE * seconds) * 4:]), timeout=10,
               what="silence")


def test_player_window_is_a_frame_of_commands_and_text(bus, player):
    frame = bus.frame(player.pid, TITLE)
    assert frame.getRoleName() == "frame"
    wait_until(lambda: readout(frame) == ("01", "00:00"), timeout=10, what="the first tick")
    assert shape(frame) == PLAYER_TREE, tree(frame)
    for label in children(frame)[5:10]:
        assert text(label) == label.name
    focusable = [child.name for child in children(frame)
                 if child.getState().contains(bus.pyatspi.STATE_FOCUSABLE)]
    assert focusable == ["Quit", "About"]


def test_each_command_button_takes_in_its_icon_and_its_label(bus, player):
    frame = bus.frame(player.pid, TITLE)
    client = Geometry(player.window(TITLE))
    for name, (left, top, width, height) in ICON_BOXES.items():
        x, y, w, h = extents(by_name(frame, name))
        assert (x, y) == (client.x + left, client.y + top), name
        assert w >= 32 and y + h >= client.y + LABEL_TOP + LABEL_HEIGHT, name
        # The point the mouse clicks on the icon belongs to that button.
        at = frame.queryComponent().getAccessibleAtPoint(client.x + left + 12, client.y + top + 11, 0)
        assert at is not None and at.name == name


def test_press_plays_pauses_skips_and_stops_as_a_click_does(bus, player):
    frame = bus.frame(player.pid, TITLE)
    with Recorder() as recorder:
        press(by_name(frame, "PLAY"))
        wait_heard(recorder, 1)
        press(by_name(frame, "PAWS"))
        wait_silence(recorder)
        press(by_name(frame, "PAWS"))  # resumes
        wait_heard(recorder, 1)
        press(by_name(frame, "NEXT"))
        wait_heard(recorder, 2)
        wait_until(lambda: readout(frame)[0] == "02", timeout=5, what="track 02 in the readout")
        press(by_name(frame, "STOP"))
        wait_silence(recorder)
        wait_until(lambda: readout(frame) == ("01", "00:00"), timeout=5, what="the start of the disc")


# While stopped, NEXT and PREV only move: the readout says where to, nothing plays.
@pytest.mark.parametrize("presses, track", [(["NEXT"], "02"), (["NEXT", "NEXT"], "03"),
                                            (["NEXT", "NEXT", "PREV"], "02")])
def test_next_and_prev_while_stopped_move_the_readout(bus, player, presses, track):
    frame = bus.frame(player.pid, TITLE)
    wait_until(lambda: readout(frame) == ("01", "00:00"), timeout=10, what="the first tick")
    with Recorder() as recorder:
        for name in presses:
            before = readout(frame)[0]
            press(by_name(frame, name))
            wait_until(lambda: readout(frame)[0] != before, timeout=5, what=f"{name} in the readout")
        assert readout(frame) == (track, "00:00")
        assert is_silent(recorder.bytes_so_far())


def test_readout_read_through_the_bus_is_what_the_window_draws(bus, player):
    frame = bus.frame(player.pid, TITLE)
    press(by_name(frame, "PLAY"))
    wait_until(lambda: readout(frame)[1] >= "00:02", timeout=10, what="two seconds played")
    press(by_name(frame, "PAWS"))
    window = player.window(TITLE)
    client = Geometry(window)
    # Paused, the readout stands still once a tick has caught up with the pause.
    time.sleep(1.5)
    shown = readout(frame)
    image = screenshot(window)
    assert readout(frame) == shown
    for label, caption in zip(children(frame)[8:10], shown):
        characters = label.queryText()
        assert characters.characterCount == len(caption)
        for offset, character in enumerate(caption):
            left, top, width, height = characters.getCharacterExtents(offset, 0)
            # Each character's box holds ink of the readout's colour, and nothing right of the
            # last one does.
            inked = [(x, y) for x in range(left - client.x, left - client.x + width)
                     for y in range(top - client.y, top - client.y + height)
                     if image.getpixel((x, y)) == (255, 0, 0)]
            assert inked, f"{caption!r}[{offset}] = {character!r} has no ink at {left},{top}"
        x, y, w, h = extents(label)
        after = [(px, py) for px in range(x + w - client.x + 2, x + w - client.x + 30)
                 for py in range(y - client.y, y + h - client.y) if image.getpixel((px, py)) == (255, 0, 0)]
        assert not after


def test_readout_tells_the_screen_reader_when_it_changes(bus, player):
    pyatspi = bus.pyatspi
    from gi.repository import GLib
    frame = bus.frame(player.pid, TITLE)
    track_label, time_label = children(frame)[8:10]
    seen = []

    def listener(event):
        if event.source != time_label:
            return
        if event.type.startswith("object:text-changed"):
            seen.append((event.type, event.any_data))
        else:
            seen.append((event.type, event.source.name))
        playing = [data for kind, data in seen
                   if kind == "object:text-changed:insert" and data not in ("--:--", "00:00")]
        if len(playing) >= 2:
            pyatspi.Registry.stop()

    events = ["object:property-change:accessible-name", "object:text-changed"]
    pyatspi.Registry.registerEventListener(listener, *events)
    try:
        # The program learns of the listener over the bus before PLAY is pressed.
        GLib.timeout_add(500, lambda: press(by_name(frame, "PLAY")) or False)
        GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() or False)
        pyatspi.Registry.start()
    finally:
        pyatspi.Registry.deregisterEventListener(listener, *events)
    inserted = [data for kind, data in seen if kind == "object:text-changed:insert"]
    removed = [data for kind, data in seen if kind == "object:text-changed:delete"]
    named = [data for kind, data in seen if kind == "object:property-change:accessible-name"]
    # Two ticks into play the time has moved on twice; a tick that falls just either side of a
    # second may pass over one, as on the screen.
    playing = [data for data in inserted if data not in ("--:--", "00:00")]
    assert len(playing) >= 2 and playing[0] < playing[1] <= "00:03", seen
    assert playing[0] in removed, seen  # the text the next tick replaced
    assert playing[0] in named and playing[1] in named, seen
    assert inserted == sorted(inserted)
    assert text(track_label) == "01"


def test_information_window_is_a_frame_of_text_and_buttons(bus, player):
    frame = bus.frame(player.pid, TITLE)
    press(by_name(frame, "About"))
    info = bus.frame(player.pid, INFO_TITLE)
    assert info.getRoleName() == "frame"
    assert shape(info) == INFO_TREE, tree(info)
    for label in children(info)[:3]:
        assert text(label) == label.name
    press(by_name(info, "OK"))
    wait_until(lambda: not find_windows(INFO_TITLE, player.pid), timeout=5, what="information window hidden")
