"""Signed update documents, started from the update panel's "Online" button against
the test's own servers: with a key in "ukey" only documents whose detached signature
holds are merged; without one the update runs as before."""
import http.server
import subprocess
import sys
import threading
import functools

import pytest

from conftest import ROOT, read_definitions
from signing_support import SigningKey, serve_signed
from updates_support import KESTRIX_KEY, entry, kestrix_on_update_panel, manifest, update_document, update_server

FAILED = ("Error", "Update failed!")
SUCCESS = ("Info", "Successfuly updated!")
KNOWN = entry("known before signing", "Old.Known")
PUBLISH = ROOT / "scripts" / "publish-definitions.py"


@pytest.fixture(scope="module")
def server():
    with update_server() as s:
        yield s


@pytest.fixture(scope="module")
def keys():
    return SigningKey(), SigningKey()


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory):
    with kestrix_on_update_panel(wine, tmp_path_factory.mktemp("signed") / "Kestrix", [(*KNOWN, "false")]) as screen:
        yield screen


def set_registry(wine, uurl, ustamp, ukey):
    for name, value in (("uurl", uurl), ("ustamp", ustamp), ("ukey", ukey)):
        if value is None:
            wine.reg_delete(KESTRIX_KEY, name)
        else:
            wine.reg_add(KESTRIX_KEY, name, value)


def test_signed_documents_are_merged(kestrix, server, keys):
    wine, inst = kestrix.wine, kestrix.installation
    set_registry(wine, server.base, "3", keys[0].value)
    offered = entry("signed and good")
    serve_signed(server, keys[0], manifest=manifest(stamp="4"), update=update_document([offered]))
    assert kestrix.online_update()[:2] == SUCCESS
    assert read_definitions(inst.definitions)[-1] == (*offered, "false")
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "4"
    assert server.requests == ["/kx/manifest.xml", "/kx/manifest.xml.sig", "/kx/update.xml", "/kx/update.xml.sig"]


MANIFEST = manifest(stamp="11")
UPDATE = update_document([entry("never merged")])
OTHER_KEY = SigningKey()


def one_byte_changed(document):
    i = document.index(b"Worm") if b"Worm" in document else document.index(b'"11"') + 1
    return document[:i] + bytes([document[i] ^ 1]) + document[i + 1:]


# (case, what the server answers instead, for the manifest or the update document)
BAD_SIGNATURES = [
    ("manifest signature missing", {"manifest_sig": 404}),
    ("manifest signature truncated", {"manifest_sig": lambda k: k.sign(MANIFEST)[:40]}),
    ("manifest signature of the other document", {"manifest_sig": lambda k: k.sign(UPDATE)}),
    ("manifest signed with another key", {"manifest_sig": lambda k: OTHER_KEY.sign(MANIFEST)}),
    ("manifest changed by one byte", {"manifest_body": one_byte_changed(MANIFEST)}),
    ("manifest signature empty", {"manifest_sig": b""}),
    ("update signature missing", {"update_sig": 404}),
    ("update signature truncated", {"update_sig": lambda k: k.sign(UPDATE)[:63]}),
    ("update signature of the other document", {"update_sig": lambda k: k.sign(MANIFEST)}),
    ("update signed with another key", {"update_sig": lambda k: OTHER_KEY.sign(UPDATE)}),
    ("update changed by one byte", {"update_body": one_byte_changed(UPDATE)}),
]


@pytest.mark.parametrize("case,answers", BAD_SIGNATURES, ids=[c[0] for c in BAD_SIGNATURES])
def test_a_document_whose_signature_fails_is_not_received(kestrix, server, keys, case, answers):
    wine, inst = kestrix.wine, kestrix.installation
    set_registry(wine, server.base, "10", keys[0].value)
    answers = {name: (answer(keys[0]) if callable(answer) else answer) for name, answer in answers.items()}
    serve_signed(server, keys[0], manifest=MANIFEST, update=UPDATE, **answers)
    before = inst.definitions.read_bytes()

    assert kestrix.online_update()[:2] == FAILED
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "10"
    if case.startswith("manifest"):
        assert "/kx/update.xml" not in server.requests   # the manifest was never read
    else:
        assert "/kx/update.xml.sig" in server.requests


