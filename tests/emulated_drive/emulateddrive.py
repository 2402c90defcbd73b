# SPDX-License-Identifier: GPL-3.0-or-later
"""The emulated CD drive seen from a test: describes a disc (tracks, sessions, audio made from a
seeded pattern, CD-Text packs, faults, the drive's timing), puts it in, takes it out, opens the
tray while a program runs, and reads the drive's log of what it was asked."""

import array
import math
import os
import random
import re
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

SECTOR = 2352
FRAMES_PER_SECOND = 75
# An Enhanced CD's first session ends in a lead-out of 90 s, then the second's lead-in (60 s)
# and its first track's 2 s pregap.
SESSION_GAP = (90 + 60 + 2) * FRAMES_PER_SECOND
PRELOAD = os.environ.get("BROLT_EMULATED_DRIVE_PRELOAD",
                         str(Path(__file__).resolve().parents[2] / "build" / "tests" / "emulated_drive"
                             / "libbrolt_emulated_drive.so"))
CDPROBE = os.environ.get("BROLT_CDPROBE",
                         str(Path(__file__).resolve().parents[2] / "build" / "tests" / "emulated_drive" / "cdprobe"))


def pattern(sectors, seed):
    """Audio that sounds from its first sample and never repeats, so that any shift shows: two
    tones with a little noise. Paranoia tells the byte order by how smooth the samples run, so
    the noise stays small beside the tones."""
    rng = random.Random(seed)
    frames = sectors * SECTOR // 4
    left_hz, right_hz = rng.uniform(200, 700), rng.uniform(300, 900)
    step_left, step_right = 2 * math.pi * left_hz / 44100, 2 * math.pi * right_hz / 44100
    noise = rng.randbytes(frames * 2)
    samples = array.array("h", bytes(frames * 4))
    for n in range(frames):
        samples[2 * n] = int(12000 * math.sin(step_left * n)) + noise[2 * n] - 128
        samples[2 * n + 1] = int(9000 * math.sin(step_right * n + 1.0)) + noise[2 * n + 1] - 128
    return samples.tobytes()


