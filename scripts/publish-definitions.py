#!/usr/bin/env python3
"""Publishes Kestrix definitions: signed update documents for a static web site.

  publish-definitions.py new-key KEYFILE
      Writes a new private key to KEYFILE (kept secret, readable by its owner only)
      and prints one line: the public key value to give the installer as /UKEY=
      (the same text goes into the registry value "ukey").

  publish-definitions.py publish --key KEYFILE --site FOLDER [--version V] ENTRIES
      Reads ENTRIES (one "SHA1 MD5 RISK" a line; RISK may hold blanks and "#"; a line
      that starts with "#" is a comment), adds those that FOLDER's current update.xml does not hold yet (a new
      FOLDER starts empty) and writes into FOLDER manifest.xml with the next stamp and
      version V, update.xml, and beside each its signature (manifest.xml.sig,
      update.xml.sig). Prints how many entries were added and the new stamp.
"""
import argparse
import base64
import os
import re
import sys
import tempfile
from pathlib import Path

PROGRAM_VERSION = "2.6.3"
KEY_PREFIX = "ecdsa-p256:"

SERVING = """\
serving FOLDER:
  FOLDER holds four static files: manifest.xml, manifest.xml.sig, update.xml and
  update.xml.sig. Copy or sync the folder as it is to any static web server or CDN
  (nginx, Apache, an object store bucket with web hosting, GitHub Pages...) so that
  all four are served under one base address that ends with "/", for example
  https://updates.example.org/kestrix/ -- that address is the installer's /UURL=.
  No program of ours runs on the server: it only has to answer GET with the files'
  exact bytes (no rewriting, no compression it does not undo). Upload update.xml and
  its .sig before manifest.xml and its .sig, so that a client never sees a manifest
  that announces definitions the site does not hold yet. A CDN must not serve a
  document and a signature of different publications: give the four files a short
  cache lifetime or purge them together. Keep KEYFILE off the server.
  Installations verify with the key given to the installer as /UKEY=; one that
  receives a document whose signature does not verify reports "Update failed!" and
  merges nothing.
"""

ENTRY = re.compile(r"^([0-9A-Fa-f]{40})\s+([0-9A-Fa-f]{32})(?:\s+(.*?))?\s*$")
ELEMENT = re.compile(r"<([^\s/>!?]+)((?:\s+[^\s=/>]+\s*=\s*(?:\"[^\"]*\"|'[^']*'))*)\s*/?>")
ATTRIBUTE = re.compile(r"([^\s=/>]+)\s*=\s*(?:\"([^\"]*)\"|'([^']*)')")


def fail(message):
    print(f"publish-definitions: {message}", file=sys.stderr)
    sys.exit(1)


def crypto():
    try:
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec, utils
    except ImportError:
        fail("needs Python's cryptography (Debian: apt-get install python3-cryptography)")
    return hashes, serialization, ec, utils


def public_key_text(private_key):
    _, serialization, _, _ = crypto()
    point = private_key.public_key().public_bytes(serialization.Encoding.X962,
                                                  serialization.PublicFormat.UncompressedPoint)
    return KEY_PREFIX + base64.b64encode(point).decode("ascii")


def write_atomically(path, data, mode=0o644):
    path = Path(path)
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix="." + path.name + ".")
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def new_key(keyfile):
    _, serialization, ec, _ = crypto()
    if Path(keyfile).exists():
        fail(f"{keyfile} exists already; a key is never overwritten")
    key = ec.generate_private_key(ec.SECP256R1())
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                            serialization.NoEncryption())
    write_atomically(keyfile, pem, mode=0o600)
    print(public_key_text(key))


def load_key(keyfile):
    _, serialization, ec, _ = crypto()
    try:
        key = serialization.load_pem_private_key(Path(keyfile).read_bytes(), password=None)
    except (OSError, ValueError, TypeError) as error:
        fail(f"cannot read the key {keyfile}: {error}")
    if not isinstance(key, ec.EllipticCurvePrivateKey) or key.curve.name != "secp256r1":
        fail(f"{keyfile} is not a P-256 key made by new-key")
    return key


def sign(key, data):
    """r and s, 32 bytes each: the form the program verifies."""
    hashes, _, ec, utils = crypto()
    r, s = utils.decode_dss_signature(key.sign(data, ec.ECDSA(hashes.SHA256())))
    return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def unescape(text):
    def one(match):
        ref = match.group(1)
        named = {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}
        if ref in named:
            return named[ref]
        if ref.startswith("#x") or ref.startswith("#X"):
            return chr(int(ref[2:], 16))
        if ref.startswith("#"):
            return chr(int(ref[1:]))
        return match.group(0)
    return re.sub(r"&(#[xX]?[0-9A-Fa-f]+|\w+);", one, text)


