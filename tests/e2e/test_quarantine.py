"""Deletions move into the user's quarantine first, and every detection is recorded:
read back from the prefix with a reader of the documented formats of its own."""
import os

from conftest import MAIN_TITLE, immutable, winpath
from kestrix_screen import DELETE, DELETE_ALL, answer_prompt, definition, digests, virus_prompts
from quarantine_support import (filetime_of, history_file, history_line,
                                kestrix_folder, quarantine_folder, read_history, read_quarantine)
from updates_support import KestrixOnScreen


def scan_done(wine):
    return not any(w[0] and w[5] == MAIN_TITLE for w in wine.windows()) and not virus_prompts(wine)


def test_delete_delete_all_and_silent_deletions_each_leave_an_item_of_the_original(installation, tmp_path):
    folder = tmp_path / "scan"
    folder.mkdir()
    viruses = {folder / f"virus{i}.exe": os.urandom(4000 + i) for i in range(3)}
    single = tmp_path / "single.exe"
    viruses[single] = os.urandom(2500)
    for path, data in viruses.items():
        path.write_bytes(data)
    times = {path: filetime_of(path) for path in viruses}
    clean = folder / "clean.txt"
    clean.write_bytes(b"clean" * 100)
    installation.write_config()                        # not silent: the prompts wait
    installation.write_definitions([definition(data) for data in viruses.values()])
    wine = installation.wine

    # "Delete" takes the first, "Delete all" the second and, unasked, the third.
    installation.start(f'-dir "{winpath(folder)}"')
    shown = answer_prompt(wine, DELETE)
    answer_prompt(wine, DELETE_ALL, shown[0])
    wine.wait_for(lambda: scan_done(wine), timeout=60, what="the folder scan to finish")
    installation.end_session()

    # Silent mode, a single file.
    installation.write_config(silent_mode="y")
    installation.start(f'-file "{winpath(single)}"')
    wine.wait_for(lambda: not single.exists(), timeout=60, what="the silent deletion")
    installation.end_session()

    assert clean.exists()
    assert not any(path.exists() for path in viruses)
    items = read_quarantine(wine)
    assert len(items) == 4
    by_path = {meta["path"]: (contents, meta) for contents, meta in items.values()}
    for path, data in viruses.items():
        contents, meta = by_path[winpath(path)]
        assert contents == data
        sha1, md5 = (d.lower() for d in digests(data))   # the quarantine keeps lower case
        assert (meta["sha1"], meta["md5"], meta["size"]) == (sha1, md5, str(len(data)))
        assert meta["risk"] == "Worm.Test" and meta["matchedBy"] == "definition"
        assert abs(int(meta["modified"]) - times[path]) < 10_000_000   # FILETIME, within a second
    hows = sorted(meta["how"] for path, (contents, meta) in by_path.items() if winpath(single) != path)
    assert hows == ["deleteAll", "prompt", "prompt"]
    assert by_path[winpath(single)][1]["how"] == "silent"

    # Nothing on disk is the original: the stored bytes are transformed.
    for item in quarantine_folder(wine).glob("*.kxq"):
        raw = item.read_bytes()
        assert not any(data[:64] in raw for data in viruses.values())

    deleted = [e for e in read_history(wine) if e["action"] == "deleted"]
    assert sorted(e["path"] for e in deleted) == sorted(winpath(p) for p in viruses)
    assert {e["quarantineId"] for e in deleted} == set(items)
    assert {e["drive"] for e in deleted if e["path"] != winpath(single)} == {winpath(folder) + "\\"}


