# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a Wayland desktop, in weston: with XWayland beside Wayland it runs on X11, where
its window keeps its designed place; on Wayland alone, or when the user asks for Wayland, it runs
natively, plays through its media-player interface, and ends with 0 on SIGTERM."""

import os
import signal

import pytest

from harness import DISCS, Geometry, Player, Recorder, find_windows, is_silent, wait_until
from weston import FRAME_LEFT, FRAME_TOP, SessionBus, Weston
from xdisplay import Display

TITLE = "Temra Sound"
DISC = DISCS / "long.cue"
PLAY = (36, 195)
# XWayland and the compositor start on the first client; the sanitizer build starts slower.
START_TIMEOUT = 30


@pytest.fixture
def weston():
    desktop = Weston()
    yield desktop
    desktop.stop()


@pytest.fixture
def bus():
    session_bus = SessionBus()
    yield session_bus
    session_bus.stop()


def sound_heard(recorder):
    wait_until(lambda: not is_silent(recorder.bytes_so_far()), START_TIMEOUT, what="sound at the monitor")


def test_with_xwayland_the_window_is_on_x11_at_its_place_and_plays(weston, monkeypatch):
    # The X11 tools below speak to XWayland.
    monkeypatch.setenv("DISPLAY", weston.x11_display)
    with Player(DISC, env=weston.environment()) as player, Recorder() as recorder:
        window = player.window(TITLE, timeout=START_TIMEOUT)
        assert (Geometry(window).width, Geometry(window).height) == (334, 265)
        # The outer corner of weston's frame comes to the designed place; weston sometimes maps
        # the window at a place of its own first and moves it there a second later.
        def corner():
            geometry = Geometry(window)
            return geometry.x - FRAME_LEFT, geometry.y - FRAME_TOP
        try:
            wait_until(lambda: corner() == (465, 142), 5, what="the window at its designed place")
        except AssertionError:
            pytest.fail(f"the frame's corner stays at {corner()}")
        # Through XTest: XWayland does not let xdotool move the pointer.
        at = Geometry(window)
        x11 = Display()
        try:
            x11.click(at.x + PLAY[0], at.y + PLAY[1])
        finally:
            x11.close()
        sound_heard(recorder)
        player.signal(signal.SIGTERM)
        assert player.wait(timeout=START_TIMEOUT) == 0
        assert "Exception" not in player.stderr()


@pytest.mark.parametrize("x11, platform", [(False, None), (True, "wayland")],
                         ids=["Wayland alone", "QT_QPA_PLATFORM=wayland beside XWayland"])
def test_natively_on_wayland_it_plays_through_its_media_player_interface(weston, bus, monkeypatch, x11,
                                                                        platform):
    monkeypatch.setenv("DISPLAY", weston.x11_display)
    env = {**weston.environment(x11=x11), "QT_QPA_PLATFORM": platform,
           "DBUS_SESSION_BUS_ADDRESS": bus.address}
    # In the sanitizer build: Mesa's EGL driver, which Qt's Wayland client loads, is unloaded before
    # LeakSanitizer looks, so only a full unwind reaches the frames that tests/lsan.supp names.
    if "LSAN_OPTIONS" in os.environ:
        env["LSAN_OPTIONS"] = os.environ["LSAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
    with Player(DISC, env=env) as player, Recorder() as recorder:
        wait_until(lambda: player.process.poll() is not None or bus.has_player(), START_TIMEOUT,
                   what="the media-player interface")
        assert player.process.poll() is None, player.stderr()
        # Nothing of it is on the X11 side.
        assert not find_windows(TITLE, player.pid)
        assert bus.playback_status() == "Stopped"
        assert bus.call("Play").returncode == 0
        sound_heard(recorder)
        assert bus.playback_status() == "Playing"
        player.signal(signal.SIGTERM)
        assert player.wait(timeout=START_TIMEOUT) == 0
        assert "Exception" not in player.stderr()
