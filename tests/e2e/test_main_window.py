"""The main window as a user sees it: the navigation bar and the panels it slides in."""
import subprocess
import time

from PIL import Image

from conftest import MAIN_TITLE

BAR = (245, 195, 5)
PANELS = ["scan", "fix", "settings", "update", "about"]


def main_window(wine):
    return next(w for w in wine.windows() if w[0] and w[5] == MAIN_TITLE)


def pixel(path, x, y):
    return Image.open(path).convert("RGB").getpixel((x, y))


def click(wine, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=wine.env, check=True)


def test_each_panel_slides_in_from_its_button(installation):
    installation.start("-firsttime")
    wine = installation.wine
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
    _, x, y, width, height, _ = main_window(wine)
    assert (width, height) == (600, 400)
    time.sleep(1.0)   # the first showing slides the scan panel in

    shot = wine.screenshot("main-window-scan")
    title_bar = height - 380 + 1          # the content is 380 high below the title bar
    top = y + title_bar
    assert pixel(shot, x + 20, top + 20) == BAR
    # The scan panel's instructions are drawn in black on the faint artwork.
    text_area = Image.open(shot).convert("L").crop((x + 160, top + 50, x + 560, top + 80))
    assert min(text_area.getdata()) < 60

    for index, name in enumerate(PANELS[1:] + ["scan"], start=1):
        button = PANELS.index(name)
        click(wine, x + 3 + 61, top + 48 + 56 * button + 24)
        time.sleep(0.9)
        shot = wine.screenshot(f"main-window-{name}-{index}")
        assert pixel(shot, x + 20, top + 20) == BAR
        if name != "scan":   # the other panels have slid the scan panel's text away
            # (looked for where the panel shown has no text of its own)
            area = (x + 165, top + 74, x + 420, top + 92) if name == "update" else (x + 160, top + 50, x + 560, top + 80)
            text_area = Image.open(shot).convert("L").crop(area)
            assert min(text_area.getdata()) > 150, name
    # Back on the scan panel, its text is in place again.
    text_area = Image.open(shot).convert("L").crop((x + 160, top + 50, x + 560, top + 80))
    assert min(text_area.getdata()) < 60

    # Closing only hides the window; the tray icon stays and the program runs on.
    click(wine, x + width - 17, y + 13)
    wine.wait_for(lambda: MAIN_TITLE not in wine.visible_titles(), what="the window to hide")
    time.sleep(1.0)
    assert installation.process.poll() is None
    installation.end_session()
