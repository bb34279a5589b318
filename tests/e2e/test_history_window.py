"""The "History and quarantine…" window, opened from the tray menu of the real program:
the reported attack undone, restores onto taken places and missing drives, and a full
history that opens and scrolls."""
import os
import subprocess

from conftest import ARTIFACTS, MAIN_TITLE, has_text, read_definitions
from quarantine_support import history_file, history_line, read_history, read_quarantine
from test_tray import open_menu
from kestrix_screen import KestrixOnScreen, choose_in_dialog, click, definition, digests, keys, read_image_text

HISTORY_TITLE = "History and quarantine"
MENU_ITEM_HEIGHT = 22   # JUCE's popup menu: 17-pixel font, 1.3 lines; a border of 2 above the first


def history_window(wine):
    return next((w for w in wine.windows() if w[0] and w[5] == HISTORY_TITLE), None)


def open_history(wine, shot=None):
    """"History and quarantine…" from the tray menu; the window once it is painted.
    With shot, the open menu is photographed under that name."""
    x, y, width, height = open_menu(wine, 1)
    if shot:
        wine.screenshot(shot)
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

    def row(self, index):
        """The middle of a row of the table, counted from the top of what is in view."""
        x, y, width, _ = self.table_region()
        return (x + width // 3, y + 22 * index + 11)

    def restore_button(self):
        return (self.left + self.width - 12 - 90 - 8 - 150 - 8 - 55, self.top + self.height - 12 - 15)

    def band(self):
        return (self.left + self.width // 2, self.top + 24)

    DETAIL_HEIGHT = 3 * 17

    def table_region(self):
        return (self.left + 12, self.top + 60 + 24, self.width - 24, self.height - 60 - 24 - 12 - 30 - 8 - self.DETAIL_HEIGHT - 6)

    def detail_region(self):
        return (self.left + 12, self.top + self.height - 12 - 30 - 8 - self.DETAIL_HEIGHT, self.width - 24, self.DETAIL_HEIGHT)

    def detail_text(self, name):
        image = self.wine.wait_still(self.detail_region(), looks=has_text, what="the detail lines to be painted")
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        return read_image_text(image, ARTIFACTS / (name + "-detail.png"))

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


def scans_open(wine):
    """The scan windows on screen (the main window stays hidden: they carry its title)."""
    return sum(1 for w in wine.windows() if w[0] and w[5] == MAIN_TITLE)


def plain_profile_folders(wine):
    """Wine links the prefix user's Documents, Desktop and the like to the Unix home: a
    scan of C: would walk all of it. In the test's prefix they become empty folders."""
    for root, folders, _ in os.walk(wine.prefix / "drive_c" / "users"):
        for name in folders:
            path = os.path.join(root, name)
            if os.path.islink(path):
                os.unlink(path)
                os.mkdir(path)


def c_drive(wine, *parts):
    return wine.prefix.joinpath("drive_c", *parts)


def write_dated(path, data, seconds):
    path.write_bytes(data)
    os.utime(path, (seconds, seconds))


MAY_2020 = 1588334400        # 2020-05-01 12:00 UTC, whole seconds


def test_a_full_history_opens_scrolls_and_closes_with_the_keyboard(installation):
    """10,000 events (the history's bound), seeded in the program's own line format."""
    wine = installation.wine
    history_file(wine).parent.mkdir(parents=True, exist_ok=True)
    start = 1766131200000
    lines = []
    for i in range(10000):
        lines.append(history_line(time=start + i * 60000, action="deleted" if i % 3 == 0 else "ignored",
                                  how="silent" if i % 3 == 0 else "prompt",
                                  path=f"E:\\folder {i % 40}\\document-{i}.doc", risk=f"Worm.Seeded.{i % 7}",
                                  matchedBy="definition", drive="E:\\"))
    history_file(wine).write_text("".join(lines), encoding="utf-8")
    installation.write_definitions([])
    installation.start()

    window = open_history(wine, shot="tray-menu-with-history")
    screen = HistoryOnScreen(wine, window)
    screenshot(wine, "history-10000-rows")
    newest_detail = screen.detail_text("history-newest")
    assert "9999" in newest_detail, newest_detail

    # End goes to the oldest row, Home back to the newest; each is painted at once.
    screen.take_keyboard()
    table = screen.table_region()
    newest = wine.wait_still(table, what="the table at rest")
    keys(wine, "End")
    oldest = wine.wait_still(table, unlike=newest, what="the table to show its last rows")
    oldest_detail = screen.detail_text("history-oldest")
    assert "document" in oldest_detail and "9999" not in oldest_detail, oldest_detail
    screenshot(wine, "history-10000-rows-end")
    for _ in range(20):
        keys(wine, "Page_Up")
    paged = wine.wait_still(table, unlike=oldest, what="the table to scroll up a page at a time")
    keys(wine, "Home")
    # Not the pixels of the first capture: that one may predate the focus's repaint.
    wine.wait_still(table, unlike=paged, what="the newest rows again")
    back_detail = screen.detail_text("history-newest-again")
    assert "9999" in back_detail, back_detail

    # Escape hides the window; the tray brings it up again.
    keys(wine, "Escape")
    wine.wait_for(lambda: history_window(wine) is None, what="Escape to close the window")
    assert installation.process.poll() is None
    assert open_history(wine)
    installation.end_session()


def test_the_reported_attack_is_undone_from_the_window(installation, tmp_path):
    """A stick carries a byte copy of a document of the user's and names it in open=;
    silent mode makes it a definition, and a scan of C: then takes the user's original.
    The window shows where the definition came from and puts the document back as it
    was, and the definition goes with the user's yes."""
    wine = installation.wine
    plain_profile_folders(wine)
    document = c_drive(wine, "Reports", "report.doc")
    document.parent.mkdir()
    data = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + os.urandom(30000)
    write_dated(document, data, MAY_2020)
    os.chmod(document, 0o444)                            # read-only, as the user keeps it
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "report.doc").write_bytes(data)
    (stick / "autorun.inf").write_text("[autorun]\r\nopen=report.doc\r\n")
    installation.write_config(silent_mode="y")
    installation.write_definitions([])
    wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine.wait_for(lambda: not (stick / "report.doc").exists(), what="the stick's copy to be taken")
    wine.wait_for(lambda: scans_open(wine) == 0, what="the stick's scan to end")
    assert read_definitions(installation.definitions) == [(*digests(data), "virus", "true")]
    assert document.read_bytes() == data                 # the stick's scan stayed on the stick

    # The next scan of the hard drive takes the user's own document.
    assert wine.launch_and_wait(installation.exe, '-disk "C:\\"', timeout=60) == 0
    wine.wait_for(lambda: not document.exists(), timeout=600, what="the scan of C: to take the document")
    wine.wait_for(lambda: scans_open(wine) == 0, timeout=600, what="the scan of C: to end")
    stored = [(contents, meta) for contents, meta in read_quarantine(wine).values()
              if meta["path"] == r"C:\Reports\report.doc"]
    assert len(stored) == 1 and stored[0][0] == data
    taken = [e for e in read_history(wine) if e["path"] == r"C:\Reports\report.doc"]
    assert [(e["action"], e["how"], e["matchedBy"], e["origin"]) for e in taken] == \
           [("deleted", "silent", "custom definition", r"E:\autorun.inf open=report.doc")]

    # The window opens on the newest row: the document, and where its definition came from.
    screen = HistoryOnScreen(wine, open_history(wine))
    screenshot(wine, "history-after-the-attack")
    detail = screen.detail_text("history-after-the-attack").replace(" ", "")
    assert "report.doc" in detail and "autorun.inf" in detail and "open=report.doc" in detail, detail

    # Restore with the keyboard alone: Tab from the rows to Restore, Space presses it.
    screen.take_keyboard()
    keys(wine, "Tab", "space")
    kestrix = KestrixOnScreen(installation)
    box, text = kestrix.wait_for_box(("Custom definition",))
    screenshot(wine, "history-offer-to-remove-the-definition")
    assert "autorun.inf" in text.replace(" ", "") and "remove" in text, text
    kestrix.answer(box, -34)                             # "Yes"
    wine.wait_for(lambda: document.exists(), what="the document to be back")
    assert document.read_bytes() == data
    assert document.stat().st_mtime == MAY_2020
    assert document.stat().st_mode & 0o222 == 0          # read-only again
    assert read_definitions(installation.definitions) == []
    restored = read_history(wine)[-1]
    assert (restored["action"], restored["how"], restored["path"]) == ("restored", "user", r"C:\Reports\report.doc")
    assert not any(meta["path"] == r"C:\Reports\report.doc" for _, meta in read_quarantine(wine).values())

    # The next scan leaves the document alone.
    wine.launch(installation.exe, r'-file "C:\Reports\report.doc"')
    wine.wait_for(lambda: "Success!" in wine.visible_titles(), what="the scan to find the document clean")
    assert document.read_bytes() == data
    installation.end_session()


def test_restore_onto_a_taken_place_or_from_a_missing_drive_asks_for_a_folder(installation, tmp_path):
    """Nothing is written over: a taken place, and a folder whose name is taken too, are
    passed over for the folder the user picks; a missing drive asks the same."""
    wine = installation.wine
    notes = c_drive(wine, "Work", "notes.txt")
    notes.parent.mkdir()
    mine = os.urandom(5000)
    write_dated(notes, mine, MAY_2020)
    elsewhere = c_drive(wine, "Elsewhere", "notes.txt")
    elsewhere.parent.mkdir()
    elsewhere.write_bytes(b"someone else's notes")
    rescued = c_drive(wine, "Rescued")
    rescued.mkdir()
    stick = tmp_path / "fdrive"
    (stick / "sub").mkdir(parents=True)
    tool = os.urandom(3000)
    write_dated(stick / "sub" / "tool.exe", tool, MAY_2020)
    installation.write_config(silent_mode="y")
    installation.write_definitions([definition(mine), definition(tool)])
    wine.map_drive("F", stick, "hd")

    installation.start(r'-file "C:\Work\notes.txt"')
    wine.wait_for(lambda: not notes.exists(), what="the notes to be taken")
    assert wine.launch_and_wait(installation.exe, r'-file "F:\sub\tool.exe"', timeout=60) == 0
    wine.wait_for(lambda: not (stick / "sub" / "tool.exe").exists(), what="the tool to be taken")
    notes.write_bytes(b"newer notes")                    # the place is taken again
    (wine.prefix / "dosdevices" / "f:").unlink()         # and the drive is gone
    stick.rename(tmp_path / "pulled")

    screen = HistoryOnScreen(wine, open_history(wine))
    kestrix = KestrixOnScreen(installation)
    screenshot(wine, "history-before-restores")

    # The newest row: the tool from F:, whose drive is gone. "No" changes nothing.
    click(wine, *screen.restore_button())
    box, text = kestrix.wait_for_box(("Folder not found",))
    assert "F:" in text, text
    kestrix.answer(box, +34)                             # "No"
    assert len(read_quarantine(wine)) == 2
    assert not any(e["action"] == "restored" for e in read_history(wine))
    click(wine, *screen.restore_button())
    box, _ = kestrix.wait_for_box(("Folder not found",))
    kestrix.answer(box, -34)                             # "Yes"
    chooser = wine.wait_for(lambda: kestrix.window("Restore to folder"), what="the folder chooser")
    wine.wait_still(chooser[1:5], looks=has_text, what="the folder chooser to be painted")
    screenshot(wine, "history-folder-chooser")
    choose_in_dialog(kestrix, "Restore to folder", r"C:\Rescued")
    title, text = kestrix.closing_box()
    assert title == "Success" and "Rescued" in text, (title, text)
    assert (rescued / "tool.exe").read_bytes() == tool
    assert (rescued / "tool.exe").stat().st_mtime == MAY_2020

    # The notes, two rows down now: their place is taken, and so is the name in the
    # first folder picked.
    click(wine, *screen.row(2))
    click(wine, *screen.restore_button())
    box, text = kestrix.wait_for_box(("File already exists",))
    assert "notes.txt" in text, text
    kestrix.answer(box, -34)                             # "Yes"
    choose_in_dialog(kestrix, "Restore to folder", r"C:\Elsewhere")
    box, text = kestrix.wait_for_box(("File already exists",))
    assert "Elsewhere" in text, text
    kestrix.answer(box, -34)                             # "Yes"
    choose_in_dialog(kestrix, "Restore to folder", r"C:\Rescued")
    title, text = kestrix.closing_box()
    assert title == "Success" and "Rescued" in text, (title, text)
    screenshot(wine, "history-after-restores")

    assert notes.read_bytes() == b"newer notes"
    assert elsewhere.read_bytes() == b"someone else's notes"
    assert (rescued / "notes.txt").read_bytes() == mine
    assert (rescued / "notes.txt").stat().st_mtime == MAY_2020
    assert read_quarantine(wine) == {}
    assert [(e["action"], e["path"]) for e in read_history(wine) if e["action"] == "restored"] == \
           [("restored", r"C:\Rescued\tool.exe"), ("restored", r"C:\Rescued\notes.txt")]
    installation.end_session()
