"""The installer plug-in KX_Unloader, called from real NSIS scripts, and the installer
Kestrix-<version>-setup.exe itself, run under Wine."""
import hashlib
import re
import shutil
import subprocess
import time

import pytest

from conftest import BIN, BUILD, MAIN_TITLE, ROOT, read_definitions, winpath

PLUGINS = BUILD / "win64" / "nsis-plugins" / "x86-unicode"
SETUP = next(iter(sorted(BIN.glob("Kestrix-*-setup.exe"))), None)
EICAR = rb"X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
KEY = r"HKLM\Software\Kestrix"
RUN_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"


def make_nsis(tmp_path, name, body):
    """Compiles a small 32-bit installer whose one section is `body`."""
    script = tmp_path / f"{name}.nsi"
    exe = tmp_path / f"{name}.exe"
    script.write_text(
        "Unicode true\n"
        f'!addplugindir /x86-unicode "{PLUGINS}"\n'
        f'OutFile "{exe}"\n'
        "RequestExecutionLevel user\nSilentInstall silent\n"
        f"Section\n{body}\nSectionEnd\n")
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
    installation.write_definitions([(hashlib.sha1(virus).hexdigest().upper(),
                                     hashlib.md5(virus).hexdigest().upper(), "worm", "false")])
    installation.start(f'-dir "{winpath(folder)}"')
    wine = installation.wine
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")
    assert wine.visible_titles().count(MAIN_TITLE) >= 1          # the scan window
    run_unloader(wine, timed_unloader)
    installation.process.wait(timeout=30)
    assert installation.process.returncode == 0
    assert (folder / "virus.bin").exists()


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


#===============================================================================
# The installer

TARGET = r"C:\Kestrix Test"


def target_folder(wine):
    return wine.prefix / "drive_c" / "Kestrix Test"


def reg_values(wine, key):
    """{name: data} of a key in the 64-bit view (wine64's reg.exe), {} when missing."""
    out = wine.run("reg", "query", key).stdout
    values = {}
    for line in out.splitlines():
        m = re.match(r"\s+(\S+)\s+REG_\w+\s*(.*)$", line)
        if m:
            values[m.group(1)] = m.group(2).strip()
    return values


def install(wine, tail=""):
    assert SETUP is not None, "the build makes the installer"
    return wine.launch_and_wait(SETUP, f"/S {tail} /D={TARGET}".replace("  ", " "), timeout=120)


@pytest.fixture
def installer_wine(wine):
    yield wine
    # Leave the module's prefix as it was: no installation left behind.
    folder = target_folder(wine)
    if (folder / "uninstall.exe").exists():
        wine.launch_and_wait(folder / "uninstall.exe", "/S", timeout=60)
        wine.wait_for(lambda: not (folder / "uninstall.exe").exists(), timeout=60, what="the uninstall")
    for key in (KEY, UNINSTALL_KEY):
        wine.run("reg", "delete", key, "/f")
    shutil.rmtree(folder, ignore_errors=True)       # what the uninstaller leaves to the user
    wine.stop()


def test_silent_install_upgrade_over_a_running_copy_and_uninstall(installer_wine, tmp_path):
    wine = installer_wine
    folder = target_folder(wine)

    # A fresh install.
    assert install(wine, "/UURL=http://127.0.0.1:9/updates") == 0
    for name in ("Kestrix.exe", "Credits.txt", "definitions.xml", "config.xml", "uninstall.exe",
                 "engines/GRAVLOK32 Engine.dll"):
        assert (folder / name).is_file(), name
    for name in ("resource.dll", "IcoSweep.exe"):                      # packed when built
        assert (folder / name).is_file() == (BIN / name).is_file(), name
    assert (folder / "Kestrix.exe").read_bytes() == (BIN / "Kestrix.exe").read_bytes()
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
    assert wine.launch_and_wait(folder / "uninstall.exe", "/S", timeout=60) == 0
    wine.wait_for(lambda: not (folder / "uninstall.exe").exists(), timeout=60, what="the uninstall")
    assert sorted(p.name for p in folder.iterdir()) == ["definitions.xml", "mine.cdef"]
    assert reg_values(wine, KEY) == {}
    assert "Kestrix" not in reg_values(wine, RUN_KEY)
    assert reg_values(wine, UNINSTALL_KEY) == {}


def test_uninstall_without_custom_definitions_removes_the_folder(installer_wine):
    wine = installer_wine
    folder = target_folder(wine)
    assert install(wine) == 0
    assert reg_values(wine, KEY).get("uurl", "").endswith("/")
    assert wine.launch_and_wait(folder / "uninstall.exe", "/S", timeout=60) == 0
    wine.wait_for(lambda: not folder.exists(), timeout=60, what="the folder to go")


def key(wine, *keys):
    subprocess.run(["xdotool", "key", *keys], env=wine.env, check=True)


def wait_title(wine, title, timeout=60):
    """NSIS ends the uninstaller's caption with a blank: titles are compared trimmed."""
    wine.wait_for(lambda: title in [t.strip() for t in wine.visible_titles()], timeout=timeout, what=title)


def settled(wine, title, previous=None, what="the page"):
    """The window of that title that has the keyboard, once it is painted and at rest
    (and, after a key, shows something other than the previous page); returns its image."""
    window = wine.wait_foreground(title)
    return wine.wait_still(window[1:5], unlike=previous, what=f"{what} of {title.strip()} to be shown")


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
    settled(wine, title, page, what="the finish page")
    wine.screenshot("installer-3-finish")
    key(wine, "Return")                                  # Finish, "Start Kestrix now" ticked
    assert setup.wait(timeout=60) == 0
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
