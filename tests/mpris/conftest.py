# SPDX-License-Identifier: GPL-3.0-or-later
import sys
from pathlib import Path

# The end-to-end harness drives the real program, the reliability helpers know its command
# points, and the emulated drive takes a disc out while it plays.
tests = Path(__file__).resolve().parents[1]
for folder in ("e2e", "reliability", "emulated_drive"):
    sys.path.insert(0, str(tests / folder))
