"""Fixtures for end-to-end tests: the real Kestrix.exe under Wine, in a Wine prefix
and on an X display that the test run owns."""
import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KX_BUILD_DIR", ROOT / "build"))
BIN = BUILD / "win64" / "bin"
ARTIFACTS = BUILD / "e2e-artifacts"
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
# The main window's title, from the version the program is built with.
LAUNCH_FAILED = 127   # kxmsg launch could not start the program at all
MAIN_TITLE = "Kestrix v" + re.search(r"project\(Kestrix VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def read_definitions(path):
    """(name, md5, risk, custom) of every definition, in file order. Definition names
    are SHA-1 texts that may begin with a digit, which strict XML parsers refuse."""
    import re
    text = Path(path).read_text(encoding="utf-8")
    body = text[text.index("?>") + 2:] if "?>" in text else text
    result = []
    for name, attrs in re.findall(r"<([^\s/>!?]+)\s([^>]*?)/?>", body):
        values = dict(re.findall(r'(\w+)="([^"]*)"', attrs))
        if "md5" in values:
            result.append((name, values.get("md5"), values.get("risk"), values.get("custom")))
    return result


@contextlib.contextmanager
def immutable(path):
    """The file or folder made immutable (chattr +i, which holds for root too, where a
    read-only mark does not): every write to it fails for real."""
    subprocess.run(["chattr", "+i", str(path)], check=True)
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", str(path)], check=True)


def has_text(image):
    """Dark text on a light box: the box has been painted."""
    gray = image.convert("L")
    values = list(gray.getdata())
    dark = sum(1 for v in values if v < 100)
    return 30 < dark < len(values) // 2


def _differing_pixels(a, b):
    from PIL import ImageChops
    difference = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).convert("L")
    return sum(1 for value in difference.getdata() if value > 24)


def _read_back(file):
    """Everything written so far to a file a process writes its output to."""
    file.seek(0)
    return file.read().decode("utf-8", "replace")


