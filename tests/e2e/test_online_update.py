"""The online update, started from the update panel's "Online" button against a web
server of the test's own; every outcome read from the box the user sees."""
import pytest

from conftest import read_definitions
from updates_support import (KESTRIX_KEY, CertificateAuthorities, UpdateServer, cut_short, entry, kestrix_on_update_panel,
                             manifest, stall, update_document, update_server)


KNOWN = entry("known before", "Old.Known")
FIRST, SECOND, THIRD = entry("first"), entry("second", "Trojan.Second"), entry("third", "")
FAILED = ("Error", "Update failed!")
NEW_VERSION = ("Error", "Update failed! you must download new version of Kestrix from our web site!")


@pytest.fixture(scope="module")
def server():
    with update_server() as s:
        yield s


@pytest.fixture(scope="module")
def kestrix(wine, tmp_path_factory, certificates):
    """One Kestrix for the outcomes that each leave the program as it was."""
    certificates.trust_in(wine)   # read when the program first checks a certificate
    with kestrix_on_update_panel(wine, tmp_path_factory.mktemp("online") / "Kestrix", [(*KNOWN, "false")]) as screen:
        yield screen


def set_registry(wine, uurl, ustamp):
    for name, value in (("uurl", uurl), ("ustamp", ustamp)):
        if value is None:
            wine.reg_delete(KESTRIX_KEY, name)
        else:
            wine.reg_add(KESTRIX_KEY, name, value)


def test_new_entries_are_merged_in_order_and_the_stamp_advances_to_the_manifests_text(kestrix, server):
    wine, inst = kestrix.wine, kestrix.installation
    # A stamp that starts with a blank reads as 7; "12abc" compares as 12 and is stored as it stands.
    set_registry(wine, server.base, " 7")
    lower_second = (SECOND[0].lower(), SECOND[1].lower(), "again, in lower case")
    server.serve(manifest=manifest(ver="2.6.3".upper(), stamp="12abc"),
                 update=update_document([(*FIRST, "true"), ("NULL", "0" * 32, "placeholder"), KNOWN, SECOND,
                                         ("null", "", "placeholder"), lower_second, FIRST, THIRD]))

    assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!")
    assert read_definitions(inst.definitions) == [(*KNOWN, "false"), (*FIRST, "false"), (*SECOND, "false"),
                                                  (*THIRD, "false")]
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "12abc"
    assert server.requests == ["/kx/manifest.xml", "/kx/update.xml"]

    # Everything offered is known now: still a success, and the stamp still advances.
    before = inst.definitions.read_bytes()
    server.serve(manifest=manifest(stamp="13"), update=update_document([FIRST, SECOND]))
    assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!")
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "13"

    # So does an update document without entries.
    server.serve(manifest=manifest(stamp="14"), update=b"<definitions/>")
    assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!")
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "14"


# (case, uurl: None for missing / "" for the server's, ustamp, manifest answer, update answer, box)
CASES = [
    ("equal stamp", "", "13", manifest(stamp="13"), None, ("Info", "No new definition updates!")),
    ("older stamp", "", "13", manifest(stamp="-4"), None, ("Info", "No new definition updates!")),
    ("newer version", "", "1", manifest(ver="2.6.4", stamp="14"), None, NEW_VERSION),
    ("older version", "", "1", manifest(ver="2.6.2", stamp="14"), None, NEW_VERSION),
    ("no version", "", "1", manifest(ver=None, stamp="14"), None, NEW_VERSION),
    ("no update element", "", "1", manifest(element="updates", stamp="14"), None, FAILED),
    ("manifest 404", "", "1", 404, None, FAILED),
    ("manifest 500 with XML", "", "1", lambda h, s: (h.send_response(500), h.send_header("Content-Length", "43"),
                                                    h.end_headers(), h.wfile.write(manifest(stamp="9")[:43])), None, FAILED),
    ("manifest not XML", "", "1", b"<html><body>not a manifest", None, FAILED),
    ("update 404", "", "1", manifest(stamp="14"), 404, FAILED),
    ("update not XML", "", "1", manifest(stamp="14"), b"\x00\x01garbage", FAILED),
    ("update cut short", "", "1", manifest(stamp="14"), cut_short(update_document([entry("cut")])), FAILED),
    ("no slash after the base", "nokx", "1", manifest(stamp="14"), None, FAILED),
    ("uurl missing", None, "1", manifest(stamp="14"), None, ("Error", "Cannot read registry!")),
    ("ustamp missing", "", None, manifest(stamp="14"), None, ("Error", "Cannot read from registry!")),
]


@pytest.mark.parametrize("case,uurl,ustamp,manifest_answer,update_answer,box", CASES, ids=[c[0] for c in CASES])
def test_outcomes_that_leave_database_and_stamp_alone(kestrix, server, case, uurl, ustamp, manifest_answer,
                                                      update_answer, box):
    wine, inst = kestrix.wine, kestrix.installation
    base = server.base if uurl == "" else (server.base[:-1] if uurl == "nokx" else None)
    set_registry(wine, base, ustamp)
    documents = {"manifest": manifest_answer}
    if update_answer is not None:
        documents["update"] = update_answer
    server.serve(**documents)
    before = inst.definitions.read_bytes()

    title, text, _ = kestrix.online_update()
    assert (title, text) == box
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == ustamp
    if update_answer is None and uurl is not None:
        assert "/kx/update.xml" not in server.requests


def test_a_server_that_never_answers_fails_within_bounded_time(kestrix, server):
    wine = kestrix.wine
    set_registry(wine, server.base, "1")
    server.serve(manifest=stall)
    title, text, elapsed = kestrix.online_update(timeout=90)
    assert (title, text) == FAILED
    assert elapsed < 30
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "1"


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    return CertificateAuthorities(tmp_path_factory.mktemp("pki"))


@pytest.fixture(scope="module")
def https_servers(certificates):
    """name -> a server with that certificate."""
    ca, stranger = certificates.trusted_ca, certificates.untrusted_ca
    servers = {
        "trusted": UpdateServer(certificates.server_context("trusted", ca)),
        "untrusted": UpdateServer(certificates.server_context("untrusted", stranger)),
        "expired": UpdateServer(certificates.server_context("expired", ca, expired=True)),
        "other host": UpdateServer(certificates.server_context("other", ca, hosts=("updates.example.org",))),
    }
    yield servers
    for s in servers.values():
        s.close()


@pytest.mark.parametrize("name", ["untrusted", "expired", "other host"])
def test_https_certificate_that_does_not_hold_fails(kestrix, https_servers, name):
    wine, inst = kestrix.wine, kestrix.installation
    server = https_servers[name]
    set_registry(wine, server.base, "20")
    server.serve(manifest=manifest(stamp="21"), update=update_document([entry("over https " + name)]))
    before = inst.definitions.read_bytes()
    assert kestrix.online_update()[:2] == FAILED
    assert inst.definitions.read_bytes() == before
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "20"


def test_https_with_the_test_authority_trusted_in_the_prefix_succeeds(kestrix, https_servers):
    wine, inst = kestrix.wine, kestrix.installation
    server = https_servers["trusted"]
    set_registry(wine, server.base, "20")
    secure = entry("over https")
    server.serve(manifest=manifest(stamp="21"), update=update_document([secure]))
    assert kestrix.online_update()[:2] == ("Info", "Successfuly updated!"), server.requests
    assert read_definitions(inst.definitions)[-1] == (*secure, "false")
    assert wine.reg_query(KESTRIX_KEY, "ustamp") == "21"

