"""The installer plug-in KX_Unloader, called from real NSIS scripts, and the installer
Kestrix-<version>-setup.exe itself, run under Wine."""
import hashlib
import re
import shutil
import subprocess
import threading
import time

import pytest

from conftest import BIN, BUILD, MAIN_TITLE, ROOT, read_definitions, winpath
from kestrix_screen import digests, reg_values

PLUGINS = BUILD / "win64" / "nsis-plugins" / "x86-unicode"
SETUP = next(iter(sorted(BIN.glob("Kestrix-*-setup.exe"))), None)
EICAR = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
KEY = r"HKLM\Software\Kestrix"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"


def make_nsis(tmp_path, name, body, head=""):
    """Compiles a small 32-bit installer whose one section is `body`, after `head`."""
    script = tmp_path / f"{name}.nsi"
    exe = tmp_path / f"{name}.exe"
    script.write_text(
        "Unicode true\n"
        f'!addplugindir /x86-unicode "{PLUGINS}"\n'
        f'OutFile "{exe}"\n'
        "RequestExecutionLevel user\nSilentInstall silent\n"
        f"{head}\nSection\n{body}\nSectionEnd\n")
    subprocess.run(["makensis", "-V2", str(script)], check=True, stdout=subprocess.DEVNULL)
    return exe


@pytest.fixture
def timed_unloader(tmp_path):
    """An installer that calls the plug-in between two marks on its stack and writes
    "<milliseconds>|<what it popped>|<$0>" to a file; returns (exe, result file)."""
    result = tmp_path / "unloader-result.txt"
    exe = make_nsis(tmp_path, "unload", "\n".join([
        'StrCpy $0 "kept"',
        'Push "below"',
        "System::Call 'kernel32::GetTickCount()i.r5'",
        "KX_Unloader::unloadKestrix",
        "System::Call 'kernel32::GetTickCount()i.r6'",
        "IntOp $7 $6 - $5",
        "Pop $8",
        f'FileOpen $9 "{winpath(result)}" w',
        'FileWrite $9 "$7|$8|$0"',
        "FileClose $9",
    ]))
    return exe, result


def run_unloader(wine, timed):
    exe, result = timed
    if result.exists():
        result.unlink()
    assert wine.launch_and_wait(exe, "", timeout=60) == 0
    elapsed, popped, kept = result.read_text().split("|")
    # Nothing pushed, nothing taken, no variable changed.
    assert (popped, kept) == ("below", "kept")
    return int(elapsed)


def test_unloader_with_no_window_returns_at_once(wine, timed_unloader):
    assert run_unloader(wine, timed_unloader) < 1000


def test_unloader_ends_a_running_kestrix_which_saves_its_settings(installation, timed_unloader):
    installation.start()
    assert not installation.config.exists()
    elapsed = run_unloader(installation.wine, timed_unloader)
    assert 2900 <= elapsed < 15000
    installation.process.wait(timeout=30)
    assert installation.process.returncode == 0
    assert 'ext_engines="n"' in installation.config.read_text()


def test_unloader_ends_kestrix_while_a_scan_window_is_open(installation, tmp_path, timed_unloader):
    folder = tmp_path / "folder"
    folder.mkdir()
    virus = b"not really a virus, but defined as one" * 10
    (folder / "virus.bin").write_bytes(virus)
    installation.write_config()
    installation.write_definitions([(*digests(virus), "worm", "false")])
    installation.start(f'-dir "{winpath(folder)}"')
    wine = installation.wine
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")
    assert wine.visible_titles().count(MAIN_TITLE) >= 1          # the scan window
    run_unloader(wine, timed_unloader)
    installation.process.wait(timeout=30)
    assert installation.process.returncode == 0
    assert (folder / "virus.bin").exists()


