"""Bad data files and a missing installation folder lose nothing and stop nothing."""
import os
import subprocess
import xml.etree.ElementTree as ET

from conftest import BIN, MAIN_TITLE, WINE64, read_definitions, winpath
from kestrix_screen import digests

SETTINGS = ["autorun_identification", "automatic_scan", "drive_open", "scan_on_start",
            "silent_mode", "icon_changed", "beep", "ext_engines"]


def kept_copies(installation, name):
    return sorted(installation.folder.glob(name + ".unreadable-*"))


def test_deeply_nested_config_starts_and_is_kept_before_it_is_saved(installation):
    # 10,000 levels, 40 KB: JUCE's recursive parser runs out of stack on it.
    deep = "<kestrix>" + "<b>" * 10000 + "</b>" * 10000 + "</kestrix>"
    installation.config.write_text(deep)
    installation.start()
    installation.end_session()
    assert installation.process.returncode == 0

    config = ET.parse(installation.config).getroot().find("config")
    assert {key: config.get(key) for key in SETTINGS} == {key: "n" for key in SETTINGS}
    [kept] = kept_copies(installation, "config.xml")
    assert kept.read_text() == deep


def test_deeply_nested_definitions_start_with_no_definitions(installation):
    deep = "<definitions>" + "<b>" * 7000 + "</b>" * 7000 + "</definitions>"
    installation.definitions.write_text(deep)
    installation.start()
    installation.end_session()
    assert installation.process.returncode == 0
    assert installation.definitions.read_text() == deep      # nothing was added
    assert kept_copies(installation, "definitions.xml") == []


def test_definitions_without_their_closing_tag_are_kept_before_a_silent_addition(installation, tmp_path):
    entries = [("%040X" % (i * 7919), "%032X" % i, "Worm.%d" % i, "false") for i in range(1000)]
    installation.write_definitions(entries)
    broken = installation.definitions.read_bytes().replace(b"</definitions>", b"")
    installation.definitions.write_bytes(broken)

    stick = tmp_path / "stick"
    stick.mkdir()
    program = os.urandom(3000)
    (stick / "setup.exe").write_bytes(program)
    (stick / "autorun.inf").write_text("[autorun]\r\nopen=setup.exe\r\n")
    installation.write_config(silent_mode="y")
    installation.wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine = installation.wine
    wine.wait_for(lambda: not (stick / "setup.exe").exists(), what="the program's deletion")
    installation.end_session()

    # The addition made a readable file; the thousand definitions are kept beside it.
    sha1, md5 = digests(program)
    assert read_definitions(installation.definitions) == [(sha1, md5, "virus", "true")]
    [kept] = kept_copies(installation, "definitions.xml")
    assert kept.read_bytes() == broken
    assert read_definitions(kept) == entries


def test_without_an_installation_folder_nothing_is_loaded_read_or_written(installation, tmp_path):
    """With no registry value the folder is "null": nothing under a "null" folder of the
    current folder is loaded, read or written."""
    wine = installation.wine
    wine.run("reg", "delete", r"HKLM\Software\Kestrix", "/v", "path", "/f", check=True)

    current = tmp_path / "current"
    null = current / "null"
    (null / "engines").mkdir(parents=True)
    engine = BIN.parent / "test-engines" / "ClaimingEngine.dll"
    (null / "engines" / "engine.dll").write_bytes(engine.read_bytes())
    (null / "resource.dll").write_bytes(engine.read_bytes())
    (null / "config.xml").write_text('<kestrix><config beep="y" scan_on_start="y"/></kestrix>')
    before = sorted(p.name for p in null.rglob("*"))
    log = tmp_path / "engines.log"

    exe = installation.folder / "Kestrix.exe"
    exe.write_bytes((BIN / "Kestrix.exe").read_bytes())
    env = dict(wine.env, KX_COMMAND_TAIL="", KX_ENGINE_LOG=winpath(log))
    installation.process = subprocess.Popen([WINE64, str(BIN / "kxmsg.exe"), "launch", winpath(exe)], env=env,
                                            cwd=current, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine.wait_for(lambda: any(w[5] == MAIN_TITLE for w in wine.windows()), what="the main window to exist")
    installation.end_session()

    assert not log.exists() or "load" not in log.read_text()
    assert sorted(p.name for p in null.rglob("*")) == before
    assert (null / "config.xml").read_text() == '<kestrix><config beep="y" scan_on_start="y"/></kestrix>'
    assert list(current.glob("*.xml")) == []
