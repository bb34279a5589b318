"""The about panel: how it looks, and the tune the content area plays while it is in view."""
import re
import subprocess
import time
from array import array

from PIL import Image

from conftest import BIN, MAIN_TITLE, WINE64, winpath

ABOUT, SCAN = 4, 0
SECOND_OF_AUDIO = 44100 * 4


def file_sink(tmp_path):
    """ALSA's default device as a null sink that also writes what it plays to a file."""
    capture = tmp_path / "played.raw"
    conf = tmp_path / "asound.conf"
    conf.write_text('pcm.!default {\n  type file\n  slave.pcm "sink"\n'
                    f'  file "{capture}"\n  format "raw"\n}}\npcm.sink {{\n  type null\n}}\n')
    return {"ALSA_CONFIG_PATH": str(conf)}, capture


def size(path):
    return path.stat().st_size if path.exists() else 0


def window_origin(wine):
    _, x, y, _, height, _ = wine.shown_window(MAIN_TITLE)
    return x, y + height - 380 + 1


def content(wine):
    x, top = window_origin(wine)
    return (x + 128, top, 464, 372)


def show(wine, panel):
    """Clicks a panel's button once the content area is at rest, and waits until the
    panel has slid in and come to rest."""
    before = wine.wait_still(content(wine), what="the content area to come to rest")
    x, top = window_origin(wine)
    subprocess.run(["xdotool", "mousemove", str(x + 64), str(top + 48 + 56 * panel + 24), "click", "1"],
                   env=wine.env, check=True)
    wine.wait_still(content(wine), unlike=before, what=f"panel {panel} to slide in and rest")


def settled_size(wine, path):
    """The capture's size once it has stopped growing."""
    last = [-1]

    def still():
        now = size(path)
        same = now == last[0]
        last[0] = now
        return same

    wine.wait_for(lambda: (time.sleep(0.5), still())[1], timeout=60, what="the capture to stop growing")
    return last[0]


def test_about_panel_plays_its_tune_while_in_view(installation, tmp_path):
    env, capture = file_sink(tmp_path)
    installation.start("-firsttime", extra_env=env)
    wine = installation.wine
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
    time.sleep(1.0)
    assert size(capture) == 0          # nothing plays on the scan panel

    show(wine, ABOUT)
    wine.wait_for(lambda: size(capture) > SECOND_OF_AUDIO, timeout=60, what="the tune to play")
    samples = array("h", capture.read_bytes()[:SECOND_OF_AUDIO])
    assert max(abs(v) for v in samples) > 2000, "the tune is silent"

    x, top = window_origin(wine)
    panel_left = x + 128

    previous = []

    def panel_in_place():
        # The panel slides in: it is in place once its version line is black text and the
        # picture has stopped moving between two screenshots.
        picture = Image.open(wine.screenshot("about-panel")).convert("RGB")
        version = picture.convert("L").crop((panel_left + 136, top + 16, panel_left + 286, top + 40))
        settled = previous and previous[-1].tobytes() == picture.tobytes()
        previous.append(picture)
        time.sleep(0.3)
        return picture if settled and min(version.getdata()) < 80 else None

    # Opening the sound device can hold the message thread, and with it the slide, for a
    # moment: two equal screenshots alone can still catch the panels half way, so the
    # version line must also be where the panel at rest has it.
    picture = wine.wait_for(panel_in_place, timeout=60, what="the about panel in place")
    # The logo, at 60 %, is coloured; the credits frame is drawn.
    logo = picture.crop((panel_left + 15, top + 17, panel_left + 115, top + 117))
    assert len(set(logo.getdata())) > 50
    credits = picture.convert("L").crop((panel_left + 20, top + 150, panel_left + 300, top + 200))
    assert min(credits.getdata()) < 80

    show(wine, SCAN)
    stopped = settled_size(wine, capture)
    time.sleep(1.0)
    assert size(capture) == stopped    # leaving the panel stopped it

    show(wine, ABOUT)                  # and it starts again
    wine.wait_for(lambda: size(capture) > stopped + SECOND_OF_AUDIO, timeout=60, what="the tune to restart")

    # Ending the program while the tune plays.
    installation.end_session()
    assert installation.process.returncode == 0


def test_without_a_sound_device_the_panel_stays_silent_and_the_program_responsive(installation):
    installation.start("-firsttime")
    wine = installation.wine
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
    for _ in range(3):
        show(wine, ABOUT)
        show(wine, SCAN)
    show(wine, ABOUT)
    assert MAIN_TITLE in wine.visible_titles()
    assert installation.process.poll() is None
    installation.end_session()
    assert installation.process.returncode == 0


def test_fifty_quick_starts_and_stops_leave_nothing_behind(wine, tmp_path):
    env, capture = file_sink(tmp_path)
    # Output through a file: Wine's helper processes would hold a pipe open.
    log = tmp_path / "kxtune.txt"
    with open(log, "wb") as out:
        proc = subprocess.run([WINE64, BIN / "kxtune.exe", winpath(BIN / "resource.dll"), "cycles", "50"],
                              env=dict(wine.env, **env), timeout=120, stdout=out,
                              stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    text = log.read_text()
    assert proc.returncode == 0, text
    m = re.search(r"started (\d+) handles (\d+) (\d+) memory (\d+) (\d+)", text)
    assert m, text
    started, h0, h1, m0, m1 = map(int, m.groups())
    assert started == 50
    assert h1 <= h0 + 2
    assert m1 - m0 < 4 * 1024 * 1024
    assert size(capture) > 0