# A scan window bears the main window's title and lies above it, so a plain lookup by
# title finds it first; it may close before the message reaches it. The program marks
# its main window; the released versions did not, and then the first window is asked.
@pytest.mark.parametrize("roles, asked", [
    (("main", "above"), "Kestrix v2.6.3 (main)"),
    (("", "above"), "Kestrix v2.6.3 (above)"),
], ids=["the marked main window under a scan window", "no mark: the first window"])
def test_unloader_asks_the_main_window_of_the_title(wine, tmp_path, timed_unloader, roles, asked):
    log = tmp_path / "windows.log"
    stand_ins = []
    try:
        for role in roles:
            stand_ins.append(wine.start(BIN / "kxwindow.exe", MAIN_TITLE, winpath(log), "60", *([role] if role else [])))
            wine.wait_for(lambda: log.exists() and log.read_text().count("|ready") == len(stand_ins), timeout=60,
                          what=f"the stand-in windows {roles[:len(stand_ins)]}")
        run_unloader(wine, timed_unloader)
        events = [line for line in log.read_text().splitlines() if "|ready" not in line]
        assert events == [f"{asked}|endsession|0|0"]
    finally:
        for p in stand_ins:
            p.kill()


def test_unloader_asks_only_the_oldest_title(wine, tmp_path, timed_unloader):
    log = tmp_path / "windows.log"
    stand_ins = [wine.start(BIN / "kxwindow.exe", title, winpath(log), "60")
                 for title in ("Kestrix v2.6.3", "Kestrix v2.5")]
    try:
        wine.wait_for(lambda: log.exists() and log.read_text().count("|ready") == 2, timeout=60,
                      what="both windows")
        elapsed = run_unloader(wine, timed_unloader)
        assert 2900 <= elapsed < 15000
        events = [line for line in log.read_text().splitlines() if "|ready" not in line]
        assert events == ["Kestrix v2.5|endsession|0|0"]
    finally:
        for p in stand_ins:
            p.kill()


def test_a_helper_that_cannot_start_is_not_taken_for_a_running_copy(wine, tmp_path):
    """The wait for a running copy asks the setup's helper. One that cannot be started is
    tried again, then ends the setup with 2 (it could not start its helper), not with
    the 3 of a copy that still runs."""
    broken = tmp_path / "KestrixSetup.exe"
    broken.write_text("not a program")
    folder = tmp_path / "installation"
    folder.mkdir()
    exe = make_nsis(tmp_path, "helperless", f'StrCpy $INSTDIR "{winpath(folder)}"\nCall KxWaitForRunningCopy',
                    head=f'!define PRODUCT "Kestrix"\n!define SETUP_HELPER "{broken}"\n'
                         f'!include "{ROOT / "installer" / "SetupHelper.nsh"}"')
    started = time.time()
    assert wine.launch_and_wait(exe, "/S", timeout=120) == 2
    assert time.time() - started >= 2          # the two further tries, a second apart


#===============================================================================
# The installer

TARGET = r"C:\Kestrix Test"


def target_folder(wine):
    return wine.prefix / "drive_c" / "Kestrix Test"


def install(wine, tail=""):
    assert SETUP is not None, "the build makes the installer"
    return wine.launch_and_wait(SETUP, f"/S {tail} /D={TARGET}".replace("  ", " "), timeout=240)


@pytest.fixture
def installer_wine(wine):
    # Starts from a prefix without the program's keys, whichever test of the module ran
    # in it before (tests with an installation of their own leave its path behind).
    for key in (KEY, UNINSTALL_KEY):
        wine.run("reg", "delete", key, "/f")
    yield wine
    # Leave the module's prefix as it was: no installation left behind.
    folder = target_folder(wine)
    if (folder / "uninstall.exe").exists():
        wine.uninstall(folder, timeout=180)
    for key in (KEY, UNINSTALL_KEY):
        wine.run("reg", "delete", key, "/f")
    shutil.rmtree(folder, ignore_errors=True)       # what the uninstaller leaves to the user
    wine.stop()


