"""The "History and quarantine…" window, opened from the tray menu of the real program:
the reported attack undone, restores onto taken places and missing drives, and a full
history that opens and scrolls."""
import hashlib
import os
import struct
import subprocess
import time

import pytest

from conftest import ARTIFACTS, MAIN_TITLE, has_text, read_definitions, winpath
from test_tray import open_menu
from updates_support import KestrixOnScreen, box_text, choose_in_dialog, click, keys

HISTORY_TITLE = "History and quarantine"
MENU_ITEM_HEIGHT = 22   # JUCE's popup menu: 17-pixel font, 1.3 lines; a border of 2 above the first


def profile(wine):
    """%LOCALAPPDATA%\\Kestrix of the prefix's user."""
    return wine.prefix / "drive_c" / "users" / "root" / "AppData" / "Local" / "Kestrix"


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\":
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


FIELDS = ("time", "action", "how", "path", "risk", "sha1", "md5", "matchedBy", "origin", "drive", "quarantineId")


def history_line(**event):
    """One line of history.txt (docs/quarantine.md): eleven tab-separated fields, the
    texts escaped."""
    values = [str(event.get(name, "")) for name in FIELDS]
    return "\t".join(values[:3] + [escape(v) for v in values[3:]]) + "\n"


def read_history(wine):
    path = profile(wine) / "history.txt"
    if not path.exists():
        return []
    events = []
    for line in path.read_text(encoding="utf-8").splitlines():
        values = line.split("\t")
        events.append(dict(zip(FIELDS, values[:3] + [unescape(v) for v in values[3:11]])))
    return events


def read_items(wine):
    """Every quarantined item as (contents, metadata), by the item format of docs/quarantine.md."""
    folder = profile(wine) / "Quarantine"
    if not folder.exists():
        return []
    key = (folder / "quarantine.key").read_bytes()
    items = []
    for path in sorted(folder.glob("*.kxq")):
        data = path.read_bytes()
        assert data[:8] == b"KXQITEM\x1a" and struct.unpack_from("<I", data, 8)[0] == 1
        n = struct.unpack_from("<q", data, 12)[0]
        m = struct.unpack_from("<I", data, 20 + n)[0]
        assert len(data) == 24 + n + m
        contents = bytes(b ^ key[i % len(key)] for i, b in enumerate(data[20:20 + n]))
        meta = {}
        for line in data[24 + n:].decode("utf-8").split("\n"):
            if line:
                name, value = line.split("=", 1)
                meta[name] = unescape(value)
        assert hashlib.sha1(contents).hexdigest() == meta["sha1"]
        items.append((contents, meta))
    return items


def history_window(wine):
    return next((w for w in wine.windows() if w[0] and w[5] == HISTORY_TITLE), None)


def open_history(wine):
    """"History and quarantine…" from the tray menu; the window once it is painted."""
    x, y, width, height = open_menu(wine, 1)
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + 2 + MENU_ITEM_HEIGHT + MENU_ITEM_HEIGHT // 2),
                    "click", "1"], env=wine.env, check=True)
    window = wine.wait_for(lambda: history_window(wine), what="the history window", seen=wine.visible_titles)
    wine.wait_still(window[1:5], looks=has_text, what="the history window to be painted")
    return window


class HistoryOnScreen:
    """The history window's parts, found from its place on the screen (the layout of
    panels/HistoryPanel: a 48-pixel band, the table, two lines of detail, the buttons)."""

    def __init__(self, wine, window):
        self.wine = wine
        _, x, y, width, height, _ = window
        # JUCE's own title bar (26) and resizable border (4) around the content.
        self.left, self.top = x + 4, y + 30
        self.width, self.height = width - 8, height - 34

    def band(self):
        return (self.left + self.width // 2, self.top + 24)

    def table_region(self):
        return (self.left + 12, self.top + 60 + 24, self.width - 24, self.height - 60 - 24 - 12 - 30 - 8 - 40 - 6)

    def detail_region(self):
        return (self.left + 12, self.top + self.height - 12 - 30 - 8 - 40, self.width - 24, 40)

    def detail_text(self, name):
        image = self.wine.wait_still(self.detail_region(), looks=has_text, what="the detail lines to be painted")
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        crop = ARTIFACTS / (name + "-detail.png")
        image.resize((image.width * 3, image.height * 3)).convert("L").save(crop)
        out = subprocess.run(["tesseract", str(crop), "-", "--psm", "6"], capture_output=True, text=True).stdout
        return " ".join(out.split())

    def take_keyboard(self):
        """A click on the band: the window becomes Wine's foreground window and its table
        has the focus. The X keyboard focus stays with Wine's tray window after a click
        on the tray (there is no window manager to move it), so the test moves it, as a
        window manager would on the click."""
        click(self.wine, *self.band())
        self.wine.wait_foreground(HISTORY_TITLE)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{HISTORY_TITLE}$"], env=self.wine.env,
                             capture_output=True, text=True).stdout.split()
        assert ids, "no X window for the history window"
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=self.wine.env, check=True)


def screenshot(wine, name):
    """The whole screen, kept for looking at."""
    return wine.screenshot(name)


def test_a_full_history_opens_scrolls_and_closes_with_the_keyboard(installation):
    """10,000 events (the history's bound), seeded in the program's own line format."""
    wine = installation.wine
    folder = profile(wine)
    folder.mkdir(parents=True, exist_ok=True)
    start = 1766131200000
    lines = []
    for i in range(10000):
        lines.append(history_line(time=start + i * 60000, action="deleted" if i % 3 == 0 else "ignored",
                                  how="silent" if i % 3 == 0 else "prompt",
                                  path=f"E:\\folder {i % 40}\\document-{i}.doc", risk=f"Worm.Seeded.{i % 7}",
                                  matchedBy="definition", drive="E:\\"))
    (folder / "history.txt").write_text("".join(lines), encoding="utf-8")
    installation.write_definitions([])
    installation.start()

    window = open_history(wine)
    screen = HistoryOnScreen(wine, window)
    screenshot(wine, "history-10000-rows")
    assert "document-9999.doc" in screen.detail_text("history-newest").replace(" ", "")

    # End goes to the oldest row, Home back to the newest; each is painted at once.
    screen.take_keyboard()
    table = screen.table_region()
    newest = wine.wait_still(table, what="the table at rest")
    keys(wine, "End")
    oldest = wine.wait_still(table, unlike=newest, what="the table to show its last rows")
    assert "document-0.doc" in screen.detail_text("history-oldest").replace(" ", "")
    screenshot(wine, "history-10000-rows-end")
    for _ in range(20):
        keys(wine, "Page_Up")
    wine.wait_still(table, unlike=oldest, what="the table to scroll up a page at a time")
    keys(wine, "Home")
    wine.wait_still(table, looks=lambda image: image == newest, what="the newest rows again")

    # Escape hides the window; the tray brings it up again.
    keys(wine, "Escape")
    wine.wait_for(lambda: history_window(wine) is None, what="Escape to close the window")
    assert installation.process.poll() is None
    assert open_history(wine)
    installation.end_session()