def _crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = (crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc ^ 0xFFFF


def cdtext_packs(album, performer, titles):
    """CD-Text as a drive returns it: title and performer packs for the disc (track 0) and each
    track, then the three size packs, each pack with its CRC."""
    packs = []

    def text_packs(kind, strings):
        payload = b"".join(s.encode("latin-1") + b"\0" for s in strings)
        starts = []
        offset = 0
        for number, s in enumerate(strings):
            starts.append((offset, number))
            offset += len(s.encode("latin-1")) + 1
        for begin in range(0, len(payload), 12):
            chunk = payload[begin:begin + 12].ljust(12, b"\0")
            track = max(n for o, n in starts if o <= begin)
            start_of_track = max(o for o, n in starts if o <= begin)
            position = min(begin - start_of_track, 15)
            packs.append(bytes([kind, track, 0, position]) + chunk)

    text_packs(0x80, [album] + list(titles))
    text_packs(0x81, [performer] + [performer] * len(titles))
    counts = [0] * 16
    for pack in packs:
        counts[pack[0] - 0x80] += 1
    counts[15] = 3
    last_sequence = len(packs) + 2
    size_info = bytes([0x00, 1, len(titles), 0x00] + counts + [last_sequence] + [0] * 7
                      + [0x09] + [0] * 7)
    for n in range(3):
        packs.append(bytes([0x8F, n, 0, 0]) + size_info[n * 12:(n + 1) * 12])
    out = b""
    for sequence, pack in enumerate(packs):
        pack = pack[:2] + bytes([sequence]) + pack[3:]
        crc = _crc(pack)
        out += pack + bytes([crc >> 8, crc & 0xFF])
    return out


def garbage_packs(count, seed):
    return random.Random(seed).randbytes(count * 18)


@dataclass
class Track:
    number: int
    lsn: int
    control: int = 0  # 0x4 data, 0x2 copy permitted, 0x1 pre-emphasis
    session: int = 1

    @property
    def audio(self):
        return not self.control & 0x4


@dataclass
class Disc:
    """A disc and the drive's behaviour with it; `audio` is the raw file's bytes from LSN 0.
    `options` are the drive's: time_scale (0: no waiting, 1: a drive's time), max_speed (in x),
    answer_ms (for every answer), seek_base_ms and seek_ms_per_sector, spin_down_s and
    spin_up_ms, error_ms (before a medium error), jitter (frames, at most 40) and seed."""
    tracks: list
    leadout: int
    audio: bytes = b""
    cdtext: bytes = b""
    name: str = "disc"
    options: dict = field(default_factory=dict)
    unreadable: list = field(default_factory=list)  # (first, last) sectors that always fail
    wrong_once: list = field(default_factory=list)  # (first, last) sectors wrong at the first read

    def track_bytes(self, number):
        """The audio of one track as the raw file holds it."""
        index = [t.number for t in self.tracks].index(number)
        start = self.tracks[index].lsn
        end = self.tracks[index + 1].lsn if index + 1 < len(self.tracks) else self.leadout
        return self.audio[start * SECTOR:end * SECTOR]


def audio_disc(track_seconds=(2, 2, 2), seed=1, name="audio", **options):
    """Audio tracks of the given lengths, one after the other from LSN 0."""
    tracks, lsn = [], 0
    for number, seconds in enumerate(track_seconds, start=1):
        tracks.append(Track(number, lsn))
        lsn += int(seconds * FRAMES_PER_SECOND)
    return Disc(tracks, lsn, pattern(lsn, seed), name=name, options=options)


def mixed_mode_disc(data_seconds=3, track_seconds=(2, 2), seed=2, **options):
    """A data track 1, then audio tracks, in one session."""
    data = int(data_seconds * FRAMES_PER_SECOND)
    tracks, lsn = [Track(1, 0, 0x4)], data
    for number, seconds in enumerate(track_seconds, start=2):
        tracks.append(Track(number, lsn))
        lsn += int(seconds * FRAMES_PER_SECOND)
    audio = bytes(data * SECTOR) + pattern(lsn - data, seed)[: (lsn - data) * SECTOR]
    return Disc(tracks, lsn, audio, name="mixed", options=options)


def enhanced_disc(track_seconds=(2, 2), data_seconds=3, seed=3, **options):
    """Audio tracks in session 1, a data track in session 2 after the sessions' gap."""
    tracks, lsn = [], 0
    for number, seconds in enumerate(track_seconds, start=1):
        tracks.append(Track(number, lsn))
        lsn += int(seconds * FRAMES_PER_SECOND)
    audio = pattern(lsn, seed)
    data_start = lsn + SESSION_GAP
    tracks.append(Track(len(track_seconds) + 1, data_start, 0x4, 2))
    return Disc(tracks, data_start + int(data_seconds * FRAMES_PER_SECOND), audio, name="enhanced",
                options=options)


class EmulatedDrive:
    """One emulated drive at `device` (which need not exist), its description and log in
    `folder`. Unplugged, it may be plugged in again at `device` or at one of `other_nodes`; the
    emulator answers for all of them, as no such file where the drive is not."""

    def __init__(self, folder, device=None, other_nodes=()):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.device = str(device or self.folder / "cdrom")
        self.nodes = [self.device, *other_nodes]
        self.description = self.folder / "drive.txt"
        self.log = self.folder / "drive.log"
        self.disc = None
        self._generation = 0
        self._contents = ["state none"]
        self._drive_state = []
        self._write_description("state none\n")

    def env(self):
        return {"LD_PRELOAD": PRELOAD, "BROLT_EMULATED_DRIVE": ":".join(self.nodes),
                "BROLT_EMULATED_DRIVE_DISC": str(self.description), "BROLT_EMULATED_DRIVE_LOG": str(self.log),
                # The sanitizer tree's runtime comes first in LD_PRELOAD; it need not check it.
                "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}

    def _describe(self, contents):
        self._contents = contents
        self._write_description("\n".join(self._drive_state + contents) + "\n")

    def _write_description(self, text):
        # A new file put in place at once: the drive never reads half a description.
        self._generation += 1
        temporary = self.description.with_name(f".drive.{self._generation}.txt")
        temporary.write_text(text)
        os.replace(temporary, self.description)

    def insert(self, disc):
        self.disc = disc
        self._generation += 1
        lines = ["state disc", f"disc {disc.name}-{self._generation}"]
        if disc.audio:
            audio = self.folder / f"{disc.name}-{self._generation}.raw"
            audio.write_bytes(disc.audio)
            lines.append(f"audio {audio}")
        if disc.cdtext:
            packs = self.folder / f"{disc.name}-{self._generation}.cdt"
            packs.write_bytes(disc.cdtext)
            lines.append(f"cdtext {packs}")
        lines += [f"track {t.number} {t.lsn} {t.control:x} {t.session}" for t in disc.tracks]
        lines.append(f"leadout {disc.leadout}")
        lines += [f"unreadable {a} {b}" for a, b in disc.unreadable]
        lines += [f"wrong_once {a} {b}" for a, b in disc.wrong_once]
        lines += [f"{key} {value}" for key, value in disc.options.items()]
        self._describe(lines)

    def remove(self, unnoticed=False):
        """The disc taken out; `unnoticed`: with no media-change flag raised, as when another
        program on the desktop read the drive's one flag first."""
        self.disc = None
        self._describe(["state none"] + (["unnoticed"] if unnoticed else []))

    def open_tray(self):
        self.disc = None
        self._describe(["state open"])

    def transport_errors(self, kind="error", each_ms=0):
        """Every command fails in the drive's transport (kind: error, reset or timeout), each after
        `each_ms` of the drive's time, until `recover`; the disc stays in."""
        self._drive_state = [f"transport {kind}", f"transport_ms {each_ms}"]
        self._describe(self._contents)

    def not_ready(self):
        """The drive keeps its disc but answers NOT READY (becoming ready) about it, until
        `recover`."""
        self._drive_state = ["not_ready"]
        self._describe(self._contents)

    def recover(self):
        self._drive_state = []
        self._describe(self._contents)

    def unplug(self):
        """The drive's node goes away with the disc still in it; what was opened on it is dead."""
        self._drive_state = ["unplugged"]
        self._describe(self._contents)

    def plug_in(self, node=None):
        """Back at `node` (by default where it first was), with the disc it had."""
        self._drive_state = [f"node {node}"] if node else []
        self._describe(self._contents)

    def log_lines(self):
        if not self.log.exists():
            return []
        return self.log.read_text().splitlines()

    def asked(self, pattern_):
        """The log's lines (without their time stamps) that match a regular expression."""
        found = []
        for line in self.log_lines():
            stamp, _, what = line.partition(" ")
            if re.search(pattern_, what):
                found.append((float(stamp), what))
        return found

    def reads(self):
        """(lsn, count) of every READ CD asked."""
        return [tuple(int(n) for n in what.split()[2:4]) for _, what in self.asked(r"^read cd ")]


class Probe:
    """libcdio and paranoia on the drive, in a process of their own under the preload library."""

    def __init__(self, drive):
        env = dict(os.environ)
        env.update(drive.env())
        self.process = subprocess.Popen([CDPROBE, drive.device], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True)
        self.folder = Path(tempfile.mkdtemp(dir=drive.folder))
        self._count = 0

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer, f"the probe ended without answering {command!r}"
        return answer

    def read(self, lsn, count, verified=False):
        """(answer, bytes) of a raw READ CD or a paranoia read."""
        self._count += 1
        out = self.folder / f"read{self._count}.raw"
        answer = self.ask(f"{'paranoia' if verified else 'read'} {lsn} {count} {out}")
        return answer, out.read_bytes() if out.exists() else b""

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(timeout=30)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
