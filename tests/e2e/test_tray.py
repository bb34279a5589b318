"""The notification-area icon and its menu, as Wine's system tray shows them."""
import subprocess
import time

import pytest

from conftest import MAIN_TITLE

TRAY_ICON = (13, 32)   # the first icon of Wine's tray window on a bare X server


def click_tray(wine, button):
    subprocess.run(["xdotool", "mousemove", *map(str, TRAY_ICON), "click", str(button)], env=wine.env, check=True)


def open_menu(wine, button):
    """Clicks the icon and returns the menu's window rectangle. JUCE's popup menu is a
    borderless top-level window of its own, opened at the pointer."""
    wine.wait_for(lambda: any("Wine System Tray" in w[5] for w in wine.windows()), what="the tray")
    # The icon is in the tray once the tray shows more than its background there.
    wine.wait_still((TRAY_ICON[0] - 8, TRAY_ICON[1] - 8, 16, 16),
                    looks=lambda image: len(set(image.convert("RGB").getdata())) > 2, what="the tray icon")
    before = {tuple(w) for w in wine.windows() if w[0]}
    click_tray(wine, button)
    new = wine.wait_for(lambda: [w for w in wine.windows() if w[0] and tuple(w) not in before
                                 and w[3] > 60 and w[4] > 40], what="the menu")
    wine.wait_still(new[0][1:5], what="the menu to be painted")
    time.sleep(0.3)   # JUCE's menu ignores clicks in the first quarter second after it opens
    return new[0][1:5]


def click_item(wine, menu, first):
    x, y, width, height = menu
    target = (x + width // 2, y + 13 if first else y + height - 13)
    subprocess.run(["xdotool", "mousemove", *map(str, target), "click", "1"], env=wine.env, check=True)


@pytest.mark.parametrize("button", [1, 3])
def test_any_click_opens_the_menu_and_open_shows_the_window(installation, button):
    installation.start()
    wine = installation.wine
    menu = open_menu(wine, button)
    wine.screenshot(f"tray-menu-button{button}")
    click_item(wine, menu, first=True)   # "Open Kestrix"
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
    installation.end_session()


def test_exit_ends_the_program_and_saves_the_settings(installation):
    installation.write_config(beep="Y")
    installation.start()
    wine = installation.wine
    click_item(wine, open_menu(wine, 1), first=False)   # "Exit"
    installation.process.wait(timeout=20)
    assert 'beep="y"' in installation.config.read_text()
    assert 'ext_engines="n"' in installation.config.read_text()
