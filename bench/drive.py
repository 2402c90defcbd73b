#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The player on an emulated drive with a real drive's timing: how soon each command is heard,
what a jittery drive does to the sound, how quickly the program ends while the drive reads, and
what the drive itself is asked to do. Run by scripts/bench inside a private display and sound
server; it prints one table and never fails on its figures.
    drive.py BUILD_DIR PRELOAD_LIBRARY"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve()
os.environ["BROLT_EMULATED_DRIVE_PRELOAD"] = str(Path(sys.argv[2]).resolve())
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "emulated_drive"))
from emulateddrive import SECTOR, EmulatedDrive, audio_disc  # noqa: E402
from harness import first_departure  # noqa: E402
from monitor import FRAME_BYTES, Monitor  # noqa: E402
from procstat import peak_memory_mib  # noqa: E402
from xdisplay import Display  # noqa: E402

PLAYER = BUILD / "brolt-player"
BARE = BUILD / "bench" / "bare_window" / "bench_bare_window"
TITLE = "Temra Sound"
ICONS = {"PLAY": (36, 195), "PAWS": (92, 195), "STOP": (148, 195), "PREV": (212, 195), "NEXT": (276, 195),
         "Quit": (300, 8)}
# A real drive's timing: it spins down after 4 s without a read and takes 2 s to spin up again;
# a seek costs 40 ms and a little more by distance; reads go at the speed the program selects.
DRIVE = {"time_scale": 1, "max_speed": 24, "spin_down_s": 4, "spin_up_ms": 2000, "seek_base_ms": 40,
         "seek_ms_per_sector": 0.0005}
# Drives slower than the 8x asked, as slim USB drives are: capped at 4x and at 2x, spinning down
# after 6 s without a read and taking 3 s to spin up, with 120 ms seeks and 40-frame jitter.
CAPPED = [dict(DRIVE, max_speed=speed, spin_down_s=6, spin_up_ms=3000, seek_base_ms=120, jitter=40)
          for speed in (4, 2)]
PAUSE_SECONDS = int(os.environ.get("BROLT_BENCH_PAUSE_SECONDS", 60))
JITTER_SECONDS = int(os.environ.get("BROLT_BENCH_JITTER_SECONDS", 60))
# Runs of 70 s across the songs' boundaries on each capped drive, each with its own jitter: 20 on
# the one the player keeps up with, a few on the one too slow for it.
JOIN_RUNS = int(os.environ.get("BROLT_BENCH_JOIN_RUNS", 20))
SLOWEST_RUNS = int(os.environ.get("BROLT_BENCH_SLOWEST_RUNS", 3))
# The first run's jitter seed (the runs take the seeds after it): a run that departs can be
# tried again alone.
FIRST_SEED = int(os.environ.get("BROLT_BENCH_JOIN_SEED", 100))
# "capped": only the capped drives' rows; "stalls": only those of a drive that stalls or hangs.
ROWS = os.environ.get("BROLT_BENCH_DRIVE_ROWS", "all")
JOIN_SECONDS = 70
NEEDLE_BYTES = 64 * FRAME_BYTES

display = Display()


def log(text):
    print(f"  {text}", file=sys.stderr, flush=True)


def row(figure, ours, target, met):
    print(f"| {figure} | {ours} | {target} | {met} |")


def verdict(ok):
    return "met" if ok else "NOT met"


class Player:
    """The real program on the emulated drive, its stderr kept."""

    def __init__(self, drive, folder):
        self.stderr_path = Path(folder) / f"player-{time.monotonic_ns()}.err"
        env = {**os.environ, **drive.env(), "BROLT_CD_DEVICE": drive.device}
        with open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen([str(PLAYER)], env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=err)
        self.window = window_of(self.process)

    def click(self, command):
        out = subprocess.run(["xwininfo", "-id", str(self.window)], capture_output=True, text=True).stdout
        x = int(out.split("Absolute upper-left X:")[1].split()[0])
        y = int(out.split("Absolute upper-left Y:")[1].split()[0])
        dx, dy = ICONS[command]
        return display.click(x + dx, y + dy)

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def window_of(process, name=TITLE, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                              "--name", f"^{name}$"], capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.05)
    raise RuntimeError(f"no window {name!r}")