def winpath(path):
    """The Windows path of a Linux path through Wine's Z: drive."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _display_works(display):
    return subprocess.run(["xdpyinfo"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


@pytest.fixture(scope="session")
def display():
    """An Xvfb of this test process's own: tests run side by side (pytest-xdist), and each
    photographs and clicks its own screen. KX_E2E_DISPLAY names a display to use instead,
    to watch a single test run."""
    chosen = os.environ.get("KX_E2E_DISPLAY")
    if chosen:
        assert _display_works(chosen), f"KX_E2E_DISPLAY={chosen} does not answer"
        yield chosen
        return
    xvfb, number = _start_xvfb()
    yield number
    xvfb.terminate()
    xvfb.wait()


def _start_xvfb(screen="1024x768x24"):
    """Starts an Xvfb on a free display and returns it with its display once it answers.
    Xvfb writes the number it took to a file (a pipe's reader can be gone by the time it
    writes, and Xvfb then ends with "Cannot write display number"); a server that does
    not come up is tried again."""
    logs = ARTIFACTS / "xvfb"
    logs.mkdir(parents=True, exist_ok=True)
    log_path = logs / f"{os.environ.get('PYTEST_XDIST_WORKER', 'main')}.log"
    for attempt in range(5):
        with open(log_path, "ab") as log, tempfile.TemporaryFile() as number_file:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(number_file.fileno()), "-screen", "0", screen,
                                     "-nolisten", "tcp"], pass_fds=(number_file.fileno(),),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
            deadline = time.time() + 60
            while time.time() < deadline and xvfb.poll() is None:
                text = os.pread(number_file.fileno(), 64, 0).decode(errors="replace").strip()
                if text.isdigit() and _display_works(":" + text):
                    return xvfb, ":" + text
                time.sleep(0.1)
            xvfb.kill()
            xvfb.wait()
    raise RuntimeError(f"Xvfb did not start; its output is in {log_path}")


class Wine:
    """A private Wine prefix with helpers to run programs and shape drives and registry."""

    def __init__(self, prefix, display):
        self.prefix = Path(prefix)
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), DISPLAY=display,
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["bash", "-c", 'source "$1/scripts/wine-env.sh" && kx_new_prefix "$2"',
                        "_", str(ROOT), str(self.prefix)], check=True, env=self.env)

    def run(self, *args, timeout=180, check=False):
        # Output goes through files: Wine's helper processes inherit pipes and would
        # keep them open long after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run([WINE64, *map(str, args)], env=self.env, timeout=timeout,
                                  stdout=out, stderr=err, stdin=subprocess.DEVNULL)
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(proc.args, proc.returncode,
                                                 out.read().decode("utf-8", "replace"),
                                                 err.read().decode("utf-8", "replace"))
        if check and result.returncode != 0:
            raise subprocess.CalledProcessError(result.returncode, result.args, result.stdout, result.stderr)
        return result

    def query(self, *args, timeout=60):
        """Runs one of the test tools that answer at once (a listing, the foreground
        window). On a loaded machine Wine now and then never lets such a start finish
        (a listing hung for the whole three minutes): one that has not ended within the
        timeout is ended and started again."""
        for attempt in range(3):
            try:
                return self.run(BIN / "kxmsg.exe", *args, timeout=timeout)
            except subprocess.TimeoutExpired:
                continue
        raise AssertionError(f"kxmsg {' '.join(map(str, args))} never finished, three times {timeout} s")

    def start(self, *args):
        return subprocess.Popen([WINE64, *map(str, args)], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _launch_args(self, exe, command_tail, extra_env=None, descendants=False):
        env = dict(self.env, KX_COMMAND_TAIL=command_tail, **(extra_env or {}))
        return [WINE64, str(BIN / "kxmsg.exe"), "launchall" if descendants else "launch", winpath(exe)], env

    def launch(self, exe, command_tail="", extra_env=None, descendants=False):
        """Starts a Windows program with its command line tail exactly as given. With
        descendants, the launch ends only once what the program started has ended too."""
        args, env = self._launch_args(exe, command_tail, extra_env, descendants)
        # A file, not a pipe: Wine's helper processes would inherit a pipe and keep it open.
        said = tempfile.TemporaryFile()
        process = subprocess.Popen(args, env=env, stdout=said, stderr=subprocess.DEVNULL)
        process.launcher_output = said
        return process

    @staticmethod
    def never_ran(process):
        """An ended launch whose program never ran: 127, the launcher's CreateProcessW
        failed; no "started", the launcher itself never got that far (seen ending with 1
        right after a wineserver restart on a loaded machine)."""
        return process.returncode == LAUNCH_FAILED or "started" not in _read_back(process.launcher_output)

    @staticmethod
    def ended_under_wine(process):
        """An ended launch that started the program but never said how it ended: Wine
        ended the launcher (and the program with it) and the code is Wine's."""
        said = _read_back(process.launcher_output)
        return "started" in said and "ended" not in said

    def launch_and_wait(self, exe, command_tail="", timeout=180, extra_env=None, descendants=False):
        """The program's exit code. A launch that never reached the program, or that Wine
        ended under it, is made again, so a Wine failure is never read as the program's
        answer."""
        for attempt in range(3):
            process = self.launch(exe, command_tail, extra_env, descendants)
            try:
                code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                said = _read_back(process.launcher_output).strip()
                raise AssertionError(f"{exe} had not ended after {timeout} s; the launcher said: {said!r}") from None
            if not self.never_ran(process) and not self.ended_under_wine(process):
                return code
            self._wait_for_a_stopping_server()
        raise AssertionError(f"{exe} never ran to its end: the launcher ended with {code} each time")

    def reg_add(self, key, name, value, kind="REG_SZ"):
        # Wine's reg.exe, the first program after the wineserver was stopped, now and
        # then fails on a loaded machine while the new server starts; a retry finds it up.
        for attempt in range(3):
            result = self.run("reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
            if result.returncode == 0:
                return
            self._wait_for_a_stopping_server()
        raise AssertionError(f"reg add {key} {name} failed: {result.stdout} {result.stderr}")

    def _wait_for_a_stopping_server(self):
        """Before reg.exe is tried again: a server that is going away is waited for, so the
        next try starts a new one. One that stays (a program of the test runs, as a
        module's shared Kestrix does) would be waited for as long as the program runs."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL, timeout=15)
        except subprocess.TimeoutExpired:
            pass

    def reg_delete(self, key, name):
        self.run("reg", "delete", key, "/v", name, "/f")

    def reg_query(self, key, name):
        """The value's text, or None when it is absent."""
        for attempt in range(3):
            result = self.run("reg", "query", key, "/v", name)
            for line in result.stdout.splitlines():
                parts = line.strip().split(None, 2)
                if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                    return parts[2] if len(parts) == 3 else ""
            if "Unable to find" in (result.stdout or "") + (result.stderr or ""):
                return None
            # reg.exe itself failed (as reg add now and then does on a loaded machine)
            self._wait_for_a_stopping_server()
        raise AssertionError(f"reg query {key} {name} failed: {result.stdout} {result.stderr}")

    def uninstall(self, folder, tail="/S", timeout=180):
        """Runs the uninstaller and returns its exit code once it has finished. It runs
        on as a copy of itself from the temporary folder, after the one started has
        ended: that copy still removes the folder and the registry keys after it has
        deleted uninstall.exe, and a setup started meanwhile would lose them to it."""
        return self.launch_and_wait(Path(folder) / "uninstall.exe", tail, timeout=timeout, descendants=True)

    def map_drive(self, letter, folder, kind):
        """Maps a folder as a drive; kind is Wine's: floppy (removable), hd, cdrom, network.
        Takes effect for programs started after the next stop of the wineserver."""
        link = self.prefix / "dosdevices" / (letter.lower() + ":")
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(Path(folder).resolve())
        self.reg_add(r"HKLM\Software\Wine\Drives", letter.upper() + ":", kind)
        self.stop()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)

    @staticmethod
    def _parse_windows(out):
        result = []
        for line in out.splitlines():
            parts = line.split(" ", 6)
            if len(parts) == 7:
                result.append((parts[1] == "1", *map(int, parts[2:6]), parts[6]))
        return result

    def windows(self):
        """Top-level windows as (visible, x, y, width, height, title). A listing that
        could not be made (Wine now and then fails to start the tool on a loaded
        machine) is asked again rather than read as "no windows"."""
        for _ in range(5):
            listing = self.query("list")
            if listing.returncode == 0:
                break
            time.sleep(0.5)
        return self._parse_windows(listing.stdout)

    def wait_for(self, predicate, timeout=120, what="condition", seen=None):
        """Polls until predicate() is true and returns its value. A loaded machine may be
        slow, so the ceiling is generous; when it runs out, the message says what was
        waited for and, with seen(), what there was instead."""
        deadline = time.time() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.time() >= deadline:
                break
            time.sleep(0.2)
        detail = f"; saw {seen()}" if seen is not None else ""
        raise AssertionError(f"timed out after {timeout} s waiting for {what}{detail}")

    def grab(self, region=None):
        """The screen (or the region (x, y, width, height) of it) as a PIL image."""
        from PIL import ImageGrab
        shot = ImageGrab.grab(xdisplay=self.env["DISPLAY"])
        if region is not None:
            x, y, width, height = region
            shot = shot.crop((x, y, x + width, y + height))
        return shot

    def wait_still(self, region, timeout=120, what="the screen to settle", unlike=None, looks=None, min_change=40):
        """Waits until the region shows the same pixels in two captures in a row (an
        animation or a slow paint has ended), with unlike, differs from that image in more
        than min_change pixels, and with looks, passes that check; returns the settled image."""
        from PIL import ImageChops
        previous = None

        def settled():
            nonlocal previous
            current = self.grab(region)
            same = previous is not None and ImageChops.difference(current, previous).getbbox() is None
            previous = current
            if not same:
                return None
            if unlike is not None and _differing_pixels(current, unlike) <= min_change:
                return None
            if looks is not None and not looks(current):
                return None
            return current
        return self.wait_for(settled, timeout=timeout, what=what)

    def wait_painted(self, x, y, width, height, what="the box to be painted"):
        """Waits until a box at that place shows its text, at rest."""
        return self.wait_still((x, y, width, height), looks=has_text, what=what)

    def foreground(self):
        """The window that has the keyboard, as windows() gives it, or None."""
        found = self._parse_windows(self.query("foreground").stdout)
        return found[0] if found else None

    def wait_foreground(self, title, timeout=120, or_none=False):
        """Waits until a window of that title has the keyboard (keys typed now reach it)
        and returns it. With or_none, no window with the keyboard at all also counts: a
        click then both activates the window under the pointer and reaches it, which is
        all a click needs (keys do need the window to have the keyboard)."""
        def active():
            window = self.foreground()
            if window is None:
                return or_none
            return window if window[5].strip() == title.strip() else None
        return self.wait_for(active, timeout=timeout, what=f'"{title}" to take the keyboard',
                             seen=lambda: self.foreground())

    def controls(self, title):
        """(visible, enabled, text) of each child window with a text of the top-level
        shown window titled `title` (trailing blanks aside); [] while there is none."""
        found = []
        for line in self.query("controls", title).stdout.splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[0] in "01" and parts[1] in "01":
                found.append((parts[0] == "1", parts[1] == "1", parts[2]))
        return found

    def shown(self, title):
        """The shown top-level window of that title, as windows() gives it, or None."""
        return next((w for w in self.windows() if w[0] and w[5] == title), None)

    def shown_window(self, title, timeout=120):
        """The shown window of that title once there is one (a listing taken while it is
        being made may not hold it yet)."""
        return self.wait_for(lambda: self.shown(title), timeout=timeout, what=f'a shown window "{title}"',
                             seen=self.windows)

    def visible_titles(self):
        return [w[5] for w in self.windows() if w[0]]

    def screenshot(self, name):
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        path = ARTIFACTS / (name + ".png")
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True)
        return path