def test_silent_install_upgrade_over_a_running_copy_and_uninstall(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)

    # A fresh install.
    assert install(wine, "/UURL=http://127.0.0.1:9/updates") == 0
    for name in ("Credits.txt", "definitions.xml", "config.xml", "uninstall.exe"):
        assert (folder / name).is_file(), name
    # Every deliverable, each the one built.
    for name in ("Kestrix.exe", "resource.dll", "IcoSweep.exe", "GRAVLOK32 Engine.dll"):
        installed = folder / ("engines/" + name if name.endswith("Engine.dll") else name)
        assert installed.is_file(), name
        assert installed.read_bytes() == (BIN / name).read_bytes(), name
    assert (folder / "Credits.txt").read_bytes() == (ROOT / "app" / "Credits.txt").read_bytes()
    values = reg_values(wine, KEY)
    assert values.get("path") == TARGET
    assert values.get("uurl") == "http://127.0.0.1:9/updates/"        # a base ends with "/"
    assert values.get("ustamp") == "0"
    assert reg_values(wine, RUN_KEY).get("Kestrix") == f'"{TARGET}\\Kestrix.exe"'
    uninstall = reg_values(wine, UNINSTALL_KEY)
    assert uninstall.get("UninstallString") == f'"{TARGET}\\uninstall.exe"'
    assert hashlib.sha1(EICAR).hexdigest().upper() in [d[0] for d in read_definitions(folder / "definitions.xml")]

    # It starts and finds its definitions: the EICAR test file is reported.
    sample = tmp_path / "eicar.com"
    sample.write_bytes(EICAR)
    running = wine.launch(folder / "Kestrix.exe", f'-file "{winpath(sample)}"')
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the definitions' prompt")
    wine.screenshot("installed-kestrix-finds-eicar")

    # Upgrade while it runs: the old copy ends (and saves its settings), files are
    # replaced, the user's settings, definitions and update state stay.
    (folder / "Credits.txt").write_text("old credits")
    wine.run("reg", "add", KEY, "/v", "ustamp", "/t", "REG_SZ", "/d", "42", "/f")
    with open(folder / "definitions.xml", "a", encoding="utf-8") as f:
        f.write("<!-- the user's -->\n")
    assert install(wine) == 0
    assert running.wait(timeout=30) == 0
    assert (folder / "Credits.txt").read_text() != "old credits"
    assert "the user's" in (folder / "definitions.xml").read_text()
    values = reg_values(wine, KEY)
    assert values.get("ustamp") == "42" and values.get("uurl") == "http://127.0.0.1:9/updates/"

    # Uninstall, silently: a custom definition keeps definitions.xml; a backup the user
    # saved in the folder stays; everything else of the installation goes.
    text = (folder / "definitions.xml").read_text()
    (folder / "definitions.xml").write_text(text.replace(
        "</definitions>", f'  <{"A" * 40} md5="{"B" * 32}" risk="virus" custom="true"/>\n</definitions>'))
    (folder / "mine.cdef").write_text("backup")
    assert wine.uninstall(folder, timeout=180) == 0
    assert not (folder / "uninstall.exe").exists()
    assert sorted(p.name for p in folder.iterdir()) == ["definitions.xml", "mine.cdef"]
    assert reg_values(wine, KEY) == {}
    assert "Kestrix" not in reg_values(wine, RUN_KEY)
    assert reg_values(wine, UNINSTALL_KEY) == {}


def test_uninstall_without_custom_definitions_removes_the_folder(installer_wine):
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine) == 0
    assert reg_values(wine, KEY).get("uurl", "").endswith("/")
    assert wine.uninstall(folder, timeout=180) == 0
    wine.wait_for(lambda: not folder.exists(), timeout=60, what="the folder to go")


def key(wine, *keys):
    subprocess.run(["xdotool", "key", *keys], env=wine.env, check=True)


