"""The main window as a user sees it: the navigation bar and the panels it slides in."""
import time

from PIL import Image, ImageChops

from conftest import MAIN_TITLE
from kestrix_screen import KestrixOnScreen, click

BAR = (245, 195, 5)
PANELS = ["scan", "fix", "settings", "update", "about"]


def pixel(path, x, y):
    return Image.open(path).convert("RGB").getpixel((x, y))


def test_each_panel_slides_in_from_its_button(installation):
    installation.start("-firsttime")
    wine = installation.wine
    screen = KestrixOnScreen(installation)
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
    _, x, y, width, height, _ = screen.main_window()
    assert (width, height) == (600, 400)
    top = screen.top   # the content is 380 high below the title bar
    # The first showing slides the scan panel in; it is photographed at rest.
    wine.wait_still(screen.content_region(), what="the scan panel to come to rest")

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
        screen.show_panel(PANELS.index(name))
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
