"""The running program as its user sees it (its main window, panels, boxes and file
dialogs, driven with xdotool and read from the screen) and the small readings the
end-to-end tests share: a file's digests as the definitions hold them, and registry
values as reg.exe shows them."""
import hashlib
import os
import re
import subprocess
import time

from conftest import ARTIFACTS, MAIN_TITLE, has_text, winpath

UPDATE_PANEL = 3
PANEL_BUTTONS = {"Online": (328, 80), "Manual": (328, 152), "Custom...": (328, 224), "Backup": (328, 296)}


def digests(data):
    """The SHA-1 and MD5 of the bytes, in capitals, as definitions.xml holds them."""
    return hashlib.sha1(data).hexdigest().upper(), hashlib.md5(data).hexdigest().upper()


def definition(data, risk="Worm.Test"):
    """A definitions.xml entry (not custom) that the bytes match."""
    return (*digests(data), risk, "false")


def _registry_values(reg_query_output):
    for line in reg_query_output.splitlines():
        # reg.exe separates name, type and data by four blanks; names may hold blanks
        found = re.match(r"^\s+(.+?)\s{4}(REG_\w+)(?:\s{4}(.*))?$", line.rstrip())
        if found:
            yield found.group(1), (found.group(3) or "").strip()


def reg_values(wine, key):
    """{name: data} of a key in the 64-bit view (wine64's reg.exe), the data as reg.exe
    shows it (0x2, text); {} when the key is missing."""
    return dict(_registry_values(wine.run("reg", "query", key).stdout))


def reg_value(wine, key, name):
    """One value's data as reg.exe shows it, or None when absent."""
    return dict(_registry_values(wine.run("reg", "query", key, "/v", name).stdout)).get(name)


def click(wine, x, y):
    subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1"], env=wine.env, check=True)


def keys(wine, *names):
    subprocess.run(["xdotool", "key", *names], env=wine.env, check=True)


def type_text(wine, text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], env=wine.env, check=True)


def box_text_region(box):
    _, x, y, width, height, _ = box
    return (x + 80, y + 42, width - 88, height - 78)


def box_text(wine, box, name, timeout=60):
    """The message of an alert box, read from the screen once it is painted and still:
    JUCE draws it, no window holds it as text. On a loaded machine a box can rest half
    painted as still as a finished one: no word read there means the paint has not
    ended, so the box is read again each time it has changed, within the timeout."""
    region = box_text_region(box)
    image = wine.wait_still(region, looks=has_text, what=f"the text of the box {name} to be painted")
    text = _read_text(wine, image, name)
    deadline = time.time() + timeout
    while not text and time.time() < deadline:
        try:
            image = wine.wait_still(region, looks=has_text, unlike=image, timeout=max(1, deadline - time.time()),
                                    what=f"the box {name}, read as empty, to change")
        except AssertionError:
            break          # the empty read is the answer: the caller's check says so
        text = _read_text(wine, image, name)
    return text


def _read_text(wine, image, name):
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    wine.grab().save(ARTIFACTS / (name + ".png"))
    return read_image_text(image, ARTIFACTS / (name + "-text.png"))


def read_image_text(image, crop):
    """The words tesseract reads in a captured image, enlarged and saved to crop first.
    One thread: tesseract's OpenMP threads spin for cores that a loaded machine does not
    have (8.5 s a read with every core busy, against 0.8 s in one thread)."""
    image.resize((image.width * 3, image.height * 3)).convert("L").save(crop)
    out = subprocess.run(["tesseract", str(crop), "-", "--psm", "6"], capture_output=True, text=True,
                         env={**os.environ, "OMP_THREAD_LIMIT": "1"}).stdout
    return " ".join(out.split())