def test_an_unwritable_quarantine_deletes_nothing_and_says_so_in_prompt_mode(installation, tmp_path):
    virus = tmp_path / "virus.exe"
    data = os.urandom(3000)
    virus.write_bytes(data)
    installation.write_config()
    installation.write_definitions([definition(data)])
    wine = installation.wine
    quarantine = quarantine_folder(wine)
    quarantine.mkdir(parents=True, exist_ok=True)

    with immutable(quarantine):
        installation.start(f'-file "{winpath(virus)}"')
        answer_prompt(wine, DELETE)
        screen = KestrixOnScreen(installation)
        box, text = screen.wait_for_box(("Error",))
        assert "Cannot quarantine" in text and "not deleted" in text, text
        wine.screenshot("cannot-quarantine")
        screen.dismiss(box)
        assert virus.read_bytes() == data
        installation.end_session()

        # Silent mode: no box, the file stays, and the history says why.
        installation.write_config(silent_mode="y")
        installation.start(f'-file "{winpath(virus)}"')
        wine.wait_for(lambda: [e for e in read_history(wine) if e["action"] == "notQuarantined" and e["how"] == "silent"],
                      timeout=60, what="the silent attempt in the history")
        assert "Error" not in wine.visible_titles()
        assert virus.read_bytes() == data
        installation.end_session()

    assert list(quarantine.iterdir()) == []
    assert [e["action"] for e in read_history(wine)] == ["notQuarantined", "notQuarantined"]


def test_a_damaged_history_is_kept_aside_and_a_new_one_started(installation, tmp_path):
    virus = tmp_path / "virus.exe"
    data = os.urandom(3000)
    virus.write_bytes(data)
    installation.write_config(silent_mode="y")
    installation.write_definitions([definition(data)])
    wine = installation.wine
    history = history_file(wine)
    history.parent.mkdir(parents=True, exist_ok=True)
    good = history_line(time=1766000000000, action="ignored", how="prompt", path="E:\\old.exe")
    damaged = good.encode() + b"\xff\xfe not a line of the history\n"
    history.write_bytes(damaged)

    installation.start(f'-file "{winpath(virus)}"')
    wine.wait_for(lambda: not virus.exists(), timeout=60, what="the deletion")
    wine.wait_for(lambda: read_history(wine), what="the new history")
    installation.end_session()

    assert (kestrix_folder(wine) / "history.txt.damaged").read_bytes() == damaged
    events = read_history(wine)
    assert [(e["action"], e["how"], e["path"]) for e in events] == [("deleted", "silent", winpath(virus))]
    assert len(read_quarantine(wine)) == 1


def test_a_stick_scan_keeps_the_autorun_program_and_file_and_names_the_value_as_the_origin(installation, tmp_path):
    stick = tmp_path / "stick"
    stick.mkdir()
    program = os.urandom(5000)
    autorun = b"[autorun]\r\nopen=setup.exe\r\n"
    (stick / "setup.exe").write_bytes(program)
    (stick / "autorun.inf").write_bytes(autorun)
    installation.write_config(silent_mode="y")
    installation.write_definitions([])
    wine = installation.wine
    wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine.wait_for(lambda: not (stick / "setup.exe").exists() and not (stick / "autorun.inf").exists(),
                  timeout=60, what="the silent deletions")
    wine.wait_for(lambda: scan_done(wine), timeout=60, what="the scan to finish")
    installation.end_session()

    by_path = {meta["path"]: (contents, meta) for contents, meta in read_quarantine(wine).values()}
    assert by_path["E:\\setup.exe"][0] == program
    assert by_path["E:\\autorun.inf"][0] == autorun
    origin = "E:\\autorun.inf open=setup.exe"
    assert by_path["E:\\setup.exe"][1]["matchedBy"] == "custom definition"
    assert by_path["E:\\setup.exe"][1]["origin"] == origin

    events = [(e["action"], e["how"], e["path"], e["matchedBy"], e["origin"], e["drive"]) for e in read_history(wine)]
    assert events == [
        ("definitionAdded", "silent", "E:\\setup.exe", "autorun value", origin, "E:\\"),
        ("deleted", "silent", "E:\\autorun.inf", "autorun.inf", "", "E:\\"),
        ("deleted", "silent", "E:\\setup.exe", "custom definition", origin, "E:\\"),
    ]
