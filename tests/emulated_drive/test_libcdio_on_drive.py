# SPDX-License-Identifier: GPL-3.0-or-later
"""libcdio's GNU/Linux driver and paranoia, unchanged, on the emulated drive: the table of
contents, CD-Text, raw and verified reads against the disc's own bytes, and the faults a real
drive shows."""

import pytest

from emulateddrive import (SECTOR, SESSION_GAP, EmulatedDrive, Probe, audio_disc, cdtext_packs,
                           enhanced_disc, garbage_packs, mixed_mode_disc)


@pytest.fixture
def drive(tmp_path):
    return EmulatedDrive(tmp_path)


def toc_line(disc, session=0):
    entries = " ".join(f"{t.lsn}:{'audio' if t.audio else 'data'}" for t in disc.tracks)
    return (f"toc first={disc.tracks[0].number} count={len(disc.tracks)} {entries} leadout={disc.leadout} "
            f"session={session}")


@pytest.mark.parametrize("disc, session", [
    (audio_disc((2, 3, 1.5)), 0),
    (mixed_mode_disc(), 0),
    (enhanced_disc(), 2 * 75 + 2 * 75 + SESSION_GAP),
], ids=["audio", "mixed mode", "enhanced"])
def test_table_of_contents(drive, disc, session):
    drive.insert(disc)
    with Probe(drive) as probe:
        assert probe.ask("open") == "open ok"
        assert probe.ask("toc") == toc_line(disc, session)
    assert drive.asked(r"^toc header$")


@pytest.mark.parametrize("lsn, count", [(0, 1), (0, 25), (140, 27), (449, 1)],
                         ids=["first sector", "25 sectors", "across a track", "last sector"])
def test_raw_and_verified_reads_give_the_disc_bytes(drive, lsn, count):
    disc = audio_disc((2, 2, 2))
    drive.insert(disc)
    expected = disc.audio[lsn * SECTOR:(lsn + count) * SECTOR]
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.read(lsn, count) == ("read ok", expected)
        answer, data = probe.read(lsn, count, verified=True)
        assert answer.startswith("paranoia ok errors=0 model=EMULATED")
        assert data == expected
    # What paranoia asked of the drive, in READ CD commands of at most 25 sectors.
    assert (lsn, count) in drive.reads()
    assert all(n <= 25 for read in drive.reads() if read != (lsn, count) for n in read[1:])


def test_cd_text_from_the_drive(drive):
    disc = audio_disc((2, 2, 2))
    disc.cdtext = cdtext_packs("Quiet Rooms", "The Emulators", ["Opening", "Middle Part", "Last"])
    drive.insert(disc)
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.ask("cdtext") == ("cdtext album=Quiet Rooms|performer=The Emulators|1=Opening|2=Middle Part"
                                       "|3=Last")


@pytest.mark.parametrize("packs", [b"", garbage_packs(40, 5), garbage_packs(1, 6)[:7]],
                         ids=["none", "garbage packs", "a short pack"])
def test_no_or_broken_cd_text_reads_as_none_and_the_disc_still_plays(drive, packs):
    disc = audio_disc((2, 2))
    disc.cdtext = packs
    drive.insert(disc)
    with Probe(drive) as probe:
        probe.ask("open")
        answer = probe.ask("cdtext")
        # Garbage may happen to parse; what matters is that nothing breaks and the disc reads.
        assert answer.startswith("cdtext")
        if not packs:
            assert answer == "cdtext none"
            assert drive.asked(r"^sense 05/24/00$")
        assert probe.read(10, 5)[1] == disc.audio[10 * SECTOR:15 * SECTOR]


def test_an_unreadable_sector_fails_as_a_medium_error(drive):
    disc = audio_disc((2, 2))
    disc.unreadable = [(100, 102)]
    drive.insert(disc)
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.read(98, 5)[0] == "read fail -1 03/11/05"
        assert probe.read(103, 5)[1] == disc.audio[103 * SECTOR:108 * SECTOR]
        answer, data = probe.read(90, 20, verified=True)
        assert answer.startswith("paranoia ok errors=")
        assert int(answer.split("errors=")[1].split()[0]) > 0
    # Paranoia gives up the failed command's sectors as silence, never as garbage; the sectors
    # around them are right.
    sectors = [data[i * SECTOR:(i + 1) * SECTOR] for i in range(20)]
    right = [s == disc.audio[(90 + i) * SECTOR:(91 + i) * SECTOR] for i, s in enumerate(sectors)]
    assert all(r or s == bytes(SECTOR) for r, s in zip(right, sectors))
    assert right[:10] == [True] * 10 and not any(right[10:13]) and right[19]
    assert drive.asked(r"^sense 03/11/05$")


