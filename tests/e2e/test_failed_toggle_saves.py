"""The settings panel's toggles when config.xml cannot be written (its folder made
immutable with chattr, which holds for root too, so no temporary file can be made
there): the failure is told once, and the companion file the installer makes lets
the save go in place."""
import contextlib
import subprocess
import time
import xml.etree.ElementTree as ET

from conftest import MAIN_TITLE
from updates_support import KestrixOnScreen, click


@contextlib.contextmanager
def immutable(path):
    subprocess.run(["chattr", "+i", str(path)], check=True)
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", str(path)], check=True)


# The settings panel's first four toggles, top to bottom.
TOGGLES = ["automatic_scan", "autorun_identification", "drive_open", "scan_on_start"]


class SettingsPanel:
    """The main window with its settings panel shown."""

    def __init__(self, installation):
        self.wine = installation.wine
        self.screen = KestrixOnScreen(installation)
        _, x, y, width, height, _ = self.wine.wait_for(
            lambda: next((w for w in self.wine.windows() if w[0] and w[5] == MAIN_TITLE), None), what="the main window")
        self.top = y + height - 380 + 1
        self.left = x + width - 472
        time.sleep(1.0)   # the first showing slides the scan panel in
        click(self.wine, x + 3 + 61, self.top + 48 + 56 * 2 + 24)
        time.sleep(1.0)

    def toggle(self, row):
        click(self.wine, self.left + 64 + 11, self.top + 64 + 32 * row + 12)


def settings_in(config):
    element = ET.parse(config).getroot().find("config")
    return {key: element.get(key) for key in TOGGLES}


def test_toggles_that_cannot_be_saved_say_so_once_and_a_companion_saves_in_place(installation):
    wine, folder = installation.wine, installation.folder
    installation.write_config(**{key: "n" for key in TOGGLES})
    installation.start("-firsttime")
    panel = SettingsPanel(installation)
    before = installation.config.read_bytes()

    # No file can be made in the folder and the file has no companion: the first
    # click tells, the second adds no box (a box would be modal and keep the third
    # click from reaching its toggle).
    with immutable(folder):
        panel.toggle(0)
        box, text = panel.screen.wait_for_box(("Error",))
        assert text.startswith("The settings could not be saved to"), text
        panel.screen.dismiss(box)
        assert installation.config.read_bytes() == before
        panel.toggle(1)
        time.sleep(0.5)   # let the click land while the folder still refuses
    panel.toggle(2)
    wine.wait_for(lambda: settings_in(installation.config) == {"automatic_scan": "y", "autorun_identification": "y",
                                                              "drive_open": "y", "scan_on_start": "n"},
                  what="the third click's save with all three changes")
    assert panel.screen.window("Error") is None

    # With the companion the installer makes, the save goes in place although the
    # folder still takes no temporary file.
    companion = folder / "config.xml.saving"
    companion.write_bytes(b"")
    with immutable(folder):
        panel.toggle(3)
        wine.wait_for(lambda: settings_in(installation.config)["scan_on_start"] == "y",
                      what="the fourth toggle saved in place")
        assert companion.read_bytes() == b""
        assert sorted(p.name for p in folder.iterdir()) == sorted(
            ["config.xml", "config.xml.saving", "Kestrix.exe", "resource.dll", "Credits.txt"])
        assert panel.screen.window("Error") is None
    installation.end_session()
    assert settings_in(installation.config) == {key: "y" for key in TOGGLES}