def wait_title(wine, title, timeout=120):
    """NSIS ends the uninstaller's caption with a blank: titles are compared trimmed."""
    wine.wait_for(lambda: title in [t.strip() for t in wine.visible_titles()], timeout=timeout, what=title)


def settled(wine, title, previous=None, what="the page"):
    """The window of that title that has the keyboard, once it is painted and at rest
    (and, after a key, shows something other than the previous page); returns its image.
    A window left without the keyboard gets it by a click (give_keyboard)."""
    window = give_keyboard(wine, title)
    return wine.wait_still(window[1:5], unlike=previous, what=f"{what} of {title.strip()} to be shown")


def give_keyboard(wine, title, rect=None):
    """The window of that title that has the keyboard. When no window has it (a box that
    closed, or a process that ended, can leave it with nobody, and without a window
    manager Wine then activates nothing), a click on the caption of the window at rect
    (else of the shown window of that title) gives it the keyboard, as a user's would."""
    window = wine.wait_foreground(title, or_none=True)
    if window is True:
        if rect is None:
            rect = wine.wait_for(lambda: next((w for w in wine.windows() if w[0] and w[5].strip() == title.strip()),
                                              None), what=f"a shown window {title.strip()}")[1:5]
        x, y, width, _ = rect
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + 8), "click", "1"], env=wine.env, check=True)
        window = wine.wait_foreground(title)
    return window


def test_interactive_install_offers_to_start_kestrix_and_uninstall_asks_about_custom_definitions(installer_wine):
    wine = installer_wine
    folder = target_folder(wine)
    setup = wine.launch(SETUP, f"/D={TARGET}")
    title = "Kestrix 2.6.3 Setup"
    wait_title(wine, title)
    page = settled(wine, title, what="the welcome page")
    wine.screenshot("installer-1-welcome")
    key(wine, "Return")
    page = settled(wine, title, page, what="the folder page")
    wine.screenshot("installer-2-folder")
    key(wine, "Return")                                  # Install
    wine.wait_for(lambda: (folder / "uninstall.exe").exists(), timeout=60, what="the files")
    # The progress page can rest between two steps as still as a page that waits for a
    # key, and Return there does nothing: the finish page is told by its button.
    wine.wait_for(lambda: (True, True, "&Finish") in wine.controls(title), timeout=120,
                  what="the finish page's button", seen=lambda: wine.controls(title))
    settled(wine, title, page, what="the finish page")
    wine.screenshot("installer-3-finish")
    key(wine, "Return")                                  # Finish, "Start Kestrix now" ticked
    assert setup.wait(timeout=180) == 0
    wait_title(wine, MAIN_TITLE)                         # started with its window shown

    # Uninstalling closes it; a custom definition makes it ask, "Yes" removes the file.
    text = (folder / "definitions.xml").read_text()
    (folder / "definitions.xml").write_text(text.replace(
        "</definitions>", f'  <{"C" * 40} md5="{"D" * 32}" risk="virus" custom="true"/>\n</definitions>'))
    wine.launch(folder / "uninstall.exe", "")
    uninstall = "Kestrix 2.6.3 Uninstall"
    wait_title(wine, uninstall)
    page = settled(wine, uninstall, what="the confirmation page")
    page_rect = wine.wait_foreground(uninstall)[1:5]
    wine.screenshot("uninstaller-1-confirm")
    key(wine, "Return")                                  # Uninstall
    wine.wait_for(lambda: not any(w[5] == MAIN_TITLE for w in wine.windows()), timeout=60,
                  what="the running copy to end")
    wine.wait_for(lambda: not (folder / "Kestrix.exe").exists(), timeout=60, what="the program file to go")
    # The question is a box of the uninstaller's title, in front of its window.
    question = wine.wait_for(lambda: (lambda w: w if w and w[5].strip() == uninstall and w[1:5] != page_rect else None)
                             (wine.foreground()), what="the question about the custom definitions",
                             seen=wine.foreground)
    wine.wait_painted(*question[1:5], what="the question to be painted")
    wine.screenshot("uninstaller-2-question")
    key(wine, "y")                                       # Yes: remove the definitions too
    wine.wait_for(lambda: not (folder / "definitions.xml").exists(), timeout=60, what="the definitions")
    settled(wine, uninstall, what="the last page")
    key(wine, "Return")                                  # Close
    wine.wait_for(lambda: not folder.exists(), timeout=60, what="the folder to go")


