#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Measures the player beside its peers in one run and prints one table. Run by scripts/bench
inside a private display and sound server; it prints figures and never fails on them.
    bench.py BUILD_DIR DISC_DIR"""

import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from monitor import Monitor, sink_block_ms  # noqa: E402
from readout import SessionBus, reported_seconds  # noqa: E402
from procstat import cpu_seconds, peak_memory_mib, wakeups  # noqa: E402
from xdisplay import Display  # noqa: E402

BUILD = Path(sys.argv[1]).resolve()
DISCS = Path(sys.argv[2]).resolve()
PLAYER = BUILD / "brolt-player"
BARE = BUILD / "bench" / "bare_window" / "bench_bare_window"
ENGINE = BUILD / "bench" / "cd_audio" / "bench_cdaudio"
DEMO = DISCS / "demo" / "demo.cue"
SHORT = DISCS / "three-tracks.cue"
LONG = DISCS / "long.cue"  # its first track sounds from its first sample
READOUT_SAMPLES = 10
TITLE = "Temra Sound"
# Client points of the commands' icons.
ICONS = {"PLAY": (36, 195), "PAWS": (92, 195), "STOP": (148, 195)}
PLAY_SECONDS = int(os.environ.get("BROLT_BENCH_PLAY_SECONDS", 60))
WAKEUP_SECONDS = min(30, PLAY_SECONDS)
STARTUP_RUNS = 7
CLICK_ROUNDS = 5

display = Display()


def log(text):
    print(f"  {text}", file=sys.stderr, flush=True)


def start(argv, disc=None, env=None):
    env = {**os.environ, **(env or {})}
    if disc is not None:
        env["BROLT_CD_DEVICE"] = str(disc)
    return subprocess.Popen([str(a) for a in argv], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    process.kill()
    process.wait()


def window_of(process, name=TITLE):
    for _ in range(200):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid),
                              "--name", f"^{name}$"], capture_output=True, text=True).stdout.split()
        if out:
            return int(out[0])
        time.sleep(0.05)
    raise RuntimeError(f"no window {name!r}")


def origin(window):
    out = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    field = lambda label: int(out.split(label + ":")[1].split()[0])  # noqa: E731
    return field("Absolute upper-left X"), field("Absolute upper-left Y")


def click(window, command):
    x, y = origin(window)
    dx, dy = ICONS[command]
    return display.click(x + dx, y + dy)


def playing_costs(process, settle=2.0):
    """CPU per second of audio over PLAY_SECONDS, wakeups per second over the first
    WAKEUP_SECONDS of them, and peak memory at the end."""
    time.sleep(settle)
    cpu, woke, began = cpu_seconds(process.pid), wakeups(process.pid), time.monotonic()
    time.sleep(WAKEUP_SECONDS)
    woke = (wakeups(process.pid) - woke) / (time.monotonic() - began)
    time.sleep(PLAY_SECONDS - WAKEUP_SECONDS)
    cpu = (cpu_seconds(process.pid) - cpu) / (time.monotonic() - began)
    return {"cpu_ms": cpu * 1000, "wakeups": woke, "peak_mib": peak_memory_mib(process.pid)}


def measure_ours_playing():
    player = start([PLAYER], DEMO)
    try:
        window = window_of(player)
        time.sleep(3)  # past start-up work: only the readout's ticks are left
        woke, began = wakeups(player.pid), time.monotonic()
        time.sleep(WAKEUP_SECONDS)
        idle = (wakeups(player.pid) - woke) / (time.monotonic() - began)
        click(window, "PLAY")
        figures = playing_costs(player)
        figures["idle_wakeups"] = idle
        return figures
    finally:
        stop(player)


def measure_paplay():
    # The image's data file is the disc's raw PCM: 44.1 kHz, 16-bit little-endian, stereo.
    paplay = start(["paplay", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                    DISCS / "demo" / "demo.bin"])
    try:
        return playing_costs(paplay)
    finally:
        stop(paplay)


def measure_mpv():
    mpv = start(["mpv", "--no-video", "--no-terminal", "cdda://", f"--cdrom-device={DEMO}"])
    try:
        return playing_costs(mpv)
    finally:
        stop(mpv)


def startup_ms(argv, disc=None):
    """Process start to its window mapped, one run."""
    display.watch_maps()
    began = time.monotonic()
    process = start(argv, disc)
    mapped = display.wait_for_map()
    stop(process)
    time.sleep(0.3)
    return float("nan") if mapped is None else (mapped - began) * 1000


def bare_peak_mib(argv):
    window = start(argv)
    try:
        window_of(window, "Bare window")
        time.sleep(2)
        return peak_memory_mib(window.pid)
    finally:
        stop(window)


def measure_startup():
    """Medians of start-up, taken in turns; the bare window also with one text label, which
    pays the font system's start-up as any window with text does."""
    ours, bare, label = [], [], []
    for _ in range(STARTUP_RUNS):
        bare.append(startup_ms([BARE]))
        label.append(startup_ms([BARE, "--label"]))
        ours.append(startup_ms([PLAYER], DEMO))
    return {"ours": statistics.median(ours), "bare": statistics.median(bare),
            "label": statistics.median(label), "bare_peak": bare_peak_mib([BARE]),
            "label_peak": bare_peak_mib([BARE, "--label"])}


