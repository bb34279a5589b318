"""The installer's data-file set-up for standard users: the KX_Access plug-in answers
for every path it is given, a silent install makes the companions through which the
program saves in place, an upgrade keeps them (an interrupted save's text included)
and the uninstaller removes them. What the access lists say is checked in
tests/unit/InstallAccessTest.cpp: Debian's Wine 8 keeps no security descriptor of a
file once its handle is closed (see docs/platform.md)."""
import shutil
import subprocess

import pytest

from conftest import BIN, BUILD, read_definitions

PLUGINS = BUILD / "win64" / "nsis-plugins" / "x86-unicode"
SETUP = next(iter(sorted(BIN.glob("Kestrix-*-setup.exe"))), None)
TARGET = r"C:\Kestrix Access Test"
KEY = r"HKLM\Software\Kestrix"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"
COMPANIONS = ["config.xml.saving", "definitions.xml.saving"]


@pytest.fixture
def target(wine):
    folder = wine.prefix / "drive_c" / "Kestrix Access Test"
    yield folder
    if (folder / "uninstall.exe").exists():
        wine.uninstall(folder, timeout=60)
    for key in (KEY, UNINSTALL_KEY):
        wine.run("reg", "delete", key, "/f")
    shutil.rmtree(folder, ignore_errors=True)
    wine.stop()


def install(wine):
    assert SETUP is not None, "the build makes the installer"
    return wine.launch_and_wait(SETUP, f"/S /D={TARGET}", timeout=120)


def test_the_plugin_answers_ok_or_the_error_for_each_call(wine, tmp_path):
    folder = wine.prefix / "drive_c" / "kx-access-plugin"
    folder.mkdir(exist_ok=True)
    (folder / "data.xml").write_text("<x/>")
    script = tmp_path / "access.nsi"
    exe = tmp_path / "access.exe"
    calls = [("protectFolder", r"C:\kx-access-plugin"), ("allowUsersToWrite", r"C:\kx-access-plugin\data.xml"),
             ("allowUsersToWrite", r"C:\kx-access-plugin\data.xml"), ("forgetUsers", r"C:\kx-access-plugin\data.xml"),
             ("inheritFolder", r"C:\kx-access-plugin"), ("allowUsersToWrite", r"C:\kx-access-plugin\missing.xml")]
    body = "".join(f'KX_Access::{name} "{path}"\nPop $0\nFileWrite $9 "$0$\\n"\n' for name, path in calls)
    script.write_text("Unicode true\n"
                      f'!addplugindir /x86-unicode "{PLUGINS}"\n'
                      f'OutFile "{exe}"\n'
                      "RequestExecutionLevel user\nSilentInstall silent\n"
                      f'Section\nFileOpen $9 "C:\\kx-access-results.txt" w\n{body}FileClose $9\nSectionEnd\n')
    subprocess.run(["makensis", "-V2", str(script)], check=True)
    assert wine.launch_and_wait(exe, "", timeout=60) == 0
    answers = (wine.prefix / "drive_c" / "kx-access-results.txt").read_text().split()
    assert answers == ["ok"] * 5 + ["error", "2"]      # ERROR_FILE_NOT_FOUND
    shutil.rmtree(folder, ignore_errors=True)


def test_install_makes_the_companions_upgrade_keeps_them_uninstall_removes_them(wine, target):
    assert install(wine) == 0
    for name in COMPANIONS:
        assert (target / name).is_file() and (target / name).read_bytes() == b"", name
    definitions = read_definitions(target / "definitions.xml")

    # An upgrade after a save cut short: the companion's text stays for the program's
    # next start, which finishes that save.
    whole = (target / "definitions.xml").read_bytes()
    (target / "definitions.xml.saving").write_bytes(whole)
    (target / "definitions.xml").write_bytes(whole[:40])
    assert install(wine) == 0
    assert (target / "definitions.xml.saving").read_bytes() == whole
    assert (target / "config.xml.saving").read_bytes() == b""

    # A custom definition keeps definitions.xml at uninstall; the companions go.
    (target / "definitions.xml").write_bytes(whole.replace(
        b"</definitions>", b'  <' + b"A" * 40 + b' md5="' + b"B" * 32 + b'" risk="virus" custom="true"/>\n</definitions>'))
    assert wine.uninstall(target, timeout=60) == 0
    assert not (target / "uninstall.exe").exists()
    assert sorted(p.name for p in target.iterdir()) == ["definitions.xml"]
    assert len(read_definitions(target / "definitions.xml")) == len(definitions) + 1
