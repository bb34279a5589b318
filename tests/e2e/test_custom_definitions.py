"""The custom definitions tools, driven from the update panel through their real
dialogs as a user would, with every result read from the box the user sees."""
import re

import pytest

from conftest import read_definitions, winpath
from kestrix_screen import choose_in_dialog, digests
from updates_support import kestrix_on_update_panel

# One program on screen for the whole module: each test builds on what the last one left.
pytestmark = pytest.mark.xdist_group("custom-definitions")

KNOWN = ("0A4D55A8D778E5022FAB701977C5D840BBC486D0", "D41D8CD98F00B204E9800998ECF8427E", "Old.Known", "false")
CUSTOM_A = ("3C363836CF4E16666669A25DA280A1865C2D2874", "5EB63BBBE01EEED093CB22BB8F5ACDC3", "Mine.A")
CUSTOM_B = ("9E107D9D372BB6826BD81D3542A419D6A1B2C3D4", "E4D909C290D0FB1CA068FFADDF22CBD0", "Mine.B")


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory):
    with kestrix_on_update_panel(wine, tmp_path_factory.mktemp("custom") / "Kestrix", [KNOWN]) as screen:
        yield screen


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    return tmp_path_factory.mktemp("files")


def test_backup_without_custom_definitions_says_so(kestrix):
    kestrix.press("Backup")
    assert kestrix.closing_box() == ("Information", "Currently you dont have any custom definitions!")
    assert kestrix.window("Save custom definitions") is None


def test_add_tool_takes_files_up_to_the_size_limit_once(kestrix, files):
    inst = kestrix.installation
    sizes = {"empty": 0, "too-big": 3_000_000, "largest": 2_999_999}
    for name, size in sizes.items():
        (files / f"{name}.bin").write_bytes(bytes((i * 7 + 3) % 256 for i in range(size)))

    # Answering "No" to the warning ends the tool before any dialog.
    kestrix.press("Custom...")
    box, text = kestrix.wait_for_box(("Warning",))
    assert text.startswith("You are going to change the Kestrix definition database!")
    kestrix.answer(box, 34)   # "No"
    assert kestrix.window("Browse the virus file") is None

    cases = [("empty", ("Error", "Selected file is empty!")),
             ("too-big", ("Error", "Selected file size is bigger than regular virus file!")),
             ("largest", ("Sucess", "Definition successfully updated!")),
             ("largest", ("Error", "Definition already exists!"))]
    for name, box in cases:
        assert kestrix.add_virus_file(files / f"{name}.bin") == box, name

    largest = (files / "largest.bin").read_bytes()
    assert read_definitions(inst.definitions) == [KNOWN, (*digests(largest), "virus", "true")]


def test_load_adds_each_new_entry_once_as_custom(kestrix, files):
    inst = kestrix.installation
    before = read_definitions(inst.definitions)
    source = files / "from-elsewhere.cdef"
    source.write_text('<?xml version="1.0" encoding="UTF-8"?>\n<backup>\n'
                      f'  <{CUSTOM_A[0]} md5="{CUSTOM_A[1]}" risk="{CUSTOM_A[2]}" custom="false"/>\n'
                      '  <NULL md5="00000000000000000000000000000000" risk="placeholder"/>\n'
                      f'  <{KNOWN[0].lower()} md5="{KNOWN[1].lower()}" risk="known already"/>\n'
                      f'  <{CUSTOM_B[0]} md5="{CUSTOM_B[1]}" risk="{CUSTOM_B[2]}"/>\n'
                      f'  <{CUSTOM_A[0]} md5="{CUSTOM_A[1]}" risk="twice"/>\n'
                      '</backup>\n')
    kestrix.press("Manual")
    choose_in_dialog(kestrix, "Load custom definitions", winpath(source))
    assert kestrix.closing_box() == ("Information", "2 new definition(s) recieved!")
    assert read_definitions(inst.definitions) == before + [(*CUSTOM_A, "true"), (*CUSTOM_B, "true")]

    garbage = files / "garbage.cdef"
    garbage.write_bytes(b"\x00\x01 this is no backup <<<")
    kestrix.press("Manual")
    choose_in_dialog(kestrix, "Load custom definitions", winpath(garbage))
    assert kestrix.closing_box() == ("Warning", "Selected file does not contain new definitions!")
    assert len(read_definitions(inst.definitions)) == len(before) + 2


def backup_children(path):
    text = path.read_text(encoding="utf-8")
    assert text.startswith('<?xml version="1.0" encoding="UTF-8"?>')
    assert "<!DOCTYPE" not in text
    assert re.search(r"<backup>", text) and re.search(r"</backup>\s*$", text)
    return re.findall(r"<([0-9A-Za-z]+)((?:\s+\w+=\"[^\"]*\")*)\s*/>", text)


def test_backup_holds_the_custom_entries_and_loads_back_as_nothing_new(kestrix, files):
    inst = kestrix.installation
    custom = [d for d in read_definitions(inst.definitions) if d[3] == "true"]
    assert len(custom) == 3

    # ".cdef" is always appended: choosing the earlier backup writes beside it and asks
    # nothing; choosing the earlier name again asks about the file it would replace.
    (files / "saved.cdef").unlink(missing_ok=True)
    (files / "saved.cdef.cdef").unlink(missing_ok=True)
    for chosen, written in (("saved", "saved.cdef"), ("saved.cdef", "saved.cdef.cdef")):
        kestrix.press("Backup")
        choose_in_dialog(kestrix, "Save custom definitions", winpath(files / chosen))
        assert kestrix.closing_box() == ("Success", "3 custom definitions were backup successfully!")
        children = backup_children(files / written)
        assert [(name, re.findall(r"(\w+)=\"([^\"]*)\"", attrs)) for name, attrs in children] == \
               [(d[0], [("md5", d[1]), ("risk", d[2])]) for d in custom]
    assert not (files / "saved").exists()
    assert backup_children(files / "saved.cdef") == backup_children(files / "saved.cdef.cdef")

    def answer_question(button_offset):
        box, text = kestrix.wait_for_box(("File already exists",))
        assert "saved.cdef" in text and "replace" in text, text
        kestrix.answer(box, button_offset)

    # "No" goes back to the dialog and leaves the file; "Yes" replaces it.
    (files / "saved.cdef").write_text("an older backup")
    kestrix.press("Backup")
    choose_in_dialog(kestrix, "Save custom definitions", winpath(files / "saved"))
    answer_question(+34)   # "No"
    choose_in_dialog(kestrix, "Save custom definitions", winpath(files / "saved"))
    answer_question(-34)   # "Yes"
    assert kestrix.closing_box() == ("Success", "3 custom definitions were backup successfully!")
    assert backup_children(files / "saved.cdef") == backup_children(files / "saved.cdef.cdef")

    before = inst.definitions.read_bytes()
    kestrix.press("Manual")
    choose_in_dialog(kestrix, "Load custom definitions", winpath(files / "saved.cdef"))
    assert kestrix.closing_box() == ("Warning", "Selected file does not contain new definitions!")
    assert inst.definitions.read_bytes() == before
