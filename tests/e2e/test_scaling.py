"""The program at 100 % and 200 % display scaling (Wine's LogPixels): the main window,
a scan window and the boxes are drawn at the scale, on a screen of their own large
enough for the doubled windows. Screenshots: scaling-<dpi>-*.png."""
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import BUILD, MAIN_TITLE, Installation, Wine, _start_xvfb, winpath
from kestrix_screen import digests

SCREEN = (2560, 1600)


@pytest.fixture(scope="module")
def large_wine():
    xvfb, display = _start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24")
    base = BUILD / "e2e-prefixes"
    base.mkdir(parents=True, exist_ok=True)
    prefix = Path(tempfile.mkdtemp(prefix="prefix-", dir=base))
    wine = Wine(prefix, display)
    yield wine
    wine.stop()
    shutil.rmtree(prefix, ignore_errors=True)
    xvfb.terminate()
    xvfb.wait()


def x_windows(wine, title):
    """(x, y, width, height) of each visible X window with the title, in screen pixels."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=wine.env,
                         capture_output=True, text=True).stdout.split()
    found = []
    for wid in ids:
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=wine.env,
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
            found.append(tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
    return found


def x_size(wine, title):
    """Width and height of the largest visible window with the title."""
    sizes = [w[2:] for w in x_windows(wine, title)]
    return max(sizes) if sizes else None


def on_screen(window):
    x, y, w, h = window
    return x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1]


def show_windows(wine, tmp_path, dpi):
    """Opens the main window, a scan window with its virus prompt and an information box;
    returns their sizes."""
    wine.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", str(dpi), "REG_DWORD")
    wine.stop()                                        # read when the wineserver starts
    inst = Installation(wine, tmp_path / f"Kestrix-{dpi}")
    virus = b"defined as a virus for the scaling check" * 20
    inst.write_config()
    inst.write_definitions([(*digests(virus), "Worm.Scaling", "false")])
    folder = tmp_path / f"scan-{dpi}"
    folder.mkdir()
    (folder / "virus.bin").write_bytes(virus)
    clean = tmp_path / f"clean-{dpi}.txt"
    clean.write_text("clean")
    sizes = {}
    try:
        inst.start("-firsttime")
        wine.wait_for(lambda: x_size(wine, MAIN_TITLE), what="the main window")
        wine.screenshot(f"scaling-{dpi}-main")
        sizes["main"] = x_size(wine, MAIN_TITLE)

        wine.launch(inst.exe, f'-dir "{winpath(folder)}"')
        wine.wait_for(lambda: x_size(wine, "Virus Found!"), timeout=60, what="the virus prompt")
        wine.screenshot(f"scaling-{dpi}-scan-and-prompt")
        sizes["prompt"] = x_size(wine, "Virus Found!")
        # The scan window is the smaller of the two with the program's title.
        scan = min(x_windows(wine, MAIN_TITLE), key=lambda w: w[2])
        assert on_screen(scan), f"the scan window at {scan} lies off the {SCREEN} screen"
        assert all(on_screen(w) for w in x_windows(wine, "Virus Found!") + x_windows(wine, MAIN_TITLE))
        sizes["scan"] = scan[2:]
        # "Ignore": the scan window shows "Finishing..." for a second before it closes.
        x, y, w, h = x_windows(wine, "Virus Found!")[0]
        scale = dpi / 96
        subprocess.run(["xdotool", "mousemove", str(int(x + w / 2 + 47 * scale)), str(int(y + h - 26 * scale)),
                        "click", "1"], env=wine.env, check=True)
        wine.wait_for(lambda: not x_windows(wine, "Virus Found!"), what="the prompt to close")
        wine.screenshot(f"scaling-{dpi}-scan-window")
        inst.end_session()

        inst.start(f'-file "{winpath(clean)}"')
        wine.wait_for(lambda: x_size(wine, "Success!"), timeout=60, what="the information box")
        wine.screenshot(f"scaling-{dpi}-box")
        sizes["box"] = x_size(wine, "Success!")
    finally:
        if inst.process is not None and inst.process.poll() is None:
            inst.process.kill()
        wine.stop()
    return sizes


def test_windows_and_boxes_scale_with_the_display(large_wine, tmp_path):
    normal = show_windows(large_wine, tmp_path, 96)
    double = show_windows(large_wine, tmp_path, 192)
    assert normal["main"] == (600, 400), normal
    for what in normal:
        ratio = (double[what][0] / normal[what][0], double[what][1] / normal[what][1])
        assert 1.8 <= ratio[0] <= 2.2 and 1.8 <= ratio[1] <= 2.2, (what, normal[what], double[what])
