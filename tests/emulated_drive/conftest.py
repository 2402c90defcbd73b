# SPDX-License-Identifier: GPL-3.0-or-later
import sys
from pathlib import Path

# The end-to-end harness drives the real program; the drive's tests use it too.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "reliability"))
