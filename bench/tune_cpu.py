#!/usr/bin/env python3
"""CPU use while the about tune plays, under Wine with a null audio sink: ALSA's
default device is a null sink that also writes what it plays to a file, so the
amount of audio rendered is known. kxtune plays the tune for SECONDS and reports
the CPU time of the whole process and of the playback thread.

    bench/tune_cpu.py [--seconds 30]

ALSA's null sink runs its clock faster than real time (about 4x here), so the
player renders more audio per second than a real device asks for; the report gives
the thread's CPU per second of audio too, which is what a real device costs.

Run on demand; not part of the test suite."""
import argparse
import os
import re
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BIN = ROOT / "build" / "win64" / "bin"
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=30)
    seconds = parser.parse_args().seconds
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        capture, conf = tmp / "played.raw", tmp / "asound.conf"
        conf.write_text('pcm.!default {\n  type file\n  slave.pcm "sink"\n'
                        f'  file "{capture}"\n  format "raw"\n}}\npcm.sink {{\n  type null\n}}\n')
        script = (f'source "{ROOT}/scripts/wine-env.sh" && kx_ensure_display && kx_new_prefix "{tmp}/prefix" && '
                  f'WINEPREFIX="{tmp}/prefix" ALSA_CONFIG_PATH="{conf}" "$KX_WINE64" "{BIN}/kxtune.exe" '
                  f'"Z:{str(BIN / "resource.dll").replace("/", chr(92))}" play {seconds} > "{tmp}/out.txt"; '
                  f'WINEPREFIX="{tmp}/prefix" wineserver -k; kx_stop_display')
        subprocess.run(["bash", "-c", script], check=True, stderr=subprocess.DEVNULL)
        text = (tmp / "out.txt").read_text()
        m = re.search(r"started (\d) cpu (\d+) thread (\d+) stop (\d+)", text)
        if not m or m.group(1) != "1":
            raise SystemExit("the tune did not play: " + text)
        cpu, thread, stop = int(m.group(2)), int(m.group(3)), int(m.group(4))
        audio = capture.stat().st_size / (44100 * 4)
        print(f"played {seconds} s; the sink took {audio:.1f} s of audio")
        print(f"process CPU: {cpu} ms = {100 * cpu / (seconds * 1000):.2f} % of one core")
        print(f"playback thread: {thread} ms = {100 * thread / (seconds * 1000):.2f} % of one core, "
              f"{100 * thread / max(audio, 1) / 1000:.2f} % per second of audio rendered")
        print(f"stop took {stop} ms")


if __name__ == "__main__":
    main()
