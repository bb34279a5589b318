"""Sticks whose worms carry names that are hard to reach: characters outside the Basic
Multilingual Plane (two UTF-16 units each), combining marks, names Windows reads as
devices or trims by their plain path. A silent drive scan deletes every worm and
leaves every clean file."""
import os

import pytest

from conftest import read_definitions
from kestrix_screen import digests
from test_device_arrival import scan_windows

ASTRAL_NAMES = [
    "😀emo.exe", "emo😀.exe", "😀ab.exe", "😀abcdefgh.exe", "😀x.exe",
    "𠀀emo.exe",                       # U+20000, a CJK ideograph
    "𝔘𝔫𝔦.scr",                         # mathematical letters
    "👨‍👩‍👧.exe",                         # three emoji joined
    "a😀b😀c😀d",
    "e\u0301\u0301mo.exe",             # combining marks on a Latin letter
    "😀\u0301.exe",                    # ... and on an emoji
]

# Where the worms lie, and what clean files stand beside them.
LAYOUTS = {
    "in-a-subfolder": ("a", ["b/readme.txt"]),
    "at-the-root": ("", ["readme.txt", "docs/notes.txt"]),
    "deep-among-siblings": ("x/😀/z", ["x/readme.txt", "x/😀/y/clean.bin", "x/😀/z/zz-clean.txt"]),
}

DEVICE_NAMES = ["CON.txt", "aux.exe", "nul", "LPT9.txt", "COM1.tar.gz", "dots...", "trail space "]


def silent_drive_scan(installation, stick, worms):
    installation.write_config(silent_mode="y")
    installation.write_definitions([(*digests(data), "worm", "false") for data in worms.values()])
    wine = installation.wine
    wine.map_drive("E", stick, "floppy")
    installation.start('-disk "E:\\"')
    wine.wait_for(lambda: scan_windows(wine), what="the scan window")
    wine.wait_for(lambda: not scan_windows(wine), timeout=60, what="the scan to end")
    installation.end_session()


def plant(stick, folder, names):
    worms = {}
    for name in names:
        path = stick / folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        worms[path] = os.urandom(2500)
        path.write_bytes(worms[path])
    return worms


@pytest.mark.parametrize("layout", LAYOUTS, ids=list(LAYOUTS))
def test_worms_with_astral_names_are_deleted(installation, tmp_path, layout):
    folder, clean = LAYOUTS[layout]
    stick = tmp_path / "stick"
    worms = plant(stick, folder, ASTRAL_NAMES)
    for name in clean:
        (stick / name).parent.mkdir(parents=True, exist_ok=True)
        (stick / name).write_text("clean")

    silent_drive_scan(installation, stick, worms)

    assert [p.name for p in worms if p.exists()] == []
    assert [name for name in clean if not (stick / name).exists()] == []


def test_worms_reachable_only_by_prefixed_paths_are_deleted(installation, tmp_path):
    """Made from Linux, as NTFS makes them through \\\\?\\ paths; one folder is itself
    named like a device and one ends in dots."""
    stick = tmp_path / "stick"
    worms = {}
    for folder in ("sub", "aux", "folder..."):
        worms.update(plant(stick, folder, DEVICE_NAMES))
    (stick / "sub" / "readme.txt").write_text("clean")

    silent_drive_scan(installation, stick, worms)

    assert [str(p.relative_to(stick)) for p in worms if p.exists()] == []
    assert (stick / "sub" / "readme.txt").exists()
    assert len(read_definitions(installation.definitions)) == len(worms)
