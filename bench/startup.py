#!/usr/bin/env python3
"""Start-up of the real Kestrix.exe with a small and a large definitions.xml.

Each run starts a fresh Kestrix.exe under Wine (in a prefix and on an Xvfb of its own)
and times, inside Wine, from process creation until its main window exists
(`kxmsg timestart`), reading the program's CPU time from /proc at that moment; the
program is then ended through WM_ENDSESSION. Runs alternate between the two sizes.

    bench/startup.py [--runs N] [--exe PATH] [--sizes 100,100000] [--dir]

--dir times a `-dir` scan of an empty folder instead: from the start until its scan
window has come and gone (polled, so to about 0.2 s).

Run on demand; not part of the test suite.
"""
import argparse
import os
import random
import shutil
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BIN = ROOT / "build" / "win64" / "bin"
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"
# The main window's title, from the version the program is built with.
TITLE = "Kestrix v" + re.search(r"project\(Kestrix VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


def winpath(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def write_definitions(path, count, seed=7):
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<definitions>\r\n')
        for _ in range(count):
            f.write('  <%040X md5="%032X" risk="Bench.Virus" custom="false"/>\r\n'
                    % (rng.getrandbits(160), rng.getrandbits(128)))
        f.write("</definitions>\r\n")


class Wine:
    def __init__(self, base):
        self.base = base
        self.xvfb = None
        display = self._start_xvfb()
        self.env = dict(os.environ, WINEPREFIX=str(base / "prefix"), DISPLAY=display,
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["bash", "-c", 'source "$1/scripts/wine-env.sh" && kx_new_prefix "$2"',
                        "_", str(ROOT), self.env["WINEPREFIX"]], check=True, env=self.env)
        # A wineserver that stays up: every start then costs the same.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write_fd,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = os.read(read_fd, 64).decode().strip()
        os.close(read_fd)
        return ":" + number

    def run(self, *args, env=None, timeout=180):
        with tempfile.TemporaryFile() as out:
            proc = subprocess.run([WINE64, *map(str, args)], env=env or self.env, stdout=out,
                                  stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            return proc.returncode, out.read().decode("utf-8", "replace")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()


def cpu_ms_of(exe):
    """CPU time so far of the Wine process running exe (Wine's own process times of
    another process are not reliable), from /proc."""
    wanted = winpath(exe).lower()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cmdline = open("/proc/%s/cmdline" % pid, "rb").read().decode("utf-8", "replace").lower()
            if wanted in cmdline.replace("\0", " ") and "kxmsg" not in cmdline:
                fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
                return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
        except OSError:
            continue
    return float("nan")


def time_start(wine, exe, tail=""):
    env = dict(wine.env, KX_COMMAND_TAIL=tail)
    code, out = wine.run(BIN / "kxmsg.exe", "timestart", winpath(exe), TITLE, env=env)
    if code != 0:
        raise RuntimeError("no main window: " + out)
    ms = float(out.split()[0])
    cpu = cpu_ms_of(exe)
    wine.run(BIN / "kxmsg.exe", "endsession", TITLE)
    deadline = time.time() + 60
    while wine.run(BIN / "kxmsg.exe", "find", TITLE)[0] == 0:
        if time.time() > deadline:
            raise RuntimeError("Kestrix did not end")
        time.sleep(0.1)
    return ms, cpu


def visible_scan_windows(wine):
    out = wine.run(BIN / "kxmsg.exe", "list")[1]
    return sum(1 for line in out.splitlines() if line.split(" ", 6)[1:2] == ["1"] and line.endswith(TITLE))


def time_dir_scan(wine, exe, folder):
    env = dict(wine.env, KX_COMMAND_TAIL='-dir "%s"' % winpath(folder))
    start = time.time()
    proc = subprocess.Popen([WINE64, str(BIN / "kxmsg.exe"), "launch", winpath(exe)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = False
    while time.time() - start < 120:
        shown = visible_scan_windows(wine) > 0
        if shown:
            seen = True
        elif seen:
            break
    elapsed = (time.time() - start) * 1000.0
    cpu = cpu_ms_of(exe)
    wine.run(BIN / "kxmsg.exe", "endsession", TITLE)
    proc.wait(timeout=60)
    return elapsed, cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--exe", default=str(BIN / "Kestrix.exe"))
    parser.add_argument("--sizes", default="100,100000")
    parser.add_argument("--dir", action="store_true")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    base = Path(tempfile.mkdtemp(prefix="kx-startup-", dir=ROOT / "build"))
    wine = Wine(base)
    try:
        installs = {}
        for size in sizes:
            folder = base / ("install-%d" % size)
            folder.mkdir()
            shutil.copy(args.exe, folder / "Kestrix.exe")
            write_definitions(folder / "definitions.xml", size)
            installs[size] = folder
        figures = {size: [] for size in sizes}
        empty = base / "empty"
        empty.mkdir()
        measure = (lambda exe: time_dir_scan(wine, exe, empty)) if args.dir else (lambda exe: time_start(wine, exe))
        time_start(wine, installs[sizes[0]] / "Kestrix.exe")   # warms the file cache and Wine
        for run in range(args.runs):
            for size in sizes:
                wine.run("reg", "add", r"HKLM\Software\Kestrix", "/v", "path", "/t", "REG_SZ",
                         "/d", winpath(installs[size]), "/f")
                figures[size].append(measure(installs[size] / "Kestrix.exe"))
        for size in sizes:
            ms = [f[0] for f in figures[size]]
            cpu = [f[1] for f in figures[size]]
            what = "-dir scan done after" if args.dir else "window after"
            print(("%7d definitions: " + what + " %s ms (median %.0f), CPU %s ms (median %.0f)")
                  % (size, " ".join("%.0f" % m for m in ms), statistics.median(ms),
                     " ".join("%.0f" % c for c in cpu), statistics.median(cpu)))
        if len(sizes) == 2:
            a, b = (statistics.median([f[0] for f in figures[s]]) for s in sizes)
            print("difference %d - %d definitions: %.0f ms (target: at most 500 ms)" % (sizes[1], sizes[0], b - a))
    finally:
        wine.close()
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
