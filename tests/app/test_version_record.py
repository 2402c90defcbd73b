# SPDX-License-Identifier: GPL-3.0-or-later
"""The version record in the built program file, read back as a packaging tool would: the section
.brolt_version holds the fixed part, the string table's key and every string, in order."""

import os
import subprocess
import tempfile
from pathlib import Path

PROGRAM = Path(os.environ.get("BROLT_PLAYER", Path(__file__).resolve().parents[2] / "build" / "brolt-player"))

FIXED = [
    ("FixedFileVersion", "1.0.0.0"),
    ("FixedProductVersion", "1.0.0.0"),
    ("FileFlagsMask", "0x3F"),
    ("FileFlags", "0"),
    ("FileOS", "0x4"),
    ("FileType", "0x1"),
    ("FileSubtype", "0"),
    ("FileDate", "0"),
    ("Translation", "0x0809 0x04E4"),
    ("StringFileInfo", "080904E4"),
]

# The string table in its order; None where the value is the maker's own, which must be given.
STRINGS = [
    ("CompanyName", None),
    ("FileDescription", "Temra Sound Audio CD Player"),
    ("FileVersion", "1.0.0.0"),
    ("InternalName", "Temra's Brolt Player"),
    ("LegalCopyright", None),
    ("LegalTrademarks", None),
    ("OriginalFilename", ""),
    ("ProductName", "Temra's Brolt Player (CD)"),
    ("ProductVersion", "1.0"),
    ("Comments", None),
    ("Artwork", None),
    ("E-Mail", None),
    ("Zovozerivador", None),
]


def section():
    # objcopy takes "-" for a file name, so the section goes through a file of our own.
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "section"
        subprocess.run(["objcopy", "-O", "binary", "--only-section=.brolt_version", str(PROGRAM), str(out)],
                       check=True)
        return out.read_bytes()


def test_the_program_file_carries_the_record_in_order():
    data = section()
    assert data, f"{PROGRAM} has no .brolt_version section"
    text = data.rstrip(b"\0").decode("latin-1")
    entries = [line.split("=", 1) for line in text.splitlines()]
    assert [key for key, _ in entries] == [key for key, _ in FIXED + STRINGS]
    assert entries[: len(FIXED)] == [list(entry) for entry in FIXED]
    for (key, value), (expected_key, expected) in zip(entries[len(FIXED):], STRINGS):
        assert key == expected_key
        if expected is None:
            assert value.strip(), f"{key} is empty"
        else:
            assert value == expected, key

