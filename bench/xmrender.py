#!/usr/bin/env python3
"""Render speed of the native xmrender on a busy 32-channel module of our own, as a
ratio to openmpt123 rendering the same module to a raw file in the same run. Both
run pinned to one core; each is timed several times, alternating, and the best run
of each counts.

    bench/xmrender.py [--seconds 120] [--runs 5]

Run on demand; not part of the test suite."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "music"))
import make_modules  # noqa: E402


def cpu_time(args):
    """CPU seconds (user + system) of one run of args."""
    before = os.times()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    native = subprocess.run([str(ROOT / "scripts" / "build-native.sh")], check=True,
                            capture_output=True, text=True).stdout.strip()
    xmrender = Path(native) / "bin" / "xmrender"
    with tempfile.TemporaryDirectory() as tmp:
        module = Path(tmp) / "busy32.xm"
        song = make_modules.many_channels(32, rows=64)
        # Enough orders for the whole render, so openmpt123 renders as long as we do.
        row_seconds = 3 * 2.5 / 140
        song.orders = [0] * min(255, int(options.seconds / (64 * row_seconds)) + 1)
        song.write(module)
        length = min(options.seconds, len(song.orders) * 64 * row_seconds)
        ours_cmd = ["taskset", "-c", "0", str(xmrender), str(module), str(Path(tmp) / "ours.raw"), f"{length:.2f}"]
        ref_cmd = ["taskset", "-c", "0", "openmpt123", "--quiet", "--render", "--output-type", "raw",
                   "--no-float", "--samplerate", "44100", "--filter", "2", "--dither", "0", "--force",
                   "--end-time", f"{length:.2f}", str(module)]
        ours, ref = [], []
        for _ in range(options.runs):
            ours.append(cpu_time(ours_cmd))
            ref.append(cpu_time(ref_cmd))
        ours_rt, ref_rt = length / min(ours), length / min(ref)
        print(f"module: 32 channels, every channel sounding, {length:.1f} s of song")
        print(f"xmrender:   {min(ours):.3f} s CPU, {ours_rt:,.0f} x real time")
        print(f"openmpt123: {min(ref):.3f} s CPU, {ref_rt:,.0f} x real time (linear interpolation)")
        print(f"ratio: xmrender is {ours_rt / ref_rt:.2f} x openmpt123's speed")


if __name__ == "__main__":
    main()
