"""Writes that really fail (the file or its folder made immutable with chattr, which
holds for root too): no tool, update or toggle reports success, the update stamp stays,
nothing stored before is lost, and the same action succeeds once the file can be
written again. The settings toggles are in test_failed_toggle_saves.py."""

import pytest

from conftest import immutable, read_definitions
from kestrix_screen import digests
from updates_support import KESTRIX_KEY, entry, kestrix_on_update_panel, manifest, update_document, update_server

KNOWN = entry("stored before", "Old.Known")
SAVE_FAILED = "The definitions could not be saved to"


@pytest.fixture(scope="module")
def server():
    with update_server() as s:
        yield s


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory):
    with kestrix_on_update_panel(wine, tmp_path_factory.mktemp("failing") / "Kestrix", [(*KNOWN, "false")]) as screen:
        yield screen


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
        title, text = kestrix.add_virus_file(virus)
    assert (title, text[:len(SAVE_FAILED)]) == ("Error", SAVE_FAILED), text
    assert inst.definitions.read_bytes() == before

    # The definition kept in memory is saved by the next try, which says so.
    assert kestrix.add_virus_file(virus) == ("Sucess", "Definition successfully updated!")
    assert read_definitions(inst.definitions)[-1] == (*digests(virus.read_bytes()), "virus", "true")
    assert kestrix.add_virus_file(virus) == ("Error", "Definition already exists!")


def test_the_load_tool_that_cannot_save_says_so(kestrix, tmp_path):
    inst = kestrix.installation
    first, second = entry("loaded one", "Mine.One"), entry("loaded two", "Mine.Two")
    backup = tmp_path / "from-elsewhere.cdef"
    backup.write_bytes(update_document([first, second]).replace(b"definitions", b"backup"))
    before = inst.definitions.read_bytes()
    with immutable(inst.definitions):
        title, text = kestrix.load_definitions(backup)
    assert (title, text[:len(SAVE_FAILED)]) == ("Error", SAVE_FAILED), text
    assert inst.definitions.read_bytes() == before

    assert kestrix.load_definitions(backup) == ("Information", "2 new definition(s) recieved!")
    assert read_definitions(inst.definitions)[-2:] == [(*first, "true"), (*second, "true")]
    assert kestrix.load_definitions(backup) == ("Warning", "Selected file does not contain new definitions!")
