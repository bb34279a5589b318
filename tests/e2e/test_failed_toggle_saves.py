"""The settings panel's toggles when config.xml cannot be written (its folder made
immutable with chattr, which holds for root too, so no temporary file can be made
there): the failure is told once, and the companion file the installer makes lets
the save go in place."""
import xml.etree.ElementTree as ET

from PIL import ImageChops

from conftest import immutable
from kestrix_screen import KestrixOnScreen, click


# The settings panel's first four toggles, top to bottom.
TOGGLES = ["automatic_scan", "autorun_identification", "drive_open", "scan_on_start"]


class SettingsPanel:
    """The main window with its settings panel shown."""

    def __init__(self, installation):
        self.wine = installation.wine
        self.screen = KestrixOnScreen(installation)
        self.screen.show_panel(2)
        self.top, self.left = self.screen.top, self.screen.panel_x

    def toggle(self, row):
        """Clicks a toggle and returns once its box shows the new state (the tick is
        only a few pixels)."""
        x, y = self.left + 64 + 11, self.top + 64 + 32 * row + 12
        box = (x - 10, y - 10, 20, 20)
        before = self.wine.wait_still(box, what="the toggle at rest")
        click(self.wine, x, y)

        def ticked():
            difference = ImageChops.difference(self.wine.grab(box).convert("L"), before.convert("L"))
            return sum(1 for value in difference.getdata() if value > 24) > 6
        self.wine.wait_for(ticked, what=f"toggle {row} to change")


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
        click(panel.wine, panel.left + 64 + 11, panel.top + 64 + 12)
        box, text = panel.screen.wait_for_box(("Error",))
        assert text.startswith("The settings could not be saved to"), text
        panel.screen.dismiss(box)
        assert installation.config.read_bytes() == before
        panel.toggle(1)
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
