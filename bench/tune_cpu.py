#!/usr/bin/env python3
"""CPU use while the about tune plays, under Wine with a null audio sink. kxtune plays
the tune for SECONDS and reports the CPU time of the whole process and of the
playback thread.

    bench/tune_cpu.py [--seconds 30] [--pulse]

By default ALSA's default device is a null sink that also writes what it plays to a
file, so the amount of audio rendered is known; its clock runs faster than real time
(about 4x here), so the player renders more audio per second than a real device asks
for, and the report gives the thread's CPU per second of audio too. --pulse plays
into a private PulseAudio daemon's null sink instead, which runs in real time.

Run on demand; not part of the test suite."""
import argparse
import os
import re
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
BIN = ROOT / "build" / "win64" / "bin"
WINE64 = "/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--pulse", action="store_true")
    options = parser.parse_args()
    seconds = options.seconds
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        capture, conf = tmp / "played.raw", tmp / "asound.conf"
        conf.write_text('pcm.!default {\n  type file\n  slave.pcm "sink"\n'
                        f'  file "{capture}"\n  format "raw"\n}}\npcm.sink {{\n  type null\n}}\n')
        sink = f'ALSA_CONFIG_PATH="{conf}"'
        daemon = None
        if options.pulse:
            (tmp / "pa.conf").write_text("load-module module-null-sink sink_name=kxnull\nset-default-sink kxnull\n"
                                         f"load-module module-native-protocol-unix socket={tmp}/pulse auth-anonymous=1\n")
            (tmp / "run").mkdir()
            daemon = subprocess.Popen(["pulseaudio", "-n", "-F", str(tmp / "pa.conf"), "--daemonize=no",
                                       "--exit-idle-time=-1", "--use-pid-file=no"],
                                      env=dict(os.environ, XDG_RUNTIME_DIR=str(tmp / "run")),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 10
            while not (tmp / "pulse").exists() and time.time() < deadline:
                time.sleep(0.1)
            sink = f'PULSE_SERVER="unix:{tmp}/pulse"'
        script = (f'source "{ROOT}/scripts/wine-env.sh" && kx_ensure_display && kx_new_prefix "{tmp}/prefix" && '
                  f'WINEPREFIX="{tmp}/prefix" {sink} "$KX_WINE64" "{BIN}/kxtune.exe" '
                  f'"Z:{str(BIN / "resource.dll").replace("/", chr(92))}" play {seconds} > "{tmp}/out.txt"; '
                  f'WINEPREFIX="{tmp}/prefix" wineserver -k; kx_stop_display')
        try:
            subprocess.run(["bash", "-c", script], check=True, stderr=subprocess.DEVNULL)
        finally:
            if daemon is not None:
                daemon.terminate()
                daemon.wait()
        text = (tmp / "out.txt").read_text()
        m = re.search(r"started (\d) cpu (\d+) thread (\d+) stop (\d+)", text)
        if not m or m.group(1) != "1":
            raise SystemExit("the tune did not play: " + text)
        cpu, thread, stop = int(m.group(2)), int(m.group(3)), int(m.group(4))
        audio = capture.stat().st_size / (44100 * 4) if capture.exists() else seconds
        print(f"played {seconds} s into {'a PulseAudio' if options.pulse else 'an ALSA'} null sink; "
              f"it took {audio:.1f} s of audio" + (" (real time)" if options.pulse else ""))
        print(f"process CPU: {cpu} ms = {100 * cpu / (seconds * 1000):.2f} % of one core")
        print(f"playback thread: {thread} ms = {100 * thread / (seconds * 1000):.2f} % of one core, "
              f"{100 * thread / max(audio, 1) / 1000:.2f} % per second of audio rendered")
        print(f"stop took {stop} ms")


if __name__ == "__main__":
    main()
