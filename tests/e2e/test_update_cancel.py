"""Cancelling the online update: a slow download and a long merge end cleanly, and a
second update completes the merge. A Kestrix of its own, in a prefix of its own, as the
other update tests keep theirs running."""
import threading
import time

from conftest import read_definitions
from kestrix_screen import KestrixOnScreen, click
from updates_support import (KESTRIX_KEY, UpdateServer, definitions_well_formed, entry, manifest, slowly, stall,
                             update_document)


def many_entries(count, prefix):
    return [entry(f"{prefix} {i}", f"Bulk.{i % 7}") for i in range(count)]


def progress_painted(wine, window):
    """The progress window's title and status line are drawn (its bar moves all the time)."""
    _, x, y, width, height, _ = window
    wine.wait_painted(x, y, width, 80, what="the progress window to be painted")


def ready_progress_window(kestrix):
    """The progress window, painted: its Cancel button is there, and a click counts
    whichever window has the keyboard (on a loaded machine Wine sometimes leaves it with
    the main window, whose Online button was clicked last)."""
    window = kestrix.wine.wait_for(lambda: kestrix.window("Updating..."), what="the progress window")
    progress_painted(kestrix.wine, window)
    return window


def press_cancel(kestrix, window=None):
    """Clicks Cancel; given the window already found ready, at once."""
    _, x, y, width, height, _ = window or ready_progress_window(kestrix)
    click(kestrix.wine, x + width // 2, y + height - 28)
    return time.time()


def test_cancel_stops_a_slow_download_and_a_long_merge_cleanly(installation):
    wine = installation.wine
    server = UpdateServer()
    try:
        seed = many_entries(100_000, "seed")
        installation.write_definitions([(*e, "false") for e in seed])
        wine.reg_add(KESTRIX_KEY, "uurl", server.base)
        wine.reg_add(KESTRIX_KEY, "ustamp", "30")
        installation.start("-firsttime")
        kestrix = KestrixOnScreen(installation)
        kestrix.show_update_panel()
        before = installation.definitions.read_bytes()

        # update.xml would trickle in over two and a half minutes (a piece every 5 s, well
        # within the stall limit); the cancel does not wait for it.
        offered = many_entries(50_000, "offered")
        document = update_document(offered)
        server.serve(manifest=manifest(stamp="31"), update=slowly(document, 150))
        kestrix.press("Online")
        wine.wait_for(lambda: "/kx/update.xml" in server.requests, what="the download to start")
        progress = wine.wait_for(lambda: kestrix.window("Updating..."), what="the progress window")
        progress_painted(wine, progress)
        kestrix.wine.screenshot("online-update-progress")
        pressed = press_cancel(kestrix)
        wine.wait_for(lambda: kestrix.window("Updating...") is None, timeout=60, what="the window to close")
        assert time.time() - pressed < 8   # the thread ended by itself, well before the toolkit's 10 s
        assert not any(kestrix.window(t) for t in ("Info", "Error"))
        assert installation.definitions.read_bytes() == before
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == "30"

        # The same document served at once; the cancel comes while its entries are merged.
        # The document's end is held back until the progress window is ready for the
        # click, so the click comes right after the document, while its entries are
        # merged. Meanwhile a kilobyte a second keeps the download from counting as stalled
        # (WinINet under Wine hands over reads of 4 KB only once they are whole).
        served = {}
        go = threading.Event()

        def serve_and_note(handler, srv):
            handler.send_response(200)
            handler.send_header("Content-Type", "text/xml")
            handler.send_header("Content-Length", str(len(document)))
            handler.end_headers()
            sent = 0
            while not go.wait(1.0) and sent < 100 * 1024:
                handler.wfile.write(document[sent:sent + 1024])
                handler.wfile.flush()
                sent += 1024
            handler.wfile.write(document[sent:])
            handler.wfile.flush()
            served["at"] = time.time()

        server.serve(manifest=manifest(stamp="31"), update=serve_and_note)
        kestrix.press("Online")
        wine.wait_for(lambda: "/kx/update.xml" in server.requests, what="the update document's request")
        window = ready_progress_window(kestrix)
        go.set()
        wine.wait_for(lambda: "at" in served, what="the update document")
        pressed = press_cancel(kestrix, window)
        wine.wait_for(lambda: kestrix.window("Updating...") is None, timeout=60, what="the window to close")
        assert time.time() - pressed < 8
        assert not any(kestrix.window(t) for t in ("Info", "Error")), "the merge ended before the cancel"
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == "30"
        partial = read_definitions(installation.definitions)
        assert definitions_well_formed(installation.definitions)
        assert partial[:len(seed)] == [(*e, "false") for e in seed]
        merged = partial[len(seed):]
        assert merged == [(*e, "false") for e in offered[:len(merged)]]
        assert len(merged) < len(offered)

        # A second update merges the rest, nothing twice.
        server.serve(manifest=manifest(stamp="31"), update=document)
        assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!")
        assert read_definitions(installation.definitions) == [(*e, "false") for e in seed + offered]
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == "31"

        # A download given up on while the server still holds it does not hold up the end.
        server.serve(manifest=stall)
        kestrix.press("Online")
        wine.wait_for(lambda: "/kx/manifest.xml" in server.requests, what="the manifest request")
        press_cancel(kestrix)
        wine.wait_for(lambda: kestrix.window("Updating...") is None, timeout=60, what="the window to close")
        installation.end_session()
    finally:
        server.close()