def exported_values(wine, tmp_path, key=KEY):
    """{name: text} of a key's string values, read from `reg export` (UTF-16), so that
    any character and any length comes back exactly; {} when the key is missing."""
    out = tmp_path / "export.reg"
    if out.exists():
        out.unlink()
    if wine.run("reg", "export", key, winpath(out), "/y").returncode != 0 or not out.exists():
        return {}
    text = out.read_bytes().decode("utf-16")
    values = {}
    for m in re.finditer(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"\r?$', text, re.M):
        unescape = lambda t: re.sub(r"\\(.)", r"\1", t)
        values[unescape(m.group(1))] = unescape(m.group(2))
    return values


LONG_URL = "http://127.0.0.1:9/" + "l" * 2989          # 3,008 characters


def test_update_server_option_keeps_an_http_url_exactly_and_refuses_anything_else(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)

    # Not a web address: refused before anything is installed.
    for tail in ('/UURL="unterminated', "/UURL=/S", "/UURL=ftp://127.0.0.1/kx/", "/UURL=",
                 "/UURL=http:/127.0.0.1/", "/UURL=http://127.0.0.1/a%zz"):
        assert install(wine, tail) == 2, tail
        assert not folder.exists(), tail
        assert exported_values(wine, tmp_path) == {}, tail

    # Kept as given, with "/" added to a base that lacks it; each install an upgrade of the last.
    for tail, stored in (("/UURL=http://127.0.0.1:9/updates", "http://127.0.0.1:9/updates/"),
                         ("/UURL=http://é中.example/kx/", "http://é中.example/kx/"),
                         (f"/UURL={LONG_URL}", LONG_URL + "/"),
                         ('/UURL="https://[::1]:8443/k x"', None)):
        if stored is None:                    # a blank is no part of a URL
            assert install(wine, tail) == 2
            assert exported_values(wine, tmp_path).get("uurl") == LONG_URL + "/"
            continue
        assert install(wine, tail) == 0, tail
        assert exported_values(wine, tmp_path).get("uurl") == stored, tail

    # An upgrade without the option keeps the long value whole.
    assert install(wine) == 0
    assert exported_values(wine, tmp_path).get("uurl") == LONG_URL + "/"


def custom_definitions_file(folder, form):
    entry_name = "E" * 40
    update = f'  <{"F" * 40} md5="{"0" * 32}" risk="worm" custom="false"/>\n'
    attrs = {"single quotes": "risk='virus' custom='true'", "blanks around =": 'risk="virus" custom = "true"',
             "UTF-16LE": 'risk="virus" custom="true"', "not well-formed": 'custom="true"',
             "none": 'risk="virus" custom="false"'}[form]
    text = (f'<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n{update}  <{entry_name} md5="{"1" * 32}" {attrs}/>\n'
            + ("" if form == "not well-formed" else "</definitions>\n"))
    path = folder / "definitions.xml"
    if form == "UTF-16LE":
        path.write_bytes(b"\xff\xfe" + text.replace('encoding="UTF-8"', 'encoding="UTF-16"').encode("utf-16-le"))
    else:
        path.write_text(text)


def test_silent_uninstall_keeps_definitions_it_finds_custom_when_parsed(installer_wine):
    wine = installer_wine
    folder = target_folder(wine)
    for form, kept in (("single quotes", True), ("blanks around =", True), ("UTF-16LE", True),
                       ("not well-formed", True), ("none", False)):
        assert install(wine) == 0, form
        custom_definitions_file(folder, form)
        assert wine.uninstall(folder, timeout=180) == 0, form
        assert not (folder / "uninstall.exe").exists()
        if kept:
            wine.wait_for(lambda: not (folder / "Kestrix.exe").exists(), what="the program to go")
            assert sorted(p.name for p in folder.iterdir()) == ["definitions.xml"], form
        else:
            wine.wait_for(lambda: not folder.exists(), what=f"the folder to go ({form})")


def stand_in(wine, folder, tmp_path, seconds):
    """A process of the installation's Kestrix.exe that answers the unloader's message
    and goes on running for `seconds` (kxwindow in Kestrix.exe's place)."""
    shutil.copy(BIN / "kxwindow.exe", folder / "Kestrix.exe")
    log = tmp_path / f"stand-in-{time.time_ns()}.log"
    process = wine.start(folder / "Kestrix.exe", MAIN_TITLE, winpath(log), str(seconds))
    wine.wait_for(lambda: log.exists() and "|ready" in log.read_text(), timeout=60, what="the stand-in's window")
    return process, log


def test_upgrade_waits_for_a_running_copy_to_end_before_it_replaces_files(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine, "/UURL=http://127.0.0.1:9/a/") == 0
    (folder / "Credits.txt").write_text("old credits")

    # A copy that takes 15 s to end after it is asked: the upgrade waits for it.
    process, log = stand_in(wine, folder, tmp_path, 15)
    ended = []
    watcher = threading.Thread(target=lambda: (process.wait(), ended.append(time.time())))
    watcher.start()
    assert install(wine) == 0
    watcher.join(timeout=120)
    assert ended, "the stand-in still runs after the upgrade"
    assert "|endsession|" in log.read_text()
    assert (folder / "Kestrix.exe").read_bytes() == (BIN / "Kestrix.exe").read_bytes()
    assert (folder / "Credits.txt").stat().st_ctime >= ended[0] - 0.5, "replaced before the copy ended"

    # A copy that does not end: silently, nothing is changed and the exit code says so.
    process, log = stand_in(wine, folder, tmp_path, 300)
    before = {name: (folder / name).read_bytes() for name in ("Kestrix.exe", "Credits.txt", "definitions.xml")}
    try:
        started = time.time()
        assert install(wine, "/UURL=http://127.0.0.1:9/b/") == 3
        assert time.time() - started >= 30
        assert process.poll() is None
        assert {name: (folder / name).read_bytes() for name in before} == before
        assert reg_values(wine, KEY).get("uurl") == "http://127.0.0.1:9/a/"

        # Nor does the uninstaller remove anything under it (run in place with _?=, so
        # that its own exit code comes back).
        assert wine.launch_and_wait(folder / "uninstall.exe", f"/S _?={TARGET}", timeout=120) == 3
        assert process.poll() is None
        assert {name: (folder / name).read_bytes() for name in before} == before
        assert (folder / "resource.dll").exists() and (folder / "engines" / "GRAVLOK32 Engine.dll").exists()
        assert reg_values(wine, KEY).get("path") == TARGET
    finally:
        process.kill()
        process.wait()


#===============================================================================
# "Scan with Kestrix" in Explorer

VERB = "KestrixScan"
VERB_KEYS = {cls: rf"HKLM\Software\Classes\{cls}\shell\{VERB}" for cls in ("*", "Directory", "Drive")}
CLAIM = b"KX-ENGINE-CLAIM"     # the stand-in engine claims (and keeps) such files, and logs each one

# Names Explorer hands over as they are.
AWKWARD_NAMES = ["John's files", "two  blanks. and dots.x", "Ünïcödé 中文 😀 e\u0301",
                 "[brackets] (round) {curly}", "100% done %PATH% %1 %%", "a&b^c;d,e=f!g#h"]


def verb_commands(wine):
    return {cls: reg_values(wine, key + r"\command").get("(Default)") for cls, key in VERB_KEYS.items()}


def scanned_paths(log):
    """Each path the engine was asked about, in order (a \\\\?\\ prefix taken off)."""
    if not log.exists():
        return []
    paths = []
    for line in log.read_text(encoding="utf-8").splitlines():
        parts = line.split("|")
        if len(parts) > 2 and parts[1] == "scan":
            paths.append(parts[2][4:] if parts[2].startswith("\\\\?\\") else parts[2])
    return paths


def invoke_verb(wine, cls, paths, tmp_path):
    listing = tmp_path / f"items-{time.time_ns()}.txt"
    listing.write_text("".join(p + "\n" for p in paths), encoding="utf-8")
    result = wine.run(BIN / "kxshell.exe", "invoke", VERB, cls, winpath(listing), timeout=180)
    assert result.returncode == 0, result.stdout + result.stderr


def test_explorer_verb_hands_each_selected_item_exactly_to_the_running_copy(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine) == 0
    assert verb_commands(wine) == {"*": f'"{TARGET}\\Kestrix.exe" -file "%1"',
                                   "Directory": f'"{TARGET}\\Kestrix.exe" -dir "%1"',
                                   "Drive": f'"{TARGET}\\Kestrix.exe" -dir "%1"'}
    assert reg_values(wine, VERB_KEYS["*"]).get("(Default)") == "Scan with Kestrix"

    # Folders with awkward names, one nested past MAX_PATH, each with one file the engine claims.
    tree = tmp_path / "items"
    folders = [tree / name for name in AWKWARD_NAMES]
    deep = tree
    for i in range(5):
        deep = deep / (f"level {i} " + "x" * 52)
    folders.append(deep)
    files = []
    for i, f in enumerate(folders):
        f.mkdir(parents=True)
        files.append(f / f"{AWKWARD_NAMES[i % len(AWKWARD_NAMES)]} file.bin")
        files[-1].write_bytes(CLAIM + b" %d" % i)
    assert len(winpath(deep)) > 300
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "on the stick.bin").write_bytes(CLAIM + b" stick")
    wine.map_drive("K", stick, "floppy")

    (folder / "config.xml").write_text('<?xml version="1.0" encoding="UTF-8"?>\n<kestrix><config ext_engines="y"/></kestrix>\n')
    shutil.copy(BUILD / "win64" / "test-engines" / "ClaimingEngine.dll", folder / "engines")
    log = tmp_path / "engine.log"
    running = wine.launch(folder / "Kestrix.exe", "", {"KX_ENGINE_LOG": winpath(log)})
    try:
        wine.wait_for(lambda: any(w[5] == MAIN_TITLE for w in wine.windows()), what="the running copy")

        def expect(expected):
            wine.wait_for(lambda: set(expected) <= set(scanned_paths(log)), timeout=120,
                          what=f"scans of {sorted(set(expected) - set(scanned_paths(log)))}")
            wine.wait_for(lambda: not any(w[0] and w[5] == MAIN_TITLE for w in wine.windows()), timeout=60,
                          what="the scan windows to close")

        # A selection of files, then of folders, then a drive: Explorer starts the
        # command once per item, all at once.
        invoke_verb(wine, "*", [winpath(f) for f in files], tmp_path)
        expect([winpath(f) for f in files])
        invoke_verb(wine, "Directory", [winpath(f) for f in folders], tmp_path)
        expect([winpath(f) for f in files])
        invoke_verb(wine, "Drive", ["K:\\"], tmp_path)
        expect(["K:\\on the stick.bin"])

        # Requests run in order: once a last one is done, nothing of the earlier ones is left.
        last = tmp_path / "last.bin"
        last.write_bytes(CLAIM + b" last")
        invoke_verb(wine, "*", [winpath(last)], tmp_path)
        expect([winpath(last)])
        counts = {}
        for p in scanned_paths(log):
            counts[p] = counts.get(p, 0) + 1
        assert counts == {**{winpath(f): 2 for f in files}, "K:\\on the stick.bin": 1, winpath(last): 1}
        assert running.poll() is None, "the running copy took every start over"
        wine.screenshot("explorer-verb-after-scans")
    finally:
        if running.poll() is None:
            wine.run(BIN / "kxmsg.exe", "endsession", MAIN_TITLE)
            running.wait(timeout=30)

    assert wine.uninstall(folder, timeout=180) == 0
    assert not (folder / "uninstall.exe").exists()
    for cls, key in VERB_KEYS.items():
        assert reg_values(wine, key) == {} and reg_values(wine, key + r"\command") == {}, cls


