"""The signature engine "GRAVLOK32 Engine.dll" in an installation's engines folder, as
Kestrix loads and calls it: its own "Virus Found!" prompt and what each answer does."""
import re
import shutil

import pytest

from conftest import BIN, MAIN_TITLE, ROOT, winpath
from kestrix_screen import DELETE, DELETE_ALL, IGNORE, IGNORE_ALL, digests
from kestrix_screen import answer_prompt as answer, virus_prompts as prompts

HEX = ROOT / "GRAVLOK Engine" / "signature.hex"


def signature():
    text = re.sub(r"#[^\n]*", "", HEX.read_text())
    return bytes.fromhex("".join(text.split()))


def infected_executable(seed, size=6000):
    """A minimal 32-bit PE image carrying the signature; each seed gives other bytes."""
    data = bytearray(bytes([(seed * 31 + i * 7) % 256 for i in range(size)]))
    data = data.replace(signature()[:1], b"\x00")        # no stray first bytes
    data[0:2] = b"MZ"
    data[0x3C:0x40] = (0x80).to_bytes(4, "little")
    data[0x80:0x84] = b"PE\0\0"
    data[0x84:0x86] = (0x14C).to_bytes(2, "little")
    data[0x94:0x96] = (0xE0).to_bytes(2, "little")
    data[0x98:0x9A] = (0x10B).to_bytes(2, "little")
    data[3000:3128] = signature()
    return bytes(data)


def install_gravlok(installation):
    engines = installation.folder / "engines"
    engines.mkdir(exist_ok=True)
    shutil.copy(BIN / "GRAVLOK32 Engine.dll", engines)


ENGINE_PROMPT_MAX_HEIGHT = 250  # the definitions' prompt is taller: it shows the digests


def scan_finished(wine, main_title=MAIN_TITLE):
    return not any(w[0] and w[5] == main_title for w in wine.windows()) and not prompts(wine)


@pytest.fixture
def engine_installation(installation):
    installation.write_config(ext_engines="y")
    installation.write_definitions([])
    install_gravlok(installation)
    return installation


def test_each_answer_in_the_engines_prompt_during_folder_scans(engine_installation, tmp_path):
    installation = engine_installation
    first, second = tmp_path / "first", tmp_path / "second"
    for folder, count in ((first, 5), (second, 3)):
        folder.mkdir()
        for i in range(count):
            (folder / f"infected{i}.exe").write_bytes(infected_executable(i))
        (folder / "clean.exe").write_bytes(infected_executable(9).replace(signature(), bytes(128)))
    # Judged after the engine's files: "Delete all" given in the engine's prompt holds
    # for the definitions too.
    defined = b"defined by the definitions, not by the engine" * 20
    (first / "zz-defined.bin").write_bytes(defined)
    installation.write_definitions([(*digests(defined), "worm", "false")])
    wine = installation.wine

    # "Ignore" leaves one, "Delete" removes one, "Delete all" this one and the rest.
    installation.start(f'-dir "{winpath(first)}"')
    box = wine.wait_for(lambda: prompts(wine), what="the engine's prompt")[0]
    assert box[4] < ENGINE_PROMPT_MAX_HEIGHT
    wine.screenshot("gravlok-virus-found")
    shown = answer(wine, IGNORE)
    shown = answer(wine, DELETE, shown[0])
    answer(wine, DELETE_ALL, shown[0])
    wine.wait_for(lambda: scan_finished(wine), what="the scan to finish")
    assert len(list(first.glob("infected*.exe"))) == 1
    assert (first / "clean.exe").exists()
    assert not (first / "zz-defined.bin").exists()

    # A new scan starts with no "all" answer; "Ignore all" leaves every file.
    assert wine.launch_and_wait(installation.exe, f'-dir "{winpath(second)}"') == 0
    answer(wine, IGNORE_ALL)
    wine.wait_for(lambda: scan_finished(wine), what="the scan to finish")
    assert len(list(second.glob("infected*.exe"))) == 3
    installation.end_session()
    assert installation.process.returncode == 0


def test_delete_all_in_a_definitions_prompt_carries_over_to_the_engine(engine_installation, tmp_path):
    installation = engine_installation
    folder = tmp_path / "scan"
    folder.mkdir()
    defined = b"defined by the definitions, not by the engine" * 20
    (folder / "0-defined.bin").write_bytes(defined)
    for i in range(3):
        (folder / f"{i + 1}-infected.exe").write_bytes(infected_executable(i))
    installation.write_definitions([(*digests(defined), "worm", "false")])
    wine = installation.wine

    installation.start(f'-dir "{winpath(folder)}"')
    box = answer(wine, DELETE_ALL)
    assert box[4] > ENGINE_PROMPT_MAX_HEIGHT, "the definitions' prompt comes first"
    wine.wait_for(lambda: scan_finished(wine), what="the scan to finish")
    assert list(folder.iterdir()) == []
    installation.end_session()


def test_a_single_file_scan_shows_the_engines_prompt_from_the_message_thread(engine_installation, tmp_path):
    installation = engine_installation
    sample = tmp_path / "single.exe"
    sample.write_bytes(infected_executable(3))
    wine = installation.wine

    installation.start(f'-file "{winpath(sample)}"')
    box = answer(wine, DELETE)
    assert box[4] < ENGINE_PROMPT_MAX_HEIGHT
    wine.wait_for(lambda: not sample.exists(), what="the file to go")
    # The program goes on: a second request is handled, and it ends normally.
    other = tmp_path / "other.exe"
    other.write_bytes(infected_executable(4))
    assert wine.launch_and_wait(installation.exe, f'-file "{winpath(other)}"') == 0
    answer(wine, IGNORE)
    assert other.exists()
    installation.end_session()
    assert installation.process.returncode == 0
