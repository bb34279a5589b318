"""The program's SHA-1 and MD5 of files, checked against Python's hashlib: kxdigest.exe
prints what getFileSha1/getFileMd5 (or getFileDigests) give for each path."""
import hashlib
import os
import subprocess

import pytest

from conftest import BIN, WINE64, winpath

SIZES = [0, 1, 7999, 8000, 8001, 2_999_999]
NON_ASCII_NAME = "вирус_病毒.bin"
MODES = {
    "two reads": [],
    "one read": ["--one-read"],
    "portable SHA-1": ["--portable"],
    "portable SHA-1, one read": ["--portable", "--one-read"],
}


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """(path, expected sha1, expected md5) for random contents of the sizes above and
    for a file whose name no 8-bit code page holds."""
    folder = tmp_path_factory.mktemp("digests")
    made = []
    for size in SIZES:
        path = folder / f"random-{size}.bin"
        path.write_bytes(os.urandom(size))
        made.append(path)
    path = folder / NON_ASCII_NAME
    path.write_bytes(os.urandom(12345))
    made.append(path)
    return [(p, hashlib.sha1(p.read_bytes()).hexdigest().upper(),
             hashlib.md5(p.read_bytes()).hexdigest().upper()) for p in made]


def kxdigest(wine, *args):
    # Wine turns arguments and file names into Unicode through the Unix locale.
    env = dict(wine.env, LC_ALL="C.UTF-8")
    result = subprocess.run([WINE64, str(BIN / "kxdigest.exe"), *map(str, args)], env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return [line.split(" ") for line in result.stdout.splitlines()]


@pytest.mark.parametrize("mode", MODES)
def test_digests_match_hashlib(wine, files, mode):
    lines = kxdigest(wine, *MODES[mode], *[winpath(p) for p, _, _ in files])
    assert len(lines) == len(files)
    for (path, sha1, md5), (got_sha1, got_md5) in zip(files, lines):
        assert (got_sha1, got_md5) == (sha1, md5), f"{path.name} ({path.stat().st_size} bytes)"


def test_missing_file_gives_null(wine, tmp_path):
    for mode in MODES.values():
        [[sha1, _]] = kxdigest(wine, *mode, winpath(tmp_path / "missing.bin"))
        assert sha1 == "NULL"
