"""A session end while an online update runs ends the program within a second or two
from every state of the update, and leaves definitions.xml whole and the stamp
consistent with what was merged. A Kestrix of its own for each state."""
import time

import pytest

from conftest import BIN, MAIN_TITLE, read_definitions
from signing_support import drip
from kestrix_screen import KestrixOnScreen
from updates_support import (KESTRIX_KEY, UpdateServer, definitions_well_formed, entry, manifest, send_document, stall,
                             update_document)

ENDS_WITHIN = 5   # a second or two, with room for a busy machine


@pytest.fixture
def server():
    s = UpdateServer()
    yield s
    s.close()


def end_session_and_time_it(installation):
    started = time.time()
    sent = installation.wine.run(BIN / "kxmsg.exe", "endsession", MAIN_TITLE, timeout=60)
    assert sent.returncode == 0, "no main window to end"
    installation.process.wait(timeout=60)
    return time.time() - started


def start(installation, server, seed, stamp="40"):
    wine = installation.wine
    installation.write_definitions([(*e, "false") for e in seed])
    wine.reg_add(KESTRIX_KEY, "uurl", server.base)
    wine.reg_add(KESTRIX_KEY, "ustamp", stamp)
    installation.start("-firsttime")
    kestrix = KestrixOnScreen(installation)
    kestrix.show_update_panel()
    return kestrix


@pytest.mark.parametrize("answer", ["never", "drip"])
def test_while_the_manifest_download_hangs(installation, server, answer):
    wine = installation.wine
    kestrix = start(installation, server, [entry("seed")])
    before = installation.definitions.read_bytes()
    server.serve(manifest=stall if answer == "never" else drip(manifest(stamp="41")))
    kestrix.press("Online")
    wine.wait_for(lambda: kestrix.window("Updating...") and "/kx/manifest.xml" in server.requests,
                  timeout=30, what='"Updating..." with the manifest requested')
    assert end_session_and_time_it(installation) < ENDS_WITHIN
    assert installation.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "40"


def test_during_a_200000_entry_merge(installation, server):
    wine = installation.wine
    kestrix = start(installation, server, [])
    offered = [entry(f"merged {i}", f"Bulk.{i % 5}") for i in range(200_000)]
    served = {}

    def serve_and_note(handler, srv):
        send_document(handler, update_document(offered))
        served["at"] = time.time()

    server.serve(manifest=manifest(stamp="41"), update=serve_and_note)
    size = installation.definitions.stat().st_size
    kestrix.press("Online")
    wine.wait_for(lambda: "at" in served and installation.definitions.stat().st_size > size,
                  timeout=60, what="the merge to have written its first entries")
    assert end_session_and_time_it(installation) < ENDS_WITHIN
    assert definitions_well_formed(installation.definitions)
    merged = read_definitions(installation.definitions)
    assert merged == [(*e, "false") for e in offered[:len(merged)]]
    # The stamp advances only with a merge that completed.
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == ("41" if len(merged) == len(offered) else "40")


def test_while_the_closing_info_box_is_open(installation, server):
    wine = installation.wine
    kestrix = start(installation, server, [])
    offered = entry("merged before the end")
    server.serve(manifest=manifest(stamp="41"), update=update_document([offered]))
    kestrix.press("Online")
    box, text = kestrix.wait_for_box(("Info", "Error"))
    assert (box[5], text) == ("Info", "Successfuly updated!")
    assert end_session_and_time_it(installation) < ENDS_WITHIN
    assert read_definitions(installation.definitions) == [(*offered, "false")]
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "41"
