"""Writes that really fail (the file or its folder made immutable with chattr, which
holds for root too): no tool, update or toggle reports success, the update stamp stays,
nothing stored before is lost, and the same action succeeds once the file can be
written again. The settings toggles are in test_failed_toggle_saves.py."""
import contextlib
import hashlib
import subprocess

import pytest

from conftest import Installation, read_definitions, winpath
from updates_support import (KESTRIX_KEY, KestrixOnScreen, UpdateServer, choose_in_dialog, entry, manifest,
                             update_document)

KNOWN = entry("stored before", "Old.Known")
SAVE_FAILED = "The definitions could not be saved to"


@contextlib.contextmanager
def immutable(path):
    subprocess.run(["chattr", "+i", str(path)], check=True)
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", str(path)], check=True)


@pytest.fixture(scope="module")
def server():
    s = UpdateServer()
    yield s
    s.close()


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory):
    inst = Installation(wine, tmp_path_factory.mktemp("failing") / "Kestrix")
    inst.write_definitions([(*KNOWN, "false")])
    inst.start("-firsttime")
    screen = KestrixOnScreen(inst)
    screen.show_update_panel()
    yield screen
    if inst.process.poll() is None:
        inst.end_session()
    wine.stop()


def closing_box(kestrix):
    box, text = kestrix.wait_for_box()
    kestrix.dismiss(box)
    return box[5], text


def add_file(kestrix, path):
    kestrix.press("Custom...")
    box, _ = kestrix.wait_for_box(("Warning",))
    kestrix.answer(box, -34)   # "Yes"
    choose_in_dialog(kestrix, "Browse the virus file", winpath(path))
    return closing_box(kestrix)


def load_file(kestrix, path):
    kestrix.press("Manual")
    choose_in_dialog(kestrix, "Load custom definitions", winpath(path))
    return closing_box(kestrix)


def test_an_update_that_cannot_save_says_so_and_keeps_the_stamp(kestrix, server):
    wine, inst = kestrix.wine, kestrix.installation
    new = [entry("update one"), entry("update two", "Trojan.Two")]
    wine.reg_add(KESTRIX_KEY, "uurl", server.base)
    wine.reg_add(KESTRIX_KEY, "ustamp", "5")
    server.serve(manifest=manifest(stamp="6"), update=update_document([KNOWN, *new]))

    before = inst.definitions.read_bytes()
    with immutable(inst.definitions):
        title, text, _ = kestrix.online_update()
    assert (title, text[:len(SAVE_FAILED)]) == ("Error", SAVE_FAILED), text
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "5"

    # Writable again: the same update stores the entries and only then moves the stamp.
    assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!")
    stored = read_definitions(inst.definitions)
    assert [d[:3] for d in stored[-2:]] == new and stored[0][:3] == KNOWN
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "6"


def test_the_add_tool_that_cannot_save_says_so(kestrix, tmp_path):
    inst = kestrix.installation
    virus = tmp_path / "virus.bin"
    virus.write_bytes(b"a virus of the add test")
    before = inst.definitions.read_bytes()
    with immutable(inst.definitions):
        title, text = add_file(kestrix, virus)
    assert (title, text[:len(SAVE_FAILED)]) == ("Error", SAVE_FAILED), text
    assert inst.definitions.read_bytes() == before

    # The definition kept in memory is saved by the next try, which says so.
    assert add_file(kestrix, virus) == ("Sucess", "Definition successfully updated!")
    digests = (hashlib.sha1(virus.read_bytes()).hexdigest().upper(), hashlib.md5(virus.read_bytes()).hexdigest().upper())
    assert read_definitions(inst.definitions)[-1] == (*digests, "virus", "true")
    assert add_file(kestrix, virus) == ("Error", "Definition already exists!")


def test_the_load_tool_that_cannot_save_says_so(kestrix, tmp_path):
    inst = kestrix.installation
    first, second = entry("loaded one", "Mine.One"), entry("loaded two", "Mine.Two")
    backup = tmp_path / "from-elsewhere.cdef"
    backup.write_bytes(update_document([first, second]).replace(b"definitions", b"backup"))
    before = inst.definitions.read_bytes()
    with immutable(inst.definitions):
        title, text = load_file(kestrix, backup)
    assert (title, text[:len(SAVE_FAILED)]) == ("Error", SAVE_FAILED), text
    assert inst.definitions.read_bytes() == before

    assert load_file(kestrix, backup) == ("Information", "2 new definition(s) recieved!")
    assert read_definitions(inst.definitions)[-2:] == [(*first, "true"), (*second, "true")]
    assert load_file(kestrix, backup) == ("Warning", "Selected file does not contain new definitions!")
