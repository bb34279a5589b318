"""How long an update download may take and where it may be redirected: a slow line
is no fault, a stall is; redirects go only to http(s) and never down from https."""
import time

import pytest

from conftest import read_definitions
from signing_support import SigningKey, redirect, serve_signed, stall_midway, trickle
from updates_support import (KESTRIX_KEY, CertificateAuthorities, UpdateServer, entry, kestrix_on_update_panel, manifest,
                             update_document)

FAILED = ("Error", "Update failed!")
SUCCESS = ("Info", "Successfuly updated!")
STALL_LIMIT = 15
RESUMES_AFTER = 60   # the stalled server sends the rest then


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    return CertificateAuthorities(tmp_path_factory.mktemp("pki"))


@pytest.fixture(scope="module")
def servers(certificates):
    plain = UpdateServer()
    secure = UpdateServer(certificates.server_context("trusted", certificates.trusted_ca))
    yield plain, secure
    plain.close()
    secure.close()


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory, certificates):
    certificates.trust_in(wine)   # read when the program first checks a certificate
    with kestrix_on_update_panel(wine, tmp_path_factory.mktemp("downloads") / "Kestrix", []) as screen:
        yield screen


def five_megabytes(prefix):
    entries, size = [], 0
    while size < 5 * 1024 * 1024:
        entries.append(entry(f"{prefix} {len(entries)}", "Worm.Bulk." + "x" * 40))
        size += 140
    document = update_document(entries)
    assert len(document) >= 5 * 1024 * 1024
    return entries, document


def test_a_slow_line_succeeds_however_long_it_takes(kestrix, servers):
    wine, inst = kestrix.wine, kestrix.installation
    server = servers[0]
    key = SigningKey()
    wine.reg_add(KESTRIX_KEY, "uurl", server.base)
    wine.reg_add(KESTRIX_KEY, "ustamp", "1")
    wine.reg_add(KESTRIX_KEY, "ukey", key.value)
    entries, document = five_megabytes("trickled")
    serve_signed(server, key, manifest=manifest(stamp="2"), update=document,
                 update_body=trickle(document, 40))
    started = time.time()
    title, text, _ = kestrix.online_update(timeout=180)
    assert (title, text) == SUCCESS
    assert time.time() - started > 40   # it really came over 40 s
    assert read_definitions(inst.definitions)[-len(entries):] == [(*e, "false") for e in entries]
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "2"


def test_a_line_of_a_kilobyte_a_second_is_still_progress(kestrix, servers):
    wine, inst = kestrix.wine, kestrix.installation
    server = servers[0]
    wine.reg_add(KESTRIX_KEY, "uurl", server.base)
    wine.reg_add(KESTRIX_KEY, "ustamp", "3")
    wine.reg_delete(KESTRIX_KEY, "ukey")
    offered = entry("over a very slow line")
    padded = manifest(stamp="4").replace(b"</kestrix>", b"<!-- " + b"padding " * 3000 + b"--></kestrix>")
    server.serve(manifest=trickle(padded, 24, pieces=240), update=update_document([offered]))
    title, text, elapsed = kestrix.online_update(timeout=120)
    assert (title, text) == SUCCESS
    assert elapsed > STALL_LIMIT + 5   # longer than the limit: it counts progress, not time
    assert read_definitions(inst.definitions)[-1] == (*offered, "false")


def test_a_stall_in_the_middle_fails_after_the_stall_limit(kestrix, servers):
    wine, inst = kestrix.wine, kestrix.installation
    server = servers[0]
    wine.reg_add(KESTRIX_KEY, "uurl", server.base)
    wine.reg_add(KESTRIX_KEY, "ustamp", "5")
    wine.reg_delete(KESTRIX_KEY, "ukey")
    noted = {}
    server.serve(manifest=manifest(stamp="6"), update=stall_midway(update_document([entry("stalled")] * 2000), RESUMES_AFTER, noted))
    before = inst.definitions.read_bytes()
    kestrix.press("Online")
    box, text = kestrix.wait_for_box(("Error", "Info"), timeout=150)
    failed_after = time.time() - noted["stalled"]
    kestrix.dismiss(box)
    # Failed, so it gave up before the rest came (a reader still waiting would have had
    # it all then); how late the box shows is the loaded machine's, so only never early.
    assert (box[5], text) == FAILED
    assert failed_after > STALL_LIMIT - 1, failed_after
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "5"


# (case, where the manifest request is sent on, the box)
REDIRECTS = [
    ("https to http refused", "plain", FAILED),
    ("https to https followed", "secure", SUCCESS),
    ("http to https followed", "secure from plain", SUCCESS),
    ("five hops followed", "5 hops", SUCCESS),
    ("six hops refused", "6 hops", FAILED),
    ("to ftp refused", "ftp", FAILED),
]


@pytest.mark.parametrize("case,target,box", REDIRECTS, ids=[c[0] for c in REDIRECTS])
def test_redirects(kestrix, servers, case, target, box):
    wine, inst = kestrix.wine, kestrix.installation
    plain, secure = servers
    stamp = str(100 + REDIRECTS.index(next(r for r in REDIRECTS if r[0] == case)) * 2)
    key = SigningKey()
    wine.reg_add(KESTRIX_KEY, "ustamp", stamp)
    wine.reg_add(KESTRIX_KEY, "ukey", key.value)
    offered = entry("redirected " + case)
    document_manifest, document_update = manifest(stamp=str(int(stamp) + 1)), update_document([offered])
    for s in (plain, secure):
        serve_signed(s, key, manifest=document_manifest, update=document_update)

    first = secure
    if target == "plain":
        secure.routes["/kx/manifest.xml"] = redirect(plain.base + "manifest.xml")
    elif target == "secure":
        secure.routes["/kx/manifest.xml"] = redirect("/kx/moved/manifest.xml", 301)
        secure.routes["/kx/moved/manifest.xml"] = document_manifest
    elif target == "secure from plain":
        first = plain
        plain.routes["/kx/manifest.xml"] = redirect(secure.base + "manifest.xml", 307)
    elif target.endswith("hops"):
        hops = int(target.split()[0])
        secure.routes["/kx/manifest.xml"] = redirect("hop1/manifest.xml")
        for hop in range(1, hops):
            secure.routes[f"/kx/hop{hop}/manifest.xml"] = redirect(f"/kx/hop{hop + 1}/manifest.xml", 308)
        secure.routes[f"/kx/hop{hops}/manifest.xml"] = document_manifest
    elif target == "ftp":
        secure.routes["/kx/manifest.xml"] = redirect("ftp://127.0.0.1/kx/manifest.xml")
    wine.reg_add(KESTRIX_KEY, "uurl", first.base)

    before = inst.definitions.read_bytes()
    outcome = kestrix.online_update()
    assert outcome[:2] == box, (f"after {outcome[2]:.1f} s; plain {plain.requests} {plain.connections}; "
                                f"secure {secure.requests} {secure.connections}")
    if box == FAILED:
        assert inst.definitions.read_bytes() == before
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == stamp
        if target == "plain":
            assert plain.requests == []   # not even asked
    else:
        assert read_definitions(inst.definitions)[-1] == (*offered, "false")
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == str(int(stamp) + 1)