def escape(text):
    out = []
    for ch in text:
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == '"':
            out.append("&quot;")
        elif ord(ch) < 0x20:
            out.append(f"&#{ord(ch)};")
        else:
            out.append(ch)
    return "".join(out)


def read_update_document(path):
    """(name, md5, risk) of each entry of an update document this tool wrote.
    Definition names begin with digits, which Python's XML parsers refuse."""
    if not path.exists():
        return []
    text = path.read_text(encoding="utf-8")
    body = text[text.index("?>") + 2:] if text.startswith("<?xml") else text
    entries = []
    elements = ELEMENT.findall(body)
    for name, attributes in elements[1:]:   # the first is the root
        values = {m[0]: unescape(m[1] or m[2]) for m in ATTRIBUTE.findall(attributes)}
        entries.append((name, values.get("md5", ""), values.get("risk", "")))
    return entries


def read_stamp(path):
    if not path.exists():
        return 0
    match = re.search(r"<update\b[^>]*\bstamp\s*=\s*[\"']\s*(-?\d+)", path.read_text(encoding="utf-8"), re.IGNORECASE)
    if match is None:
        fail(f"{path} holds no stamp")
    return int(match.group(1))


def read_entries(path):
    entries = []
    try:
        lines = Path(path).read_text(encoding="utf-8").splitlines()
    except (OSError, UnicodeDecodeError) as error:
        fail(f"cannot read {path}: {error}")
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        match = ENTRY.match(text)
        if match is None:
            fail(f"{path}:{number}: not \"SHA1 MD5 RISK\": {line.strip()}")
        entries.append((match.group(1).upper(), match.group(2).upper(), match.group(3) or ""))
    return entries


def publish(keyfile, site, version, entries_file):
    key = load_key(keyfile)
    site = Path(site)
    site.mkdir(parents=True, exist_ok=True)
    update_path, manifest_path = site / "update.xml", site / "manifest.xml"

    current = read_update_document(update_path)
    known = {(name.upper(), md5.upper()) for name, md5, _ in current}
    added = []
    for name, md5, risk in read_entries(entries_file):
        if (name, md5) not in known:
            known.add((name, md5))
            added.append((name, md5, risk))

    stamp = read_stamp(manifest_path) + 1
    if stamp > 2**31 - 1:
        fail("the stamp would leave the range of a signed 32-bit number")
    lines = [f'  <{name} md5="{escape(md5)}" risk="{escape(risk)}"/>\n' for name, md5, risk in current + added]
    update = ('<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n' + "".join(lines) + "</definitions>\n").encode("utf-8")
    manifest = (f'<?xml version="1.0" encoding="UTF-8"?>\n<kestrix>\n  <update ver="{escape(version)}" stamp="{stamp}"/>\n'
                f'</kestrix>\n').encode("utf-8")

    # The update document first: a client that reads the new manifest finds it there.
    write_atomically(str(update_path) + ".sig", sign(key, update))
    write_atomically(update_path, update)
    write_atomically(str(manifest_path) + ".sig", sign(key, manifest))
    write_atomically(manifest_path, manifest)
    print(f"added {len(added)} entries; stamp {stamp}")


def main():
    parser = argparse.ArgumentParser(prog="publish-definitions.py",
                                     description="Makes the signed update documents Kestrix installations fetch.",
                                     epilog=SERVING, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    make = commands.add_parser("new-key", help="write a new private key and print its public key value",
                               epilog=SERVING, formatter_class=argparse.RawDescriptionHelpFormatter)
    make.add_argument("keyfile", metavar="KEYFILE")
    pub = commands.add_parser("publish", help="add entries and write the signed documents into FOLDER",
                              epilog=SERVING, formatter_class=argparse.RawDescriptionHelpFormatter)
    pub.add_argument("--key", required=True, metavar="KEYFILE")
    pub.add_argument("--site", required=True, metavar="FOLDER")
    pub.add_argument("--version", default=PROGRAM_VERSION, metavar="V",
                     help=f"the program version the definitions are meant for (default {PROGRAM_VERSION})")
    pub.add_argument("entries", metavar="ENTRIES", help='a file of "SHA1 MD5 RISK" lines')
    args = parser.parse_args()
    if args.command == "new-key":
        new_key(args.keyfile)
    else:
        publish(args.key, args.site, args.version, args.entries)


if __name__ == "__main__":
    main()
