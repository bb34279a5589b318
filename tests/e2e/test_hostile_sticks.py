"""Sticks built to make a scan reach outside themselves, and odd autorun.inf files: a
scan of a drive judges, defines and deletes nothing whose real location lies elsewhere."""
import os
from dataclasses import dataclass, field

import pytest

from conftest import read_definitions, winpath
from kestrix_screen import digests
from test_device_arrival import arrive, scan_windows


def victim_folder(wine):
    """C:\\victimdir of the test's Wine prefix: another drive than the stick's."""
    folder = wine.prefix / "drive_c" / "victimdir"
    folder.mkdir(exist_ok=True)
    return folder


def test_arrival_scan_deletes_nothing_on_another_drive_through_links(installation, tmp_path):
    """The stick carries a copy of a file on C:, names the copy in its autorun.inf, and
    links to C:'s folder and file: the copy becomes a definition and goes, C:'s file stays."""
    wine = installation.wine
    victim = victim_folder(wine) / "important.doc"
    contents = os.urandom(3000)
    victim.write_bytes(contents)
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "copy.bin").write_bytes(contents)
    (stick / "autorun.inf").write_text("[autorun]\r\nopen=copy.bin\r\n")
    os.symlink(victim.parent, stick / "docs")          # a folder link to C:\victimdir
    os.symlink(victim, stick / "important.lnk")        # a file link the walk meets
    installation.write_config(automatic_scan="y", silent_mode="y")
    installation.write_definitions([])
    wine.map_drive("E", stick, "floppy")

    installation.start()
    arrive(wine, "E")
    wine.wait_for(lambda: not (stick / "copy.bin").exists(), what="the copy's deletion")
    wine.wait_for(lambda: not scan_windows(wine), what="the scan to end")
    installation.end_session()

    assert victim.read_bytes() == contents
    assert (stick / "docs").is_symlink() and (stick / "important.lnk").is_symlink()
    assert not (stick / "autorun.inf").exists()
    assert read_definitions(installation.definitions) == [(*digests(contents), "virus", "true")]


@dataclass
class Stick:
    """What a drive scan of the stick must leave: files that stay and files that go
    (by Linux path), and the definitions it ends with (sha1, md5)."""
    kept: list = field(default_factory=list)
    gone: list = field(default_factory=list)
    defined: list = field(default_factory=list)
    known: list = field(default_factory=list)   # definitions before the scan


def program(folder, name="setup.exe"):
    path = folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(os.urandom(2000))
    return path


def autorun(stick, *lines, raw=None):
    path = stick / "autorun.inf"
    path.write_bytes(raw if raw is not None else ("[autorun]\r\n" + "".join(l + "\r\n" for l in lines)).encode())
    return path


def linked_autorun_file(stick, outside):
    """autorun.inf is a link to a file elsewhere: not the stick's, neither read nor deleted."""
    settings = outside / "settings.ini"
    settings.write_text("[autorun]\r\nopen=setup.exe\r\n")
    os.symlink(settings, stick / "autorun.inf")
    return Stick(kept=[settings, stick / "autorun.inf", program(stick)])


def value_through_a_folder_link(stick, outside):
    tool = program(outside, "cmd.exe")
    os.symlink(outside, stick / "link")
    setup = program(stick)
    return Stick(kept=[tool], gone=[setup, autorun(stick, r"open=link\cmd.exe", r"shell\open\Command=setup.exe")],
                 defined=[digests(setup.read_bytes())])


def value_climbing_out_of_the_drive(stick, outside):
    """Enough ..\\ to climb past the drive's top, then the path of a file elsewhere. Windows
    keeps the value on E:, where it names nothing; read without its drive letter, as
    JUCE's File reads it, it names the file from the program's working folder on Z:."""
    far = program(outside, "outside.bin")
    climb = "..\\" * 40 + str(far.resolve()).lstrip("/").replace("/", "\\")
    setup = program(stick)
    return Stick(kept=[far], gone=[setup, autorun(stick, "open=" + climb, r"shell\open\Command=setup.exe")],
                 defined=[digests(setup.read_bytes())])


def prefixed_and_device_values(stick, outside):
    far = program(outside, "outside.exe")
    setup = program(stick)
    inf = autorun(stick, "open=\\\\?\\" + winpath(far), "shell\\open\\Command=\\\\.\\" + winpath(far),
                  r"shell\explore\Command=setup.exe")
    return Stick(kept=[far], gone=[setup, inf], defined=[digests(setup.read_bytes())])


def device_names(stick, outside):
    setup = program(stick)
    inf = autorun(stick, "open=CON", r"shell\open\Command=\\.\C:", r"shell\explore\Command=setup.exe")
    return Stick(gone=[setup, inf], defined=[digests(setup.read_bytes())])


def binary_autorun_file(stick, outside):
    data = bytes(range(256)) * 16
    return Stick(gone=[autorun(stick, raw=data.replace(b"[", b"{"))], kept=[program(stick)])


def ten_megabyte_autorun_file(stick, outside):
    setup = program(stick)
    filler = (b"; " + b"x" * 1020 + b"\r\n") * 10240
    inf = autorun(stick, raw=filler + b"[autorun]\r\nopen=setup.exe\r\n")
    return Stick(gone=[setup, inf], defined=[digests(setup.read_bytes())])


def paths_over_260_characters(stick, outside):
    deep = stick.joinpath(*["folder-with-a-rather-long-name-%02d" % i for i in range(9)])
    virus = program(deep, "virus.exe")
    setup = program(stick)
    inf = autorun(stick, "open=" + "d\\" * 200 + "setup.exe", r"shell\open\Command=setup.exe")
    assert len(winpath(virus)) > 300
    known = digests(virus.read_bytes())
    return Stick(gone=[virus, setup, inf], defined=[known, digests(setup.read_bytes())], known=[known])


@pytest.mark.parametrize("build", [
    linked_autorun_file, value_through_a_folder_link, value_climbing_out_of_the_drive,
    prefixed_and_device_values, device_names, binary_autorun_file, ten_megabyte_autorun_file,
    paths_over_260_characters,
], ids=lambda f: f.__name__)
def test_drive_scan_of_a_hostile_stick(installation, tmp_path, build):
    stick, outside = tmp_path / "stick", tmp_path / "outside"
    stick.mkdir()
    outside.mkdir()
    expected = build(stick, outside)
    installation.write_config(silent_mode="y")
    installation.write_definitions([(s, m, "worm", "false") for s, m in expected.known])
    wine = installation.wine
    wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine.wait_for(lambda: scan_windows(wine), what="the scan window")
    wine.wait_for(lambda: not scan_windows(wine), timeout=60, what="the scan to end")
    assert installation.process.poll() is None
    installation.end_session()

    assert [p for p in expected.kept if not os.path.lexists(p)] == []
    assert [p for p in expected.gone if os.path.lexists(p)] == []
    defined = [(s, m) for s, m, _, _ in read_definitions(installation.definitions)]
    assert sorted(defined) == sorted(expected.defined)
