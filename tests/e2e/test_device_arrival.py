"""Drive arrivals announced to the running program, as Windows broadcasts them."""
import os

import pytest

from conftest import BIN, MAIN_TITLE
from kestrix_screen import digests


def scan_windows(wine):
    return [w for w in wine.windows() if w[0] and w[5] == MAIN_TITLE]


def make_stick(folder, infected):
    folder.mkdir(parents=True)
    (folder / "virus.exe").write_bytes(infected)
    (folder / "notes.txt").write_text("clean")
    return folder


@pytest.fixture
def infected():
    return os.urandom(4096)


def sticks_with_a_known_virus(installation, tmp_path, infected, drives, **config):
    """Maps each letter of drives (letter -> Wine drive kind) to a stick holding the
    infected file, which the definitions know. Returns the sticks' folders by letter."""
    installation.write_config(**config)
    installation.write_definitions([(*digests(infected), "worm", "false")])
    sticks = {}
    for letter, kind in drives.items():
        sticks[letter] = make_stick(tmp_path / letter.lower(), infected)
        installation.wine.map_drive(letter, sticks[letter], kind)
    return sticks


def arrive(wine, letters, *extra):
    assert wine.run(BIN / "kxmsg.exe", "arrival", letters, *extra).returncode == 0


@pytest.mark.parametrize("automatic_scan, kind, scanned", [
    ("y", "floppy", True),     # removable, scan on arrival
    ("n", "floppy", False),    # automatic scan off
    ("y", "hd", False),        # a fixed drive starts nothing
])
def test_arrival_scans_only_removable_drives_when_enabled(installation, tmp_path, infected,
                                                          automatic_scan, kind, scanned):
    stick = sticks_with_a_known_virus(installation, tmp_path, infected, {"E": kind},
                                      automatic_scan=automatic_scan, silent_mode="y")["E"]
    wine = installation.wine
    installation.start()
    assert not scan_windows(wine)

    arrive(wine, "E")
    if scanned:
        wine.wait_for(lambda: scan_windows(wine), what="the scan window")
        wine.wait_for(lambda: not (stick / "virus.exe").exists(), what="the infected file's deletion")
        wine.wait_for(lambda: not scan_windows(wine), what="the scan window to close")
        assert (stick / "notes.txt").exists()
    else:
        with pytest.raises(AssertionError):
            wine.wait_for(lambda: scan_windows(wine), timeout=4, what="no scan")
        assert (stick / "virus.exe").exists()
    installation.end_session()


def test_arrival_of_two_drives_scans_the_lowest_only(installation, tmp_path, infected):
    sticks = sticks_with_a_known_virus(installation, tmp_path, infected, {"F": "floppy", "G": "floppy"},
                                       automatic_scan="y", silent_mode="y")
    f, g = sticks["F"], sticks["G"]
    wine = installation.wine
    installation.start()

    arrive(wine, "FG")
    wine.wait_for(lambda: not (f / "virus.exe").exists(), what="F's scan")
    wine.wait_for(lambda: not scan_windows(wine), what="the scan window to close")
    assert (g / "virus.exe").exists()
    installation.end_session()


def test_other_device_events_are_ignored(installation, tmp_path, infected):
    stick = sticks_with_a_known_virus(installation, tmp_path, infected, {"E": "floppy"},
                                      automatic_scan="y", silent_mode="y")["E"]
    wine = installation.wine
    installation.start()
    arrive(wine, "E", "0x8004")          # removal complete
    arrive(wine, "E", "0x8000", "5")     # arrival of a device interface, not a volume
    with pytest.raises(AssertionError):
        wine.wait_for(lambda: scan_windows(wine), timeout=4, what="no scan")
    assert (stick / "virus.exe").exists()
    installation.end_session()


def test_end_session_while_a_prompt_is_open_ends_the_program(installation, tmp_path, infected):
    """The installer's message reaches the main window while a scan window of the same
    title and its virus prompt wait for an answer."""
    stick = sticks_with_a_known_virus(installation, tmp_path, infected, {"E": "floppy"},
                                      automatic_scan="y", beep="y")["E"]
    wine = installation.wine
    installation.start()
    arrive(wine, "E")
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")
    wine.screenshot("virus-prompt-on-arrival")

    installation.end_session()
    assert installation.process.returncode == 0
    assert 'beep="y"' in installation.config.read_text()
    assert (stick / "virus.exe").exists()   # the unanswered prompt deleted nothing
