# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real program as a user does: starts it, finds its windows on the X display,
clicks and types through the X server, takes screenshots and records what the sound server
played."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import weakref
from contextlib import contextmanager
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import latecycles  # noqa: E402

PLAYER = os.environ.get("BROLT_PLAYER", str(Path(__file__).resolve().parents[2] / "build" / "brolt-player"))
DISCS = Path(os.environ.get("BROLT_DISCS", Path(__file__).resolve().parents[2] / "build" / "tests" / "generated" / "discs"))
SINK = os.environ.get("BROLT_TEST_SINK", "brolt_test")
RATE = 44100
FRAME_BYTES = 4


def run(*args, check=True, timeout=10):
    result = subprocess.run(args, check=False, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        # X tools say why they failed on stderr; a display that refuses them says more itself.
        raise AssertionError(f"{' '.join(args)} exited with {result.returncode}: {result.stderr.strip()}\n"
                             f"{display_report()}")
    return result


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def find_windows(name, pid=None):
    args = ["xdotool", "search", "--all", "--onlyvisible"]
    if pid is not None:
        args += ["--pid", str(pid)]
    args += ["--name", f"^{re.escape(name)}$"]
    result = run(*args, check=False)
    return [int(w) for w in result.stdout.split()]


def display_report():
    """What the session's display is doing, for a failure that may be its own: whether it answers,
    its state, how many connections it holds, and the processes that use it."""
    session = os.environ.get("BROLT_TEST_SESSION", "")
    lines = []
    try:
        answer = subprocess.run(["xdpyinfo"], capture_output=True, text=True, timeout=5)
        lines.append("xdpyinfo: " + ("answers" if answer.returncode == 0 else answer.stderr.strip()))
    except subprocess.TimeoutExpired:
        lines.append("xdpyinfo: no answer in 5 s")
    try:
        server = Path(session, "xvfb.pid").read_text().strip()
        status = Path(f"/proc/{server}/status").read_text()
        state = next(line for line in status.splitlines() if line.startswith("State"))
        lines.append(f"Xvfb {server}: {state}, {len(os.listdir(f'/proc/{server}/fd'))} descriptors open, "
                     f"waiting in {Path(f'/proc/{server}/wchan').read_text()}")
        sockets = subprocess.run(["ss", "-xap"], capture_output=True, text=True, timeout=5).stdout.splitlines()
        ours = [line for line in sockets if f"pid={server}," in line]
        lines.append(f"its sockets: {sum('LISTEN' in line for line in ours)} listening, "
                     f"{sum('ESTAB' in line for line in ours)} connected: "
                     + "; ".join(" ".join(line.split()[:5]) for line in ours if "LISTEN" in line))
        openbox = Path(session, "openbox.log")
        if openbox.exists():
            lines.append("openbox's log: " + " | ".join(openbox.read_text(errors="replace").splitlines()[-5:]))
    except (OSError, StopIteration) as failure:
        lines.append(f"Xvfb: {failure}")
    display = os.environ.get("DISPLAY", "")
    users = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            environ = Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
            if f"DISPLAY={display}".encode() in environ:
                users.append(f"{entry} {Path(f'/proc/{entry}/comm').read_text().strip()}")
        except OSError:
            pass
    lines.append(f"processes on {display}: {', '.join(users)}")
    return "\n".join(lines)


class Geometry:
    def __init__(self, window):
        out = run("xwininfo", "-id", str(window)).stdout
        def field(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        self.x = field("Absolute upper-left X")
        self.y = field("Absolute upper-left Y")
        self.width = field("Width")
        self.height = field("Height")

    def __repr__(self):
        return f"Geometry({self.x},{self.y} {self.width}x{self.height})"


def frame_extents(window):
    """Left, right, top, bottom of the window manager's frame (zeros without one)."""
    out = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False).stdout
    numbers = re.findall(r"\d+", out.split("=", 1)[-1]) if "=" in out else []
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else (0, 0, 0, 0)


class Player:
    """The program under test, started on a disc image or device; `wrapper` runs it under a
    tool such as valgrind; an entry of `env` that is None is taken out of the environment."""

    def __init__(self, device=None, env=None, args=(), cwd=None, wrapper=()):
        self.env = dict(os.environ)
        if device is None:
            self.env.pop("BROLT_CD_DEVICE", None)
        else:
            self.env["BROLT_CD_DEVICE"] = str(device)
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = value
        self.stderr_file = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([*wrapper, PLAYER, *args], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file, cwd=cwd)

    @property
    def pid(self):
        return self.process.pid

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read()

    def window(self, name="Temra Sound", timeout=10):
        def found():
            if self.process.poll() is not None:
                raise AssertionError(f"program ended with {self.process.returncode}: {self.stderr()}")
            windows = find_windows(name, self.pid)
            return windows[0] if windows else None
        return wait_until(found, timeout, what=f"window {name!r}")

    def has_window(self, name):
        return bool(find_windows(name, self.pid))

    def click(self, window, x, y, button=1, repeat=1):
        """Clicks at client coordinates of the window."""
        g = Geometry(window)
        # No --sync: it hangs when the pointer is already there; the server keeps the events' order.
        run("xdotool", "mousemove", str(g.x + x), str(g.y + y))
        run("xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button))

    def key(self, window, *keys):
        run("xdotool", "windowactivate", "--sync", str(window), check=False)
        run("xdotool", "key", "--clearmodifiers", "--delay", "50", *keys)

    def close(self, window):
        run("wmctrl", "-i", "-c", hex(window))

    def signal(self, number):
        self.process.send_signal(number)

    def wait(self, timeout=15):
        return self.process.wait(timeout=timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        self.stderr_file.close()


def screenshot(window):
    """The window's client area as a PIL image, taken from the X server."""
    from PIL import Image
    g = Geometry(window)
    with tempfile.NamedTemporaryFile(suffix=".png") as shot:
        run("import", "-window", "root", "-crop", f"{g.width}x{g.height}+{g.x}+{g.y}", "+repage",
            shot.name)
        return Image.open(shot.name).convert("RGB").copy()


def aligned_find(pcm, chunk, start=0):
    """Where `chunk` is in a recording at a frame's boundary, or -1."""
    at = pcm.find(chunk, start)
    while at >= 0 and at % FRAME_BYTES:
        at = pcm.find(chunk, at + 1)
    return at


def first_departure(played, expected):
    """The byte offset of the first frame in which `played` departs from `expected`, over the
    shorter of the two, or None."""
    return next((i for i in range(0, min(len(played), len(expected)), FRAME_BYTES)
                 if played[i:i + FRAME_BYTES] != expected[i:i + FRAME_BYTES]), None)


def assert_played_as_disc(played, expected, origin, recorder, offset):
    """`played` is `expected`, sample for sample. Where it departs (told in seconds from
    `origin`, in bytes of the disc), the test fails, or skips when PipeWire counted a graph cycle
    run late at the time of the departure: its sink played that cycle as silence, for any stream
    (docs/desktops.md). `played` starts at byte `offset` of the recorder's recording."""
    if played == expected:
        return
    wrong = first_departure(played, expected)
    if wrong is None:  # one is the other cut short
        wrong = min(len(played), len(expected))
    where = f"the recording departs from the disc at {(origin + wrong) / (RATE * FRAME_BYTES):.3f} s"
    cycle, note = recorder.late_cycle_at(offset + wrong)
    if cycle:
        import pytest  # only the tests' own helper needs it
        pytest.skip(f"{where}, where PipeWire ran {cycle.describe()}; {note}")
    raise AssertionError(f"{where}: {note}")


@contextmanager
def heard_as_played(recorder):
    """For checks of a recording that do not say where it departs: one that fails skips only
    when PipeWire counted a late cycle where the recording turns from sound to silence or back."""
    try:
        yield
    except AssertionError as failure:
        cycle, note = latecycles.late_cycle_at_a_break(recorder.path)
        if cycle:
            import pytest
            pytest.skip(f"{failure}; the recording breaks where PipeWire ran {cycle.describe()}; {note}")
        raise AssertionError(f"{failure} ({note})") from failure


class Recorder:
    """Records the test sink's monitor: what a listener would have heard."""

    def __init__(self):
        # Kept while the recorder is, for a test that looks at it after it stopped.
        folder = tempfile.mkdtemp(prefix="brolt-recording.")
        weakref.finalize(self, shutil.rmtree, folder, ignore_errors=True)
        self.path = os.path.join(folder, "monitor.raw")
        # The helper runs parec, noting when each piece of the recording arrived.
        self.process = subprocess.Popen(
            [sys.executable, latecycles.__file__, "record", self.path, "-d", f"{SINK}.monitor", "--raw",
             "--format=s16le", f"--rate={RATE}", "--channels=2", "--latency-msec=10"])
        # The recorder's stream is connected, and the monitor's silence arriving, before the test
        # plays.
        wait_until(lambda: self.bytes_so_far() or self.process.poll() is not None, 10, interval=0.01,
                   what="the recorder's first audio")
        self.started = time.monotonic()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
            self.process.wait(timeout=5)
        return self.bytes_so_far()

    def bytes_so_far(self):
        try:
            return Path(self.path).read_bytes()
        except FileNotFoundError:  # before parec's first piece
            return b""

    def late_cycle_at(self, byte):
        """The late cycle PipeWire counted at the time the recording's `byte` was played, or
        None; and a note of what was looked at (tests/support/latecycles.py)."""
        return latecycles.late_cycle_at(self.path, byte)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def is_silent(pcm, threshold=0):
    import array
    samples = array.array("h")
    samples.frombytes(pcm[: len(pcm) // 2 * 2])
    return all(abs(s) <= threshold for s in samples)


def non_silent_ranges(pcm, block_frames=441):
    """Which 10 ms blocks of a recording carry sound."""
    step = block_frames * FRAME_BYTES
    return [not is_silent(pcm[i:i + step]) for i in range(0, len(pcm), step)]