@pytest.fixture(scope="module")
def wine(display):
    base = BUILD / "e2e-prefixes"
    base.mkdir(parents=True, exist_ok=True)
    prefix = Path(tempfile.mkdtemp(prefix="prefix-", dir=base))
    w = Wine(prefix, display)
    yield w
    w.stop()
    shutil.rmtree(prefix, ignore_errors=True)


class Installation:
    """An installation folder registered as HKLM\\Software\\Kestrix\\path."""

    def __init__(self, wine, folder):
        self.wine = wine
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        wine.reg_add(r"HKLM\Software\Kestrix", "path", winpath(self.folder))
        self.process = None

    @property
    def config(self):
        return self.folder / "config.xml"

    @property
    def definitions(self):
        return self.folder / "definitions.xml"

    def write_config(self, **settings):
        attrs = " ".join(f'{k}="{v}"' for k, v in settings.items())
        self.config.write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n<kestrix>\n  <config {attrs}/>\n</kestrix>\n')

    def write_definitions(self, entries):
        """entries: (sha1, md5, risk, custom) tuples."""
        body = "".join(f'  <{s} md5="{m}" risk="{r}" custom="{c}"/>\n' for s, m, r, c in entries)
        self.definitions.write_text(f'<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n{body}</definitions>\n')

    @property
    def exe(self):
        return self.folder / "Kestrix.exe"

    def install_engine(self, name):
        """Copies one of the stand-in engines (tests/engines) into the engines folder."""
        engines = self.folder / "engines"
        engines.mkdir(exist_ok=True)
        shutil.copy(BUILD / "win64" / "test-engines" / (name + ".dll"), engines)

    def install_program(self):
        shutil.copy(BIN / "Kestrix.exe", self.exe)
        shutil.copy(BIN / "resource.dll", self.folder / "resource.dll")
        shutil.copy(ROOT / "app" / "Credits.txt", self.folder / "Credits.txt")

    def start(self, command_tail="", extra_env=None):
        never_ran = self.wine.never_ran
        self.install_program()
        self.process = self.wine.launch(self.exe, command_tail, extra_env)
        relaunches = [3]

        def shown():
            # Right after a wineserver restart Wine now and then fails the launcher or its
            # CreateProcessW: the program never ran, so it is started again.
            if self.process.poll() is not None and never_ran(self.process) and relaunches[0] > 0:
                relaunches[0] -= 1
                self.process = self.wine.launch(self.exe, command_tail, extra_env)
                return False
            return any(w[5] == MAIN_TITLE for w in self.wine.windows())

        def state():
            ended = self.process.poll()
            ran = "" if ended is None or not never_ran(self.process) else " before it was started"
            return (f"the program {'ended with ' + str(ended) + ran if ended is not None else 'still runs'}, "
                    f"windows {self.wine.windows()}")
        try:
            self.wine.wait_for(shown, what="the main window to exist", seen=state)
        except AssertionError:
            self.wine.screenshot(f"no-main-window-{self.folder.parent.name}")
            raise
        return self.process

    def end_session(self, timeout=120):
        self.await_session_end(self.send_session_end(), timeout)

    def send_session_end(self, wparam=1, go_file=None):
        """Starts kxmsg endsession and returns it once it has found the main window; with
        go_file it sends only once that file exists. A tool that said nothing never ran
        (Wine now and then fails a start on a loaded machine, with 1, as the tool says
        "no window"): it is started again."""
        for attempt in range(5):
            said = tempfile.TemporaryFile()
            go = [winpath(go_file)] if go_file is not None else []
            sender = subprocess.Popen([WINE64, BIN / "kxmsg.exe", "endsession", MAIN_TITLE, str(wparam), *go],
                                      env=self.wine.env, stdout=said, stderr=subprocess.DEVNULL)
            sender.said = lambda said=said: _read_back(said)
            self.wine.wait_for(lambda: "sending" in sender.said() or sender.poll() is not None, timeout=60,
                               what="the session end's sender to find a window")
            if "sending" in sender.said() or "no window" in sender.said():
                break
            time.sleep(1)
        assert "sending" in sender.said(), ("no main window to end: " +
                                            (f"the program had ended with {self.process.poll()}"
                                             if self.process.poll() is not None else "the program still runs"))
        return sender

    def await_session_end(self, sender, timeout=120):
        """The sender has delivered the message and the program has ended on it."""
        sender.wait(timeout=timeout)
        assert sender.returncode == 0 and "sent" in sender.said().split(), \
            f"the session end was not delivered: {sender.said()!r}"
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.wine.screenshot(f"still-running-{self.folder.parent.name}")
            raise AssertionError(f"the program still runs {timeout} s after the session end, "
                                 f"windows {self.wine.windows()}") from None


def local_app_data(wine):
    """%LOCALAPPDATA% of the prefix's user (the Unix user Wine runs as)."""
    users = wine.prefix / "drive_c" / "users"
    user = next(p for p in sorted(users.iterdir()) if p.name.lower() != "public")
    return user / "AppData" / "Local"


@pytest.fixture
def installation(wine, tmp_path):
    # The user's quarantine and history outlive an installation: each test starts
    # without those an earlier test of the module left in the prefix.
    shutil.rmtree(local_app_data(wine) / "Kestrix", ignore_errors=True)
    inst = Installation(wine, tmp_path / "Kestrix")
    yield inst
    if inst.process is not None and inst.process.poll() is None:
        inst.process.kill()
    wine.stop()