def test_upgrade_never_replaces_files_under_a_copy_held_by_the_engines_prompt(installer_wine, tmp_path):
    from test_gravlok_engine import infected_executable
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine) == 0
    # Marked, so that a replaced file shows (a loader ignores bytes after the image).
    engine = folder / "engines" / "GRAVLOK32 Engine.dll"
    for f in (folder / "Kestrix.exe", engine):
        f.write_bytes(f.read_bytes() + b"the old copy")
    old = {f: f.read_bytes() for f in (folder / "Kestrix.exe", engine)}
    (folder / "config.xml").write_text('<?xml version="1.0" encoding="UTF-8"?>\n<kestrix><config ext_engines="y"/></kestrix>\n')
    sample = tmp_path / "infected.exe"
    sample.write_bytes(infected_executable(7))
    running = wine.launch(folder / "Kestrix.exe", f'-file "{winpath(sample)}"')
    try:
        wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), timeout=60, what="the engine's prompt")
        code = install(wine)
        if code == 0:
            # Only once the copy had ended.
            assert running.poll() is not None
            assert (folder / "Kestrix.exe").read_bytes() == (BIN / "Kestrix.exe").read_bytes()
        else:
            assert code == 3
            assert {f: f.read_bytes() for f in old} == old
            assert "Virus Found!" in wine.visible_titles()
    finally:
        if running.poll() is None:
            wine.stop()     # `running` is the launcher; the held copy ends with the wineserver