def test_without_a_key_the_update_runs_unsigned_as_before(kestrix, server):
    wine, inst = kestrix.wine, kestrix.installation
    set_registry(wine, server.base, "20", None)
    unsigned = entry("unsigned, no key")
    server.serve(manifest=manifest(stamp="21"), update=update_document([unsigned]))
    assert kestrix.online_update()[:2] == SUCCESS
    assert read_definitions(inst.definitions)[-1] == (*unsigned, "false")
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "21"
    assert server.requests == ["/kx/manifest.xml", "/kx/update.xml"]


# Not text, too short, too short by a byte, a point off the curve (Windows refuses it on
# import, Wine's CNG when verifying), another scheme.
@pytest.mark.parametrize("value", ["not a key", "", "ecdsa-p256:AAAA",
                                   "ecdsa-p256:" + "A" * 86 + "==",
                                   "ecdsa-p256:BA" + "A" * 85 + "=", "ed25519:" + "A" * 43 + "="])
def test_a_key_that_does_not_parse_verifies_nothing(kestrix, server, keys, value):
    wine, inst = kestrix.wine, kestrix.installation
    set_registry(wine, server.base, "30", value)
    serve_signed(server, keys[0], manifest=manifest(stamp="31"), update=update_document([entry("bad key " + value)]))
    before = inst.definitions.read_bytes()
    assert kestrix.online_update()[:2] == FAILED
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "30"


def publish(*args):
    result = subprocess.run([sys.executable, str(PUBLISH), *map(str, args)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


class StaticSite:
    """The published folder served as any static web server would (Python's own)."""

    def __init__(self, folder):
        handler = functools.partial(QuietFiles, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}/"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def write_entries(path, entries, comment="# definitions to publish"):
    path.write_text(comment + "\n" + "".join(f"{name} {md5} {risk}\n" for name, md5, risk in entries))


def test_publishing_tool_round_trip(kestrix, tmp_path):
    wine, inst = kestrix.wine, kestrix.installation
    keyfile, site_folder = tmp_path / "signing.pem", tmp_path / "site"
    key_value = publish("new-key", keyfile)
    assert key_value.startswith("ecdsa-p256:") and len(key_value.splitlines()) == 1

    first = [entry(f"published {i}", "Worm.Risk with blanks & <marks>") for i in range(3)]
    write_entries(tmp_path / "first.txt", first)
    assert publish("publish", "--key", keyfile, "--site", site_folder, tmp_path / "first.txt") == \
        "added 3 entries; stamp 1"
    assert sorted(p.name for p in site_folder.iterdir()) == \
        ["manifest.xml", "manifest.xml.sig", "update.xml", "update.xml.sig"]

    site = StaticSite(site_folder)
    try:
        set_registry(wine, site.base, "0", key_value)
        assert kestrix.online_update()[:2] == SUCCESS
        start = read_definitions(inst.definitions)
        # definitions.xml holds the risk escaped as XML, as the program writes it
        stored = [(name, md5, risk.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"), "false")
                  for name, md5, risk in first]
        assert start[-3:] == stored
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == "1"

        # 1,000 more, given with two already published and one twice: each new one added once.
        more = [entry(f"published later {i}", f"Trojan.{i}") for i in range(1000)]
        write_entries(tmp_path / "more.txt", first[:2] + more[:500] + more[499:])
        assert publish("publish", "--key", keyfile, "--site", site_folder, tmp_path / "more.txt") == \
            "added 1000 entries; stamp 2"
        assert kestrix.online_update()[:2] == SUCCESS
        assert read_definitions(inst.definitions) == start + [(*e, "false") for e in more]
        assert wine.reg_query(KESTRIX_KEY, "ustamp") == "2"
    finally:
        site.close()


def test_publishing_tool_help_says_how_to_serve_the_folder_and_defaults_to_the_programs_version():
    out = subprocess.run([sys.executable, str(PUBLISH), "publish", "--help"], capture_output=True, text=True).stdout
    assert "static web server or CDN" in " ".join(out.split())
    cmake = (ROOT / "CMakeLists.txt").read_text()
    version = cmake.split("project(Kestrix VERSION ", 1)[1].split()[0]
    assert f"default {version}" in " ".join(out.split())
