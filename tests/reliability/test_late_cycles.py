# SPDX-License-Identifier: GPL-3.0-or-later
"""Where what the sound server played departs from what a client sent, the sound tests' one check
(harness.assert_played_as_disc, through tests/support/latecycles.py) skips only when PipeWire
counted a graph cycle run late at that moment, naming it, and fails anywhere else, on either
server. Two losses made on purpose show both sides: a block of frames that the recorder leaves
out (BROLT_TEST_DROP_AT), which no late cycle explains, and a client stopped for a moment while
it plays, which on PipeWire holds up the whole graph, so that it runs late."""

import os
import random
import signal
import subprocess
import tempfile
import time
import wave

import pytest

from harness import FRAME_BYTES, RATE, Recorder, aligned_find, assert_played_as_disc

SECOND = RATE * FRAME_BYTES
PIPEWIRE = os.environ.get("BROLT_SOUND_SERVER") == "pipewire"
LOSS_AT = 1.5  # seconds into the sound


@pytest.fixture(scope="module")
def sound():
    """Three seconds of noise that is never silent, as a WAV file and as its frames."""
    rng = random.Random(35)
    frames = bytearray()
    for _ in range(3 * RATE):
        frames += rng.randrange(1, 30000).to_bytes(2, "little", signed=True) * 2
    with tempfile.NamedTemporaryFile(suffix=".wav") as file:
        with wave.open(file.name, "wb") as out:
            out.setnchannels(2)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(bytes(frames))
        yield file.name, bytes(frames)


def played(client, path, stall=0.0):
    """What the monitor recorded while `client` played `path`; the client is stopped for
    `stall` seconds LOSS_AT seconds after it started."""
    recorder = Recorder()
    with recorder:
        process = subprocess.Popen([*client, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if stall:
            time.sleep(LOSS_AT)
            process.send_signal(signal.SIGSTOP)
            time.sleep(stall)
            process.send_signal(signal.SIGCONT)
        assert process.wait(timeout=20) == 0
        time.sleep(0.3)
        pcm = recorder.stop()
    return pcm, recorder


def check(pcm, audio, recorder):
    """The one check, from a little into the sound (the monitor may miss a stream's opening) to a
    little before its end."""
    origin = SECOND // 5
    expected = audio[origin:len(audio) - SECOND // 10]
    at = aligned_find(pcm, expected[:SECOND // 10])
    assert at >= 0, "the sound's opening is not in the recording"
    assert_played_as_disc(pcm[at:at + len(expected)], expected, origin, recorder, at)


def test_the_sound_is_heard_as_sent(sound):
    path, audio = sound
    pcm, recorder = played(["paplay"], path)
    check(pcm, audio, recorder)


def test_a_block_the_recorder_left_out_fails_on_either_server(sound, monkeypatch):
    path, audio = sound
    monkeypatch.setenv("BROLT_TEST_DROP_AT", str(LOSS_AT))
    pcm, recorder = played(["paplay"], path)
    # A late cycle that PipeWire happened to count at that moment would make this skip, naming it.
    with pytest.raises(AssertionError, match="no late cycle was counted|keeps no record") as failure:
        check(pcm, audio, recorder)
    print(f"as it should: {failure.value}")


def test_a_stopped_client_skips_only_where_pipewire_counted_its_late_cycle(sound):
    path, audio = sound
    if PIPEWIRE:
        # A client of PipeWire's own, a node of the graph: the sink waits for it in every cycle.
        pcm, recorder = played(["pw-cat", "--playback", "--latency", "256"], path, stall=0.06)
        with pytest.raises(pytest.skip.Exception) as skipped:
            check(pcm, audio, recorder)
        assert "unfinished: pw-cat" in str(skipped.value)
        print(f"as it should: skipped: {skipped.value}")
    else:
        # PulseAudio plays on without a client that stopped: the client's stream runs dry, which
        # is the client's own loss, and the check fails.
        pcm, recorder = played(["paplay", "--latency-msec=20"], path, stall=1.0)
        with pytest.raises(AssertionError, match="keeps no record") as failure:
            check(pcm, audio, recorder)
        print(f"as it should: {failure.value}")