def measure_clicks():
    """PLAY to the first sample heard, PAWS and STOP to silence, from the click's moment."""
    heard, paused, stopped, blocks = [], [], [], []
    player = start([PLAYER], SHORT)
    try:
        window = window_of(player)
        time.sleep(2)
        for _ in range(CLICK_ROUNDS):
            monitor = Monitor()
            try:
                for command, rest, results in (("PLAY", 1.2, heard), ("PAWS", 0.8, paused),
                                               ("PLAY", 1.0, heard), ("STOP", 0.8, stopped)):
                    sent = click(window, command)
                    time.sleep(rest)
                    at = (monitor.first_sound_after(sent) if command == "PLAY"
                          else monitor.last_sound_before_silence(sent))
                    results.append(float("nan") if at is None else (at - sent) * 1000)
                    blocks.append(sink_block_ms())
            finally:
                monitor.stop()
    finally:
        stop(player)
    return heard, paused, stopped, max(blocks)


def measure_readout_program():
    """The program's reported position against the heard one, once a second from PLAY on;
    also how long each question took (half of it is the uncertainty of its moment)."""
    bus = SessionBus()
    errors, calls = [], []
    try:
        monitor = Monitor()
        player = start([PLAYER], LONG, {"DBUS_SESSION_BUS_ADDRESS": bus.address})
        try:
            window = window_of(player)
            time.sleep(2)
            sent = click(window, "PLAY")
            time.sleep(0.5)
            first = monitor.first_sound_after(sent)
            for _ in range(READOUT_SAMPLES):
                time.sleep(1)
                reported, at, took = reported_seconds(bus.address)
                if reported is None or first is None:
                    continue
                errors.append(abs(reported - (at - first)) * 1000)
                calls.append(took * 1000)
        finally:
            stop(player)
            monitor.stop()
    finally:
        bus.stop()
    return errors, calls


def measure_readout():
    """The engine's own figures: the readout's error against the heard position at ticks, and
    the buffer the server granted its stream (target length, request size, prebuffer and
    greatest length, in ms), or None."""
    out = subprocess.run([ENGINE], capture_output=True, text=True, timeout=300).stdout
    mean = worst = float("nan")
    granted = None
    for line in out.splitlines():
        if line.startswith("readout error:"):
            mean, worst = (float(v) for v in line.split(":")[1].split())
        elif line.startswith("buffer granted:") and "none" not in line:
            granted = [float(v) for v in line.split(":")[1].split()]
    return mean, worst, granted


def row(figure, ours, peers, ratio, target, met):
    print(f"| {figure} | {ours} | {peers} | {ratio} | {target} | {met} |")


def verdict(ok):
    return "met" if ok else "NOT met"


def spread(values):
    return f"median {statistics.median(values):+.0f} ms (max {max(values):+.0f})"


def click_rows(heard, paused, stopped, block):
    row(f"click PLAY to first sample heard ({len(heard)} clicks)", spread(heard), f"good to about {block:.0f} ms (sink block)", "", "< 120 ms",
        verdict(max(heard) < 120))
    row(f"click PAWS to silence ({len(paused)} clicks)", spread(paused), f"good to about {block:.0f} ms (sink block)", "", "< 60 ms",
        verdict(max(paused) < 60))
    row(f"click STOP to silence ({len(stopped)} clicks)", spread(stopped), f"good to about {block:.0f} ms (sink block)", "", "< 60 ms",
        verdict(max(stopped) < 60))


