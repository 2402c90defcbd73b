# SPDX-License-Identifier: GPL-3.0-or-later
"""The sound server killed while the real program plays, and started again: the program plays on
to the new server, and still answers every command. The session's server is PulseAudio or
PipeWire's pipewire-pulse (BROLT_SOUND_SERVER)."""

import os
import signal
import subprocess
import time
from pathlib import Path

from harness import DISCS, Player, Recorder, is_silent, wait_until
from reliability import (PLAY, START_TIMEOUT, click, error_boxes, every_command, quit, responds, started,
                         wait_for_sound)


def session_sound_server():
    """The pid of the process serving the session's sound (PulseAudio, or PipeWire's
    pipewire-pulse), as the session records it."""
    pid = int(Path(os.environ["BROLT_TEST_SESSION"], "pulse.pid").read_text())
    with open(f"/proc/{pid}/comm") as f:
        assert f.read().strip() in ("pulseaudio", "pipewire-pulse"), "no session sound server"
    return pid


def server_answers():
    return subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def streams_playing(pid):
    """Whether the program has an uncorked stream on the server."""
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    return any(f'application.process.id = "{pid}"' in block and "Corked: no" in block
               for block in out.split("Sink Input #")[1:])


def test_sound_server_killed_and_started_again_mid_play():
    sink = os.environ.get("BROLT_TEST_SINK", "brolt_test")
    with Player(DISCS / "long.cue") as player, Recorder() as recorder:
        kind, window = started(player)
        assert kind == "player"
        click(player, window, PLAY)
        wait_for_sound(recorder)
        os.kill(session_sound_server(), signal.SIGKILL)
        wait_until(lambda: not server_answers(), START_TIMEOUT, what="the server gone")
        time.sleep(1)
        assert player.process.poll() is None
        subprocess.Popen([f"{os.environ['BROLT_TEST_SESSION']}/start-pulse"], start_new_session=True)
        wait_until(server_answers, START_TIMEOUT, what="the server back")
        back = time.monotonic()
        wait_until(lambda: streams_playing(player.pid), 10, what="the program playing to the new server")
        returned = time.monotonic() - back
        # The session's keeper went with the server: a recorder on the monitor holds the sink at low
        # latency again.
        subprocess.run(["pactl", "set-default-sink", sink], check=True)
        subprocess.Popen(["parec", "-d", f"{sink}.monitor", "--latency-msec=20", "--raw"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        print(f"server restart: playing again {returned:.2f} s after the server was back")
        assert returned <= 3.0
        # A new PulseAudio null sink runs unevenly for its first seconds (up to about 20 here); once
        # it runs, the disc is heard.
        with Recorder() as again:
            wait_until(lambda: not is_silent(again.bytes_so_far()), 60, what="sound from the new server")
        every_command(player, window)
        assert responds(player, window)
        assert not error_boxes(player)
        assert quit(player, window) == 0
