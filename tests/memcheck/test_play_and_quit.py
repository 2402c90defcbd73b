# SPDX-License-Identifier: GPL-3.0-or-later
"""A session of play and Quit under valgrind's memcheck: no memory error in the program's own
code and no block it allocated left unfreed. The desktop's libraries keep caches for the
process's lifetime; what they allocate themselves is theirs, so a report counts against the
program when the allocation, or the faulty access, is made from the program's own code."""

import os
import xml.etree.ElementTree as ET

from harness import DISCS, PLAYER, Player, Recorder, is_silent, wait_until

# Valgrind runs the program many times slower.
SLOW = 180
PLAY, QUIT = (36, 195), (300, 8)
LEAKS = {"Leak_DefinitelyLost", "Leak_IndirectlyLost"}
# Frames of the allocator and of valgrind's own wrappers, passed over to find who allocated.
ALLOCATORS = ("malloc", "calloc", "realloc", "operator new", "operator new[]", "memalign", "posix_memalign",
              "aligned_alloc", "strdup", "strndup")


def first_caller(stack):
    """The first frame past the allocator: the code that asked for the memory or made the access."""
    for frame in stack.findall("frame"):
        fn = frame.findtext("fn") or ""
        obj = frame.findtext("obj") or ""
        if "vgpreload" in obj or fn.startswith(ALLOCATORS):
            continue
        return frame
    return None


def ours(frame):
    return frame is not None and os.path.realpath(frame.findtext("obj") or "") == os.path.realpath(PLAYER)


def describe(error):
    frames = [f"{f.findtext('fn') or '?'} ({os.path.basename(f.findtext('obj') or '?')})"
              for f in error.find("stack").findall("frame")[:8]]
    what = error.findtext("xwhat/text") or error.findtext("what") or ""
    return f"{error.findtext('kind')}: {what}\n    " + "\n    ".join(frames)


def test_play_and_quit_under_memcheck(tmp_path):
    report = tmp_path / "memcheck.xml"
    valgrind = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                "--num-callers=40", "--xml=yes", f"--xml-file={report}", "--child-silent-after-fork=yes"]
    with Player(DISCS / "three-tracks.cue", wrapper=valgrind) as player, Recorder() as recorder:
        window = player.window(timeout=SLOW)
        player.click(window, *PLAY)
        wait_until(lambda: not is_silent(recorder.bytes_so_far()), SLOW, what="sound at the monitor")
        player.click(window, *QUIT)
        assert player.wait(timeout=SLOW) == 0, player.stderr()
    errors = ET.parse(report).getroot().findall("error")
    leaks = [e for e in errors if e.findtext("kind") in LEAKS]
    faults = [e for e in errors if e.findtext("kind") not in LEAKS]
    print(f"memcheck: {len(faults)} memory errors and {len(leaks)} leak records in all")
    mine = [e for e in leaks + faults if ours(first_caller(e.find("stack")))]
    assert not mine, "\n".join(describe(e) for e in mine)
