# SPDX-License-Identifier: GPL-3.0-or-later
"""The layering check on this tree, and on small trees that break the order."""
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-layers"
LAYERS = ("top    the top\nmiddle the middle\nmiddle/inner below its parent\n"
          "left   the left\n=right beside it\nbottom the bottom\n")


def check(root=None):
    return subprocess.run([sys.executable, str(CHECK)] + ([str(root)] if root else []),
                          capture_output=True, text=True)


def test_this_tree_keeps_its_layers():
    result = check()
    assert result.returncode == 0, result.stderr


@pytest.mark.parametrize("source, include, ok", [
    ("top/a.cpp", "middle/b.h", True),           # down
    ("middle/a.cpp", "bottom/b.h", True),        # down past a layer
    ("middle/a.cpp", "middle/b.h", True),        # its own layer
    ("middle/a.cpp", "middle/inner/b.h", True),  # a folder below it
    ("middle/a.cpp", "top/b.h", False),          # up
    ("middle/inner/a.cpp", "middle/b.h", False),  # up into its parent folder
    ("bottom/a.h", "top/b.h", False),            # from the bottom to the top
    ("top/a.cpp", "elsewhere/b.h", False),       # a folder that is no layer
    ("left/a.cpp", "right/b.h", False),          # sideways
    ("right/a.cpp", "left/b.h", False),          # sideways, the other way
    ("right/a.cpp", "bottom/b.h", True),         # from beside down to below both
    ("middle/inner/a.cpp", "right/b.h", True),   # from above down to the one beside
])
def test_include_against_the_order(tmp_path, source, include, ok):
    (tmp_path / "LAYERS").write_text(LAYERS)
    for header in ("middle/b.h", "bottom/b.h", "middle/inner/b.h", "top/b.h", "elsewhere/b.h",
                   "left/b.h", "right/b.h"):
        (tmp_path / header).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / header).write_text("#pragma once\n")
    (tmp_path / source).write_text(f'#include "{include}"\n')
    result = check(tmp_path)
    assert (result.returncode == 0) == ok, result.stdout + result.stderr
    if not ok:
        assert source in result.stderr