def test_a_data_sector_read_as_audio_is_an_illegal_mode(drive):
    drive.insert(mixed_mode_disc())
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.read(10, 1)[0] == "read fail -1 05/64/00"


def test_reads_past_the_lead_out_are_out_of_range(drive):
    disc = audio_disc((2,))
    drive.insert(disc)
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.read(disc.leadout - 1, 2)[0] == "read fail -1 05/21/00"


def test_jittered_reads_come_out_of_paranoia_seamless_at_a_constant_offset(drive):
    disc = audio_disc((6,), jitter=40, seed=11)
    disc.options["seed"] = 4
    drive.insert(disc)
    with Probe(drive) as probe:
        probe.ask("open")
        raw = [probe.read(100, 10)[1] for _ in range(4)]
        assert any(r != disc.audio[100 * SECTOR:110 * SECTOR] for r in raw), "no jitter seen"
        answer, data = probe.read(50, 300, verified=True)
    assert answer.startswith("paranoia ok")
    start = 50 * SECTOR
    offsets = [k for k in range(-40, 41) if disc.audio[start + 4 * k:start + 4 * k + len(data)] == data]
    assert len(offsets) == 1, "paranoia's output is no contiguous stretch of the disc"
    assert drive.asked(r"^jitter ")


def test_a_sector_wrong_once_is_right_when_read_again(drive):
    disc = audio_disc((4,))
    disc.wrong_once = [(120, 121)]
    drive.insert(disc)
    expected = disc.audio[110 * SECTOR:130 * SECTOR]
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.read(110, 20)[1] != expected
        assert probe.read(110, 20)[1] == expected
        drive.insert(disc)  # a fresh disc: the sectors are wrong once more
        probe.ask("open")
        assert probe.read(100, 100, verified=True)[1] == disc.audio[100 * SECTOR:200 * SECTOR]


def test_media_changed_and_tray(drive):
    with Probe(drive) as probe:
        assert probe.ask("open") == "open ok"  # no disc: opens, as with O_NONBLOCK
        assert probe.ask("toc") == "toc none"
        assert probe.ask("tray") == "tray 0"
        drive.open_tray()
        assert probe.ask("tray") == "tray 1"
        assert probe.ask("changed") == "changed 1"  # the tray opened
        assert probe.ask("changed") == "changed 0"
        disc = audio_disc((2, 2))
        drive.insert(disc)
        assert probe.ask("changed") == "changed 1"
        assert probe.ask("changed") == "changed 0"  # cleared by whoever read it
        assert probe.ask("tray") == "tray 0"
        # A handle that found no table reads it now; then it keeps it, and only a fresh handle
        # reads the next disc.
        assert probe.ask("toc") == toc_line(disc)
        other = audio_disc((3,), seed=9)
        drive.insert(other)
        assert probe.ask("changed") == "changed 1"
        assert probe.ask("toc") == toc_line(disc)
        probe.ask("open")
        assert probe.ask("toc") == toc_line(other)
        drive.remove()
        assert probe.ask("changed") == "changed 1"
        assert probe.read(0, 1)[0] == "read fail -1 02/3a/01"


def test_the_system_drive_is_found_at_a_path_that_does_not_exist(tmp_path):
    drive = EmulatedDrive(tmp_path, device="/dev/cdrom")
    drive.insert(audio_disc((2,)))
    with Probe(drive) as probe:
        assert probe.ask("default") == "default /dev/cdrom"
        assert probe.ask("open") == "open ok"
        assert probe.ask("toc").startswith("toc first=1 count=1")
    assert drive.asked(r"^capability$")


def test_the_speed_asked_is_logged(drive):
    drive.insert(audio_disc((2,), max_speed=8))
    with Probe(drive) as probe:
        probe.ask("open")
        assert probe.ask("speed 4") == "speed 0"
    assert drive.asked(r"^speed 4$")
