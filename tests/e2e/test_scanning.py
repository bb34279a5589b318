"""Scans started from the command line, judged against definitions.xml."""
import os
import time

import pytest

from conftest import MAIN_TITLE, read_definitions, winpath
from kestrix_screen import digests


def scan_windows_open(wine):
    return sum(1 for w in wine.windows() if w[0] and w[5] == MAIN_TITLE)


def test_removable_drive_autorun_program_becomes_a_definition_and_is_deleted(installation, tmp_path):
    stick = tmp_path / "stick"
    (stick / "docs").mkdir(parents=True)
    program = os.urandom(5000)
    (stick / "setup.exe").write_bytes(program)
    (stick / "autorun.inf").write_text("[autorun]\r\nopen=setup.exe\r\n")
    clean = stick / "docs" / "letter.txt"
    clean.write_bytes(b"dear friend\r\n" * 100)
    installation.write_config(silent_mode="y")
    installation.write_definitions([])
    installation.wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine = installation.wine
    wine.wait_for(lambda: not (stick / "setup.exe").exists(), what="the program's deletion")
    wine.wait_for(lambda: scan_windows_open(wine) == 0, timeout=60, what="the scan window to close")

    assert not (stick / "autorun.inf").exists()
    assert clean.read_bytes() == b"dear friend\r\n" * 100
    sha1, md5 = digests(program)
    assert read_definitions(installation.definitions) == [(sha1, md5, "virus", "true")]
    installation.end_session()


SIZES = [1, 7999, 8000, 8001, 2_999_999]


def test_single_file_digests_match_an_independent_implementation(installation, tmp_path):
    """A file whose hashlib digests are in the definitions is found and deleted in silent
    mode, for sizes around the 8000-byte read block and a non-ASCII name; each file is
    handed over by a second start to the running copy."""
    files = []
    entries = []
    for size in SIZES:
        files.append((tmp_path / f"sample-{size}.bin", os.urandom(size)))
    files.append((tmp_path / "образец-样本.bin", os.urandom(3000)))
    for path, data in files:
        path.write_bytes(data)
        entries.append((*digests(data), "test", "false"))
    installation.write_config(silent_mode="y")
    installation.write_definitions(entries)
    installation.start()

    wine = installation.wine
    for path, _ in files:
        assert wine.launch_and_wait(installation.exe, f'-file "{winpath(path)}"') == 0
        wine.wait_for(lambda: not path.exists(), what=f"deletion of {path.name}")

    # A clean file ends with the "Success!" box.
    clean = tmp_path / "clean.txt"
    clean.write_bytes(b"nothing to see")
    wine.launch(installation.exe, f'-file "{winpath(clean)}"')
    wine.wait_for(lambda: "Success!" in wine.visible_titles(), what="the Success! box")
    assert clean.exists()
    installation.end_session()


def test_folder_links_that_loop_back_do_not_trap_the_walk(installation, tmp_path):
    stick = tmp_path / "stick"
    (stick / "a" / "b").mkdir(parents=True)
    virus = os.urandom(3000)
    (stick / "a" / "b" / "virus.exe").write_bytes(virus)
    (stick / "a" / "b" / "clean.txt").write_text("clean")
    # Two links back to the top make the tree infinite (2^n paths n levels down).
    os.symlink(stick, stick / "a" / "b" / "up")
    os.symlink(stick / "a", stick / "a" / "again")
    installation.write_config(silent_mode="y")
    installation.write_definitions([(*digests(virus), "worm", "false")])
    installation.wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine = installation.wine
    wine.wait_for(lambda: not (stick / "a" / "b" / "virus.exe").exists(), what="the virus's deletion")
    wine.wait_for(lambda: scan_windows_open(wine) == 0, what="the scan to end")
    assert (stick / "a" / "b" / "clean.txt").exists()
    installation.end_session()


def test_a_drive_that_disappears_mid_scan_ends_the_scan(installation, tmp_path):
    stick = tmp_path / "stick"
    for d in range(40):
        (stick / f"d{d}").mkdir(parents=True)
        for f in range(40):
            (stick / f"d{d}" / f"f{f}.bin").write_bytes(os.urandom(20000))
    installation.write_config(silent_mode="y")
    installation.write_definitions([])
    installation.wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine = installation.wine
    wine.wait_for(lambda: scan_windows_open(wine) == 1, what="the scan window")
    # The stick is pulled: its files and folders go while the walk is under way.
    import shutil
    shutil.rmtree(stick)
    wine.wait_for(lambda: scan_windows_open(wine) == 0, what="the scan to end")
    assert installation.process.poll() is None
    installation.end_session()


@pytest.mark.parametrize("with_stick", [True, False])
def test_scan_on_start_scans_removable_drives_quietly(installation, tmp_path, with_stick):
    virus = os.urandom(2500)
    installation.write_config(scan_on_start="y", silent_mode="y")
    installation.write_definitions([(*digests(virus), "worm", "false")])
    stick = tmp_path / "stick"
    stick.mkdir()
    (stick / "virus.exe").write_bytes(virus)
    if with_stick:
        installation.wine.map_drive("E", stick, "floppy")

    installation.start()
    wine = installation.wine
    if with_stick:
        wine.wait_for(lambda: not (stick / "virus.exe").exists(), what="the removable drive's scan")
        wine.wait_for(lambda: scan_windows_open(wine) == 0, what="the scan to end")
    else:
        time.sleep(3)
        assert "Oops" not in wine.visible_titles()   # quiet: no box without a removable drive
        assert scan_windows_open(wine) == 0
    installation.end_session()


def test_folder_scan_from_the_command_line_and_a_second_request_while_it_runs(installation, tmp_path):
    folder = tmp_path / "folder"
    (folder / "sub").mkdir(parents=True)
    virus = os.urandom(2500)
    (folder / "sub" / "virus").write_bytes(virus)     # no extension: still a file to judge
    for i in range(200):
        (folder / f"clean{i}.bin").write_bytes(os.urandom(30000))
    installation.write_config()                       # not silent: the virus prompt waits
    installation.write_definitions([(*digests(virus), "worm", "false")])

    tail = f'-DIR "{winpath(folder)}"'
    installation.start(tail)
    wine = installation.wine
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")
    # The same folder again, from a second start, while the first scan waits.
    assert wine.launch_and_wait(installation.exe, tail) == 0
    wine.wait_for(lambda: "Oops!" in wine.visible_titles(), what="the Oops! box")
    wine.screenshot("oops-directory-is-scanning")
    installation.end_session()
    assert (folder / "sub" / "virus").exists()       # unanswered: nothing deleted


def test_end_session_during_running_scans_stops_them_and_quits(installation, tmp_path):
    # Every file takes the slow stand-in engine a tenth of a second: both scans run for
    # many seconds, however fast the machine reads.
    folders = []
    for n in range(2):
        folder = tmp_path / f"big{n}"
        folder.mkdir()
        for i in range(200):
            (folder / f"f{i}.bin").write_bytes(os.urandom(1000))
        folders.append(folder)
    installation.install_engine("SlowEngine")
    installation.write_config(beep="y", ext_engines="y")
    installation.write_definitions([])
    installation.start(f'-dir "{winpath(folders[0])}"')
    wine = installation.wine
    assert wine.launch_and_wait(installation.exe, f'-dir "{winpath(folders[1])}"') == 0
    wine.wait_for(lambda: scan_windows_open(wine) == 2, what="both scan windows")

    started = time.time()
    installation.end_session()
    assert time.time() - started < 15
    assert installation.process.returncode == 0
    assert 'beep="y"' in installation.config.read_text()