def heard_after(monitor, moment, needle=None, wait=15.0):
    """Seconds from `moment` to the first sound played after it, or to the start of the stretch
    that `needle` = (bytes, seconds into it) is from; None when it was not heard within `wait`."""
    deadline = moment + wait
    while time.monotonic() < deadline:
        if needle is None:
            at = monitor.first_sound_after(moment)
        else:
            frame = max(0, int(monitor.frame_at(moment)))
            pattern, into = needle
            with monitor._lock:
                found = bytes(monitor.pcm).find(pattern, frame * FRAME_BYTES)
            at = None if found < 0 else monitor.time_of(found // FRAME_BYTES) - into
        if at is not None:
            return at - moment
        time.sleep(0.05)
    return None


def ms(seconds):
    return float("inf") if seconds is None else seconds * 1000


def shown(values):
    return ", ".join("not heard" if v == float("inf") else f"{v:.0f} ms" for v in values)


def timed(player, command, needle=None):
    """Milliseconds from a click to its sound, on a recording of its own: the sink's monitor keeps
    no steady clock across a stretch in which nothing played."""
    monitor = Monitor()
    try:
        return ms(heard_after(monitor, player.click(command), needle))
    finally:
        monitor.stop()


def measure_commands(folder, options=DRIVE):
    """PLAY on a spun-down disc, PLAY right after a disc went in, PAWS again after a long pause,
    NEXT and PREV while playing, STOP then PLAY."""
    drive = EmulatedDrive(Path(folder) / f"commands-{options['max_speed']}x")
    disc = audio_disc((40, 40, 40), seed=11, name="commands", **options)
    # Half a second into track 2: a recording that starts at the click may miss its first frames.
    half = 44100 // 2 * FRAME_BYTES
    track2 = (disc.track_bytes(2)[half:half + NEEDLE_BYTES], 0.5)
    figures = {}
    player = Player(drive, folder)  # no disc yet
    try:
        time.sleep(2)
        drive.insert(disc)
        time.sleep(1.5)  # the player's media poll notices the disc within a second
        figures["inserted"] = [timed(player, "PLAY")]
        time.sleep(3)
        player.click("STOP")
        spun_down = []
        for _ in range(2):
            time.sleep(options["spin_down_s"] + 3)
            spun_down.append(timed(player, "PLAY"))
            time.sleep(3)
            player.click("STOP")
        figures["spun_down"] = spun_down
        stop_play = []
        for _ in range(3):
            player.click("PLAY")
            time.sleep(3)
            player.click("STOP")
            time.sleep(1.5)
            stop_play.append(timed(player, "PLAY"))
            time.sleep(1)
        figures["stop_play"] = stop_play
        nexts, prevs = [], []
        for _ in range(2):
            player.click("STOP")
            time.sleep(0.5)
            player.click("PLAY")
            time.sleep(3)
            nexts.append(timed(player, "NEXT", track2))
            time.sleep(3)  # more than a second into track 2: PREV goes to its start
            prevs.append(timed(player, "PREV", track2))
            time.sleep(2)
        figures["next"], figures["prev"] = nexts, prevs
        player.click("PAWS")
        log(f"paused for {PAUSE_SECONDS} s ...")
        time.sleep(PAUSE_SECONDS)
        figures["resume"] = [timed(player, "PAWS")]
        time.sleep(1)
    finally:
        player.stop()
    return figures


def offset_of(recorded, audio, limit_frames=64):
    """The constant offset, in frames, at which the recording's sound matches the disc, or None."""
    start = len(recorded) - len(recorded.lstrip(b"\0"))
    start -= start % FRAME_BYTES
    probe = recorded[start + 44100 * FRAME_BYTES: start + 44100 * FRAME_BYTES + NEEDLE_BYTES]
    at = audio.find(probe)
    return None if at < 0 else (at - start - 44100 * FRAME_BYTES) // FRAME_BYTES


def measure_jitter(folder):
    """A minute on a drive whose reads come back up to 40 frames off: dropouts, whether the sound is
    the disc's bit for bit, peak memory, and what the drive was asked."""
    drive = EmulatedDrive(Path(folder) / "jitter")
    disc = audio_disc((JITTER_SECONDS + 30,), seed=12, name="jitter", jitter=40, **DRIVE)
    drive.insert(disc)
    player = Player(drive, folder)
    time.sleep(1.5)
    monitor = Monitor()
    try:
        clicked = player.click("PLAY")
        time.sleep(JITTER_SECONDS)
        peak = peak_memory_mib(player.process.pid)
        player.click("STOP")
        time.sleep(0.5)
    finally:
        monitor.stop()
        player.stop()
    recorded = bytes(monitor.pcm).strip(b"\0")
    recorded = recorded[: len(recorded) - len(recorded) % FRAME_BYTES]
    offset = offset_of(bytes(monitor.pcm), disc.audio)
    identical = False
    if offset is not None:
        begin = len(bytes(monitor.pcm)) - len(bytes(monitor.pcm).lstrip(b"\0"))
        begin -= begin % FRAME_BYTES
        source = begin // FRAME_BYTES + offset
        expected = disc.audio[source * FRAME_BYTES: source * FRAME_BYTES + len(recorded) - SECTOR]
        identical = recorded[:-SECTOR] == expected
        if not identical:
            departs = first_departure(recorded, expected)
            if departs is not None:
                log(f"the recording departs from the disc {departs / FRAME_BYTES / 44100:.3f} s in")
    dropouts = len(re.findall(r"ran out of audio", player.stderr()))
    asked = drive.asked(r"^read cd ")
    reads = [t for t, _ in asked]
    in_minute = [t for t in reads if t >= reads[0] and t <= reads[0] + 60] if reads else []
    # Paranoia's re-reads: sectors asked for each sector of the disc covered (its far single
    # reads, which defeat the drive's cache, left out of the span).
    spans = [tuple(int(n) for n in what.split()[2:4]) for _, what in asked]
    covered = [(lsn, lsn + count) for lsn, count in spans if count > 1]
    span = max((e for _, e in covered), default=0) - min((b for b, _ in covered), default=0)
    gaps = [b - a for a, b in zip(in_minute, in_minute[1:])]
    speeds = sorted({what for _, what in drive.asked(r"^(speed|set cd speed) ")})
    return {"dropouts": dropouts, "identical": identical, "offset": offset, "peak_mib": peak,
            "seconds": len(recorded) / FRAME_BYTES / 44100, "clicked": clicked,
            "reads_minute": len(in_minute), "longest_idle": max(gaps, default=0.0), "speeds": speeds,
            "rereads": sum(count for _, count in spans) / max(1, span)}


def seconds_until(condition, began, limit=90, interval=0.05):
    """Seconds from `began` until `condition` holds, looked at every `interval`; None past `limit`."""
    while time.monotonic() - began < limit:
        if condition():
            return time.monotonic() - began
        time.sleep(interval)
    return None


def measure_ending(folder):
    """Quit and SIGTERM while the drive reads a run of unreadable sectors: the window gone, and the
    exit code."""
    results = []
    for how in ("Quit", "SIGTERM"):
        drive = EmulatedDrive(Path(folder) / f"ending-{how}")
        disc = audio_disc((60,), seed=13, name="ending", **DRIVE)
        disc.unreadable = [(300, 1500)]
        drive.insert(disc)
        player = Player(drive, folder)
        time.sleep(1.5)
        player.click("PLAY")
        time.sleep(5)  # reading into the bad run by now
        began = time.monotonic()
        if how == "Quit":
            player.click("Quit")
        else:
            player.process.send_signal(signal.SIGTERM)
        gone = seconds_until(lambda: not display.is_viewable(player.window), began, 60, interval=0.01)
        try:
            code = player.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = "still running after 60 s"
        player.stop()
        results.append((how, gone, code))
    return results


def measure_joins(folder, options, runs):
    """Runs of 70 s from a spun-down disc across its songs' boundaries, each with the drive's
    jitter seeded afresh: the runs heard bit-identical, the dropouts, and where the others depart."""
    results = []
    for run in range(runs):
        drive = EmulatedDrive(Path(folder) / f"joins-{options['max_speed']}x-{run}")
        disc = audio_disc((20, 25, 30), seed=14, name="joins")
        disc.options.update(options, seed=FIRST_SEED + run)  # the drive's jitter, seeded afresh
        drive.insert(disc)
        player = Player(drive, folder)
        try:
            time.sleep(options["spin_down_s"] + 8)  # the opening read, then the drive spun down
            monitor = Monitor()
            try:
                player.click("PLAY")
                time.sleep(JOIN_SECONDS + 1)
                player.click("STOP")
                time.sleep(0.5)
            finally:
                monitor.stop()
        finally:
            player.stop()
        pcm = bytes(monitor.pcm)
        offset = offset_of(pcm, disc.audio)
        identical, departs = False, None
        recorded = pcm.strip(b"\0")
        recorded = recorded[: len(recorded) - len(recorded) % FRAME_BYTES][: JOIN_SECONDS * 44100 * FRAME_BYTES]
        if offset is not None:
            begin = len(pcm) - len(pcm.lstrip(b"\0"))
            begin -= begin % FRAME_BYTES
            source = begin // FRAME_BYTES + offset
            expected = disc.audio[source * FRAME_BYTES: source * FRAME_BYTES + len(recorded)]
            identical = recorded == expected
            if not identical:
                at = first_departure(recorded, expected)
                departs = None if at is None else at / FRAME_BYTES / 44100
        dropouts = len(re.findall(r"ran out of audio", player.stderr()))
        log(f"{options['max_speed']}x run {run + 1} (seed {FIRST_SEED + run}): {'bit-identical' if identical else 'departs'}"
            + (f" at {departs:.3f} s" if departs is not None else "") + f", {dropouts} dropouts")
        results.append({"identical": identical, "dropouts": dropouts, "departs": departs})
    return results


def print_capped(options, commands, joins):
    speed = options["max_speed"]
    print()
    print(f"Capped at {speed}x (8x asked): spin-down after {options['spin_down_s']} s, spin-up "
          f"{options['spin_up_ms']} ms, seeks {options['seek_base_ms']} ms, jitter {options['jitter']} frames")
    print("| figure | ours | target | |")
    print("|---|---|---|---|")
    command_rows(commands, options)
    exact = sum(1 for r in joins if r["identical"])
    clean = sum(1 for r in joins if r["dropouts"] == 0)
    dropouts = sum(r["dropouts"] for r in joins)
    departures = ", ".join(f"{r['departs']:.3f} s" for r in joins if r["departs"] is not None)
    row(f"{JOIN_SECONDS} s across songs' boundaries, {len(joins)} runs of varied jitter",
        f"{exact} bit-identical, {clean} without a dropout ({dropouts} dropouts in all)"
        + (f"; departs at {departures}" if departures else ""),
        f"{len(joins)} bit-identical, 0 dropouts", verdict(exact == len(joins) and dropouts == 0))


def command_rows(commands, options):
    seek = options["seek_base_ms"]
    spin_up = options["spin_up_ms"]
    for key, figure, bound in (
            ("spun_down", "PLAY on a disc that has sat in the drive (spun down)", 120),
            ("inserted", "PLAY right after a disc was put in", spin_up + 300),
            ("resume", f"PAWS again after a pause of {PAUSE_SECONDS} s", 120),
            ("next", "NEXT while playing, to the next track heard", seek + 300),
            ("prev", "PREV while playing, to the track's start heard", seek + 300),
            ("stop_play", "STOP then PLAY", 120)):
        values = commands[key]
        row(figure, shown(values), f"<= {bound} ms", verdict(max(values) <= bound))


def bare_peak_mib():
    if not BARE.exists():
        return float("nan")
    window = subprocess.Popen([str(BARE)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        window_of(window, "Bare window")
        time.sleep(2)
        return peak_memory_mib(window.pid)
    finally:
        window.kill()
        window.wait()


def mpris_status():
    out = subprocess.run(["playerctl", "-p", "brolt_player", "status"], capture_output=True, text=True, timeout=10)
    return out.stdout.strip()




def measure_stalled(folder):
    """Quit and SIGTERM with every command of the drive's taking 30 s and failing: from the start
    (the disc's opening held in the drive) and once it plays (a read held). How soon the window
    and the media controls go, how soon the program ends, and its exit code."""
    results = []
    for stage in ("opening", "playing"):
        for how in ("Quit", "SIGTERM"):
            drive = EmulatedDrive(Path(folder) / f"stalled-{stage}-{how}")
            drive.insert(audio_disc((60,), seed=14, name="stalled", **DRIVE))
            if stage == "opening":
                drive.transport_errors("timeout", each_ms=30000)
            player = Player(drive, folder)
            seconds_until(lambda: mpris_status() != "", time.monotonic(), 30)
            if stage == "playing":
                time.sleep(1.5)
                player.click("PLAY")
                time.sleep(3)
                drive.transport_errors("timeout", each_ms=30000)
                seconds_until(lambda: drive.asked(r"^transport timeout .* 0xbe$"), time.monotonic(), 30)
            began = time.monotonic()
            if how == "Quit":
                player.click("Quit")
            else:
                player.process.send_signal(signal.SIGTERM)
            window = seconds_until(lambda: not display.is_viewable(player.window), began)
            bus = seconds_until(lambda: mpris_status() == "", began)
            try:
                code = player.process.wait(timeout=90)
                ended = time.monotonic() - began
            except subprocess.TimeoutExpired:
                code, ended = "still running after 90 s", None
            player.stop()
            results.append((stage, how, window, bus, ended, code))
    return results


def measure_hung(folder):
    """A drive whose every command times out after 2 s while it plays: how long until the player
    gives it up (stopped, no disc), and once it answers again, until its disc shows."""
    drive = EmulatedDrive(Path(folder) / "hung")
    drive.insert(audio_disc((60,), seed=15, name="hung", **DRIVE))
    player = Player(drive, folder)
    time.sleep(1.5)
    player.click("PLAY")
    seconds_until(lambda: mpris_status() == "Playing", time.monotonic(), 30)
    time.sleep(2)
    began = time.monotonic()
    drive.transport_errors("timeout", each_ms=2000)
    given_up = seconds_until(lambda: mpris_status() == "Stopped", began)
    time.sleep(4)
    asked = len([what for stamp, what in drive.asked(r"^transport") if stamp > began + (given_up or 0)])
    recovered = time.monotonic()
    drive.recover()
    # The line that gives it up says "until it answers again" too.
    back = seconds_until(lambda: player.stderr().count("answers again") >= 2, recovered, 30)
    player.stop()
    return given_up, asked, back


def stall_rows(stalled, hung):
    for stage, how, window, bus, ended, code in stalled:
        row(f"{how} with the drive stalled ({'the disc being opened' if stage == 'opening' else 'a read, while playing'})",
            f"window gone after {ms(window):.0f} ms, off the bus after {ms(bus):.0f} ms, ended after "
            f"{ms(ended):.0f} ms with {code}", "<= 1 s, <= 1 s, exit code 0",
            verdict(window is not None and window <= 1 and bus is not None and bus <= 1 and code == 0))
    given_up, asked, back = hung
    row("a drive whose every command times out after 2 s, while playing",
        f"given up (stopped, no disc) after {shown([ms(given_up)])}; {asked} commands in the 4 s after; "
        f"its disc back {shown([ms(back)])} after it answers", "20 s and the failed read under way; "
        "about one TEST UNIT READY a second", "")


def main():
    if ROWS == "stalls":
        with tempfile.TemporaryDirectory(prefix="brolt-drive-bench.") as folder:
            print("| figure | ours | target | |")
            print("|---|---|---|---|")
            stall_rows(measure_stalled(folder), measure_hung(folder))
        return
    with tempfile.TemporaryDirectory(prefix="brolt-drive-bench.") as folder:
        if ROWS != "capped":
            log("commands on the emulated drive ...")
            commands = measure_commands(folder)
            log(f"{JITTER_SECONDS} s on a drive with 40-frame jitter ...")
            jitter = measure_jitter(folder)
            log("ending while the drive reads ...")
            endings = measure_ending(folder)
            log("ending with the drive stalled, and a drive that hangs ...")
            stalled = measure_stalled(folder)
            hung = measure_hung(folder)
            bare = bare_peak_mib()
        capped = []
        for options, runs in zip(CAPPED, (JOIN_RUNS, SLOWEST_RUNS)):
            log(f"commands and {runs} runs of {JOIN_SECONDS} s on a drive capped at {options['max_speed']}x ...")
            capped.append((options, measure_commands(folder, options), measure_joins(folder, options, runs)))
    if ROWS == "capped":
        for options, capped_commands, joins in capped:
            print_capped(options, capped_commands, joins)
        return

    print(f"Brolt Player on an emulated drive, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}: "
          f"spin-down after {DRIVE['spin_down_s']} s, spin-up {DRIVE['spin_up_ms']} ms, seeks {DRIVE['seek_base_ms']} ms, "
          f"up to {DRIVE['max_speed']}x")
    print("| figure | ours | target | |")
    print("|---|---|---|---|")
    command_rows(commands, DRIVE)
    row(f"dropouts in {JITTER_SECONDS} s with 40-frame jitter", f"{jitter['dropouts']}, "
        + (f"bit-identical (offset {jitter['offset']} frames)" if jitter["identical"] else "NOT bit-identical")
        + f" over {jitter['seconds']:.0f} s", "0, bit-identical", verdict(jitter["dropouts"] == 0 and jitter["identical"]))
    for how, gone, code in endings:
        row(f"{how} while the drive reads unreadable sectors", "window not gone in 60 s" if gone is None
            else f"window gone after {gone * 1000:.0f} ms, exit code {code}", "<= 1 s, exit code 0",
            verdict(gone is not None and gone <= 1 and code == 0))
    stall_rows(stalled, hung)
    ratio = jitter["peak_mib"] / bare
    row(f"peak memory (VmHWM after {JITTER_SECONDS} s on the drive)", f"{jitter['peak_mib']:.1f} MiB ({ratio:.2f} x bare, "
        f"{bare:.1f} MiB)", "<= 1.5 x bare", verdict(ratio <= 1.5))
    row("what the drive does while playing", f"speed asked: {'; '.join(jitter['speeds']) or 'none'}; "
        f"{jitter['reads_minute']} reads in the first minute, each sector read {jitter['rereads']:.1f} times; "
        f"longest idle between reads "
        f"{jitter['longest_idle']:.1f} s", "printed", "")
    for options, capped_commands, joins in capped:
        print_capped(options, capped_commands, joins)


if __name__ == "__main__":
    main()