def test_interactive_upgrade_asks_while_a_copy_runs_and_retries_once_it_has_ended(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine) == 0
    process, log = stand_in(wine, folder, tmp_path, 300)
    setup = None
    try:
        setup = wine.launch(SETUP, f"/D={TARGET}")
        title = "Kestrix 2.6.3 Setup"
        wait_title(wine, title)
        page = settled(wine, title, what="the welcome page")
        key(wine, "Return")
        page = settled(wine, title, page, what="the folder page")
        page_rect = wine.wait_foreground(title)[1:5]
        key(wine, "Return")                                   # Install
        # Once the copy has had its time to end, a box of the setup's title asks.
        question = wine.wait_for(lambda: (lambda w: w if w and w[5].strip() == title and w[1:5] != page_rect else None)
                                 (wine.foreground()), timeout=120, what="the still-running question",
                                 seen=wine.foreground)
        wine.wait_painted(*question[1:5], what="the question to be painted")
        wine.screenshot("installer-still-running-question")
        assert (folder / "Kestrix.exe").read_bytes() == (BIN / "kxwindow.exe").read_bytes()
        assert "|endsession|" in log.read_text()

        process.kill()
        process.wait()
        give_keyboard(wine, title, question[1:5])
        key(wine, "Return")                                   # Retry, the default button
        wine.wait_for(lambda: (folder / "Kestrix.exe").read_bytes() == (BIN / "Kestrix.exe").read_bytes(),
                      timeout=120, what="the program to be replaced")
        wine.wait_for(lambda: reg_values(wine, UNINSTALL_KEY).get("UninstallString"), timeout=120,
                      what="the installation to be complete")
    finally:
        if process.poll() is None:
            process.kill()
        if setup is not None and setup.poll() is None:
            wine.stop()     # the setup on its finish page (`setup` is its launcher)
