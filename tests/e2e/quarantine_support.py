"""The quarantine and the detection history as a test reads them from a Wine prefix: an
independent reader of the two formats docs/quarantine.md gives."""
import hashlib
import struct
from pathlib import Path

from conftest import local_app_data

MAGIC = b"KXQITEM\x1a"
ACTIONS = ("deleted", "ignored", "ignoredByIgnoreAll", "notRemoved", "notQuarantined", "definitionAdded",
           "foundByEngine", "restored", "deletedPermanently")
HOWS = ("prompt", "deleteAll", "silent", "user", "none")
HISTORY_FIELDS = ("time", "action", "how", "path", "risk", "sha1", "md5", "matchedBy", "origin", "drive",
                  "quarantineId")


def kestrix_folder(wine):
    return local_app_data(wine) / "Kestrix"


def quarantine_folder(wine):
    return kestrix_folder(wine) / "Quarantine"


def history_file(wine):
    return kestrix_folder(wine) / "history.txt"


def unescape(field):
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = field[i + 1]   # an escape at the end is an error: IndexError
        out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[nxt])
        i += 2
    return "".join(out)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def history_line(**fields):
    """One history line (with its line feed) from field values, missing ones empty."""
    values = [str(fields.get(name, "")) for name in HISTORY_FIELDS]
    return "\t".join(values[:3] + [escape(v) for v in values[3:]]) + "\n"


def read_history(wine):
    """Every event of history.txt as a dict, oldest first; [] when there is none."""
    path = history_file(wine)
    if not path.exists():
        return []
    events = []
    for line in path.read_bytes().decode("utf-8").split("\n"):
        if not line:
            continue
        fields = line.split("\t")
        assert len(fields) >= 11, line
        event = dict(zip(HISTORY_FIELDS[:3], fields[:3]))
        event.update({name: unescape(value) for name, value in zip(HISTORY_FIELDS[3:], fields[3:11])})
        assert event["action"] in ACTIONS and event["how"] in HOWS, line
        events.append(event)
    return events


def read_item(item_path, key):
    """(contents, metadata) of one item file, checked as the program checks it."""
    data = Path(item_path).read_bytes()
    assert data[:8] == MAGIC, "magic"
    assert struct.unpack_from("<I", data, 8)[0] == 1, "version"
    n = struct.unpack_from("<q", data, 12)[0]
    m = struct.unpack_from("<I", data, 20 + n)[0]
    assert len(data) == 24 + n + m, "length"
    contents = bytes(b ^ key[i % len(key)] for i, b in enumerate(data[20:20 + n]))
    meta = {}
    for line in data[24 + n:].decode("utf-8").split("\n"):
        if line:
            name, value = line.split("=", 1)
            meta[name] = unescape(value)
    assert int(meta["size"]) == n
    assert hashlib.sha1(contents).hexdigest() == meta["sha1"], "sha1"
    return contents, meta


def read_quarantine(wine):
    """{id: (contents, metadata)} of every item in the prefix's quarantine."""
    folder = quarantine_folder(wine)
    if not folder.exists():
        return {}
    key = (folder / "quarantine.key").read_bytes()
    assert len(key) == 64
    return {p.name[:-len(".kxq")]: read_item(p, key) for p in folder.glob("*.kxq")}


def filetime_of(path):
    """A file's modification time as the FILETIME value Windows gives it."""
    return Path(path).stat().st_mtime_ns // 100 + 116444736000000000
