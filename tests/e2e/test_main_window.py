"""The main window as a user sees it: the navigation bar and the panels it slides in."""
import subprocess
import time

from PIL import Image, ImageChops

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
    title_bar = height - 380 + 1          # the content is 380 high below the title bar
    top = y + title_bar
    content = (x + 128, top, width - 136, 372)
    # The first showing slides the scan panel in; it is photographed at rest.
    resting = wine.wait_still(content, what="the scan panel to come to rest")

    shot = wine.screenshot("main-window-scan")
    assert pixel(shot, x + 20, top + 20) == BAR
    # The scan panel's instructions are drawn in black on the faint artwork.
    text_box = (x + 160, top + 50, x + 560, top + 80)
    scan_text = Image.open(shot).convert("L").crop(text_box)
    assert min(scan_text.getdata()) < 60
    scan_ink = sum(1 for v in scan_text.getdata() if v < 100)

    def changed_from_scan_text(path):
        # another panel may have text of its own there, but not the scan panel's
        diff = ImageChops.difference(Image.open(path).convert("L").crop(text_box), scan_text)
        return sum(1 for v in diff.getdata() if v > 100)

    for index, name in enumerate(PANELS[1:] + ["scan"], start=1):
        button = PANELS.index(name)
        click(wine, x + 3 + 61, top + 48 + 56 * button + 24)
        resting = wine.wait_still(content, unlike=resting, what=f"the {name} panel to slide in and rest")
        shot = wine.screenshot(f"main-window-{name}-{index}")
        assert pixel(shot, x + 20, top + 20) == BAR
        if name != "scan":   # the panel has slid the scan panel's text away
            assert changed_from_scan_text(shot) > scan_ink / 3, name
    # Back on the scan panel, its text is in place again.
    assert changed_from_scan_text(shot) < 20

    # Closing only hides the window; the tray icon stays and the program runs on.
    click(wine, x + width - 17, y + 13)
    wine.wait_for(lambda: MAIN_TITLE not in wine.visible_titles(), what="the window to hide")
    time.sleep(1.0)
    assert installation.process.poll() is None
    installation.end_session()