def main():
    # BROLT_BENCH_ROWS=clicks: only the click rows, as scripts/bench measures them on a second
    # sound server.
    if os.environ.get("BROLT_BENCH_ROWS") == "clicks":
        log("clicks ...")
        print("| figure | ours | peers | ratio | target | |\n|---|---|---|---|---|---|")
        click_rows(*measure_clicks())
        return
    log("start-up ...")
    up = measure_startup()
    log("ours: stopped, then playing ...")
    ours = measure_ours_playing()
    log("paplay ...")
    pa = measure_paplay()
    log("mpv ...")
    mpv = measure_mpv()
    log("clicks ...")
    heard, paused, stopped, block = measure_clicks()
    log("readout ...")
    readout_mean, readout_worst, granted = measure_readout()
    program_errors, program_calls = measure_readout_program()

    print(f"Brolt Player benchmark, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{len(os.sched_getaffinity(0))} cores, disc {DEMO.name} (clicks on {SHORT.name})")
    print("| figure | ours | peers | ratio | target | |")
    print("|---|---|---|---|---|---|")
    cpu_ratio = ours["cpu_ms"] / pa["cpu_ms"]
    row("CPU per second of audio", f"{ours['cpu_ms']:.1f} ms",
        f"paplay {pa['cpu_ms']:.1f} ms, mpv {mpv['cpu_ms']:.1f} ms ({mpv['cpu_ms'] / pa['cpu_ms']:.1f} x paplay)",
        f"{cpu_ratio:.2f} x paplay", "<= 0.6 x paplay", verdict(cpu_ratio <= 0.6))
    row("idle wakeups while stopped", f"{ours['idle_wakeups']:.2f} /s", "", "", "<= 1.2 /s",
        verdict(ours["idle_wakeups"] <= 1.2))
    row("wakeups while playing, all threads", f"{ours['wakeups']:.1f} /s",
        f"mpv {mpv['wakeups']:.1f} /s, paplay {pa['wakeups']:.1f} /s",
        f"{ours['wakeups'] / mpv['wakeups']:.2f} x mpv", "<= 5 /s (the readout's tick is 1)",
        verdict(ours["wakeups"] <= 5))
    if granted:
        tlength, minreq, prebuf, maxlength = granted
        row("buffer the server granted", f"{tlength / 1000:.1f} s, asked for {minreq / 1000:.1f} s at a time",
            f"starts after {prebuf:.0f} ms, at most {maxlength / 1000:.1f} s", "", "seconds", "")
    else:
        row("buffer the server granted", "not measured", "", "", "", "")
    start_ratio = up["ours"] / up["label"]
    row(f"start-up to window mapped (median of {STARTUP_RUNS})", f"{up['ours']:.0f} ms",
        f"bare Qt window {up['bare']:.0f} ms; with one text label {up['label']:.0f} ms",
        f"{start_ratio:.2f} x with label ({up['ours'] / up['bare']:.2f} x bare)", "<= 1.1 x with label",
        verdict(start_ratio <= 1.1))
    mem_ratio = ours["peak_mib"] / up["bare_peak"]
    row(f"peak memory (VmHWM after {PLAY_SECONDS} s of play)", f"{ours['peak_mib']:.1f} MiB",
        f"bare Qt window {up['bare_peak']:.1f} MiB (with label {up['label_peak']:.1f}), mpv {mpv['peak_mib']:.1f} MiB",
        f"{mem_ratio:.2f} x bare", "<= 1.5 x bare", verdict(mem_ratio <= 1.5))
    click_rows(heard, paused, stopped, block)
    row("readout error against heard position, at ticks", f"mean {readout_mean:.1f} ms, worst {readout_worst:.1f} ms",
        "", "", "mean <= 13.3 ms, worst <= 40 ms",
        verdict(readout_mean <= 13.3 and readout_worst <= 40))
    if program_errors:
        mean, worst = statistics.mean(program_errors), max(program_errors)
        row(f"the program's reported position against heard, once a second ({len(program_errors)} samples)",
            f"mean {mean:.1f} ms, worst {worst:.1f} ms",
            f"each D-Bus question took {statistics.median(program_calls):.0f} ms", "",
            "mean <= 13.3 ms, worst <= 40 ms", verdict(mean <= 13.3 and worst <= 40))
    else:
        row("the program's reported position against heard", "not measured", "", "", "", "")


if __name__ == "__main__":
    main()