class KestrixOnScreen:
    """A running Kestrix as its user sees it: the main window, its panels reached through
    the navigation bar, the update panel's buttons and the boxes the program shows."""

    BOX_TITLES = ("Error", "Info", "Information", "Warning", "Success", "Sucess")

    def __init__(self, installation):
        self.installation = installation
        self.wine = installation.wine
        self.shots = 0
        self.last_box = None   # (the box read last, its text region as read)
        # one name per test run, and per worker when tests run side by side
        worker = os.environ.get("PYTEST_XDIST_WORKER")
        self.shot_prefix = (worker + "-" if worker else "") + installation.folder.parent.name + "-"

    @property
    def top(self):
        """The screen row where the content area (and the navigation bar) begins."""
        _, _, y, _, height, _ = self.main_window()
        return y + height - 380 + 1

    @property
    def panel_x(self):
        """The screen column where a panel's own coordinates begin."""
        _, x, _, width, _, _ = self.main_window()
        return x + width - 472

    def content_region(self):
        _, x, _, width, _, _ = self.main_window()
        return (x + 128, self.top, width - 128 - 8, 372)

    def show_panel(self, index):
        """Clicks the navigation bar's button `index` (0 the scan panel, 1 the fixes, 2 the
        settings, 3 the updates) and returns once that panel has slid in and come to rest."""
        wine = self.wine
        wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
        wine.wait_foreground(MAIN_TITLE, or_none=True)
        # The first showing slides the scan panel in; the next panel then slides in
        # over it, and its buttons take clicks once it has come to rest.
        before = wine.wait_still(self.content_region(), what="the shown panel to come to rest")
        _, x, _, _, _, _ = self.main_window()
        click(wine, x + 64, self.top + 48 + 56 * index + 24)
        wine.wait_still(self.content_region(), unlike=before, what=f"panel {index} to slide in and rest")

    def show_update_panel(self):
        self.show_panel(UPDATE_PANEL)

    def click_panel(self, x, y):
        """A point of the shown panel, in panel coordinates."""
        click(self.wine, self.panel_x + x, self.top + y)

    def main_window(self):
        return self.wine.shown_window(MAIN_TITLE)

    def press(self, button):
        self.wine.wait_foreground(MAIN_TITLE, or_none=True)   # no box or dialog of an earlier step left
        _, x, _, _, _, _ = self.main_window()
        bx, by = PANEL_BUTTONS[button]
        click(self.wine, x + 128 + bx + 52, self.top - 1 + by + 16)

    def window(self, title):
        return self.wine.shown(title)

    def wait_for_box(self, titles=BOX_TITLES, timeout=60):
        try:
            box = self.wine.wait_for(lambda: next((w for w in self.wine.windows() if w[0] and w[5] in titles), None),
                                     timeout=timeout, what="a message box", seen=self.wine.visible_titles)
        except AssertionError:
            self.wine.screenshot(f"{self.shot_prefix}no-box-{self.shots}")   # what the user saw instead
            raise
        self.box_seen_at = time.time()   # before the box is read, which takes its time
        self.shots += 1
        region = box_text_region(box)
        if self.last_box is not None and self.last_box[0][1:5] == box[1:5] and self.last_box[0][5] != box[5]:
            # Wine can show a new window at first with the pixels of one that closed (seen
            # as an "Error" box that read "Successfuly updated!"): a box of another title
            # that looks like the last one has not painted itself yet.
            self.wine.wait_still(region, unlike=self.last_box[1], timeout=60,
                                 what=f'the "{box[5]}" box to paint over what the last box left')
        text = box_text(self.wine, box, f"{self.shot_prefix}box-{self.shots}")
        self.last_box = (box, self.wine.grab(region))
        return box, text

    def answer(self, box, dx):
        """Clicks a button of a box, dx from its bottom centre, once the box has the keyboard."""
        _, x, y, width, height, title = box
        self.wine.wait_foreground(title, or_none=True)
        click(self.wine, x + width // 2 + dx, y + height - 30)
        self.wine.wait_for(lambda: self.window(title) is None, what=f'the "{title}" box to close',
                           seen=self.wine.visible_titles)

    def dismiss(self, box):
        self.answer(box, 0)

    def closing_box(self):
        """The title and text of the box a tool ends with, once it has been answered."""
        box, text = self.wait_for_box()
        self.dismiss(box)
        return box[5], text

    def add_virus_file(self, path):
        """"Custom...", "Yes" to its warning, the file chosen: the closing box."""
        self.press("Custom...")
        box, _ = self.wait_for_box(("Warning",))
        self.answer(box, -34)   # "Yes"
        choose_in_dialog(self, "Browse the virus file", winpath(path))
        return self.closing_box()

    def load_definitions(self, path):
        """"Manual" with the file chosen: the closing box."""
        self.press("Manual")
        choose_in_dialog(self, "Load custom definitions", winpath(path))
        return self.closing_box()

    def online_update(self, timeout=60):
        """Presses "Online" and returns the closing box's title and text, and the seconds
        from the press to the box."""
        started = time.time()
        self.press("Online")
        box, text = self.wait_for_box(("Error", "Info"), timeout=timeout)
        elapsed = self.box_seen_at - started
        self.dismiss(box)
        self.wine.wait_for(lambda: self.window("Updating...") is None, what="the progress window to close")
        return box[5], text, elapsed


def choose_in_dialog(screen, title, path, overwrite=False):
    """Types the Windows path into the file dialog's name box and presses its "Open" or
    "Save" button (the box takes a full path as it stands); with overwrite, answers the
    dialog's question about an existing file.

    Every step waits for what it can see: the dialog has the keyboard before a key is
    typed, the name box shows the typed text before the button is pressed. Typing is
    tried again only when none of it arrived, so a path is never typed twice."""
    wine = screen.wine
    dialog = wine.wait_for(lambda: screen.window(title), what=f'the "{title}" dialog', seen=wine.visible_titles)
    _, x, y, width, height, _ = dialog
    name_box = (x + 100, y + height - 74, width - 200, 22)
    try:
        empty = wine.wait_still(name_box, what=f'the "{title}" dialog to be laid out')
        for attempt in range(3):
            # The click into the name box also gives the dialog the keyboard, should
            # nothing have it; keys are typed only once it has.
            click(wine, x + width // 2, y + height - 63)
            wine.wait_foreground(title)
            keys(wine, "ctrl+a", "BackSpace")
            type_text(wine, path)
            try:
                wine.wait_still(name_box, timeout=15, unlike=empty, what="the typed path to show in the name box")
                break
            except AssertionError:
                if attempt == 2:
                    raise
        click(wine, x + width - 55, y + height - 24)   # "Open" or "Save"
        if overwrite:
            box = wine.wait_for(lambda: screen.window("File already exists"),
                                what="the question about the existing file", seen=wine.visible_titles)
            wine.wait_foreground("File already exists", or_none=True)
            wine.wait_still((box[1], box[2], box[3], box[4]), looks=has_text, what="the question to be painted")
            click(wine, box[1] + box[3] // 2 - 52, box[2] + box[4] - 24)   # "Overwrite"
            wine.wait_for(lambda: screen.window("File already exists") is None, what="the question to close")
        wine.wait_for(lambda: screen.window(title) is None, what=f'the "{title}" dialog to close',
                      seen=wine.visible_titles)
    except AssertionError:
        wine.screenshot(screen.shot_prefix + "dialog-stuck")
        raise


# The virus prompt's buttons, their centres from the middle of its bottom edge: "Delete all",
# "Delete", "Ignore", "Ignore all" (the engine's and the definitions' prompts alike).
DELETE_ALL, DELETE, IGNORE, IGNORE_ALL = range(4)
BUTTON_OFFSETS = (-146, -44, 47, 147)


def virus_prompts(wine):
    """The open "Virus Found!" prompts as (hwnd, x, y, width, height)."""
    out = wine.query("list").stdout
    found = []
    for line in out.splitlines():
        parts = line.split(" ", 6)
        if len(parts) == 7 and parts[1] == "1" and parts[6] == "Virus Found!":
            found.append((parts[0], *map(int, parts[2:6])))
    return found


def answer_prompt(wine, button, previous=None):
    """Waits for a prompt other than `previous`, clicks one of its buttons, waits for it
    to close and returns it."""
    box = wine.wait_for(lambda: next((p for p in virus_prompts(wine) if p[0] != previous), None),
                        what="a virus prompt")
    hwnd, x, y, width, height = box
    wine.wait_painted(x, y, width, height, what="the virus prompt to be painted")
    subprocess.run(["xdotool", "mousemove", str(x + width // 2 + BUTTON_OFFSETS[button]), str(y + height - 26),
                    "click", "1"], env=wine.env, check=True)
    wine.wait_for(lambda: all(p[0] != hwnd for p in virus_prompts(wine)), what="the prompt to close")
    return box
