#!/usr/bin/env python3
"""Compares the player (xmrender, native) with an established XM player (openmpt123)
on one small module of our own per effect family: loudness envelope per output
channel (timing, volume and panning), short-time spectra and the pitch of each
stretch (tolerant, not bit-exact).

    compare_reference.py XMRENDER [NAME...]      exit code 0 when every module agrees

Where the player's defined behaviour differs from openmpt123, the module avoids
that behaviour, the reference gets a module that sounds the same in its player
(make_modules.reference_modules), or the tolerance says why (KNOWN below)."""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from audio import RATE, read_raw  # noqa: E402
import make_modules  # noqa: E402

# Thresholds: envelope error (relative, after the best common gain), mean spectral
# similarity, and the share of loud stretches whose pitch agrees within 3 %.
DEFAULT = {"envelope": 0.12, "spectrum": 0.9, "pitch": 0.9}
# Where the player departs from openmpt123 because its own rules say so:
# - Mirrored panning: the player sends panning 255 wholly to the first (left) output
#   channel and panning 0 to the second, by its left target = volume x panning / 255;
#   openmpt123 sends panning 0 left. compare() swaps our channels.
# - Arpeggio: the player picks the note by the tick's remainder after division by 3,
#   counting up from the row's first tick (1: the high nibble's interval, 2: the low
#   nibble's); openmpt123 counts down from the speed. The reference plays a module with
#   the nibbles swapped (make_modules.arpeggio).
# - Volume-column slides (0x60 to 0x7F) slide by their low nibble on the row's first
#   tick as well as on every later one, so each row slides one step further (the
#   volume-slides module stays within the default tolerance).
# - Tremolo: the player leaves the oscillator alone on the row's first tick (it only
#   takes speed and depth), steps it after each later tick's offset, and when a row
#   without tremolo follows one with it, adds the last offset to the volume for good.
# - Panning-envelope depth: the envelope moves the panning by (envelope - 32) times a
#   whole factor, (128 - distance of the panning from the centre) / 32 with the division
#   truncated, so 4 at the centre and less, in whole steps, towards the sides. The
#   modules keep their panning envelopes on centred samples, where the two players agree.
# Every module also plays with the player's volume ramp: each change of a voice's level
# is made over 128 frames, where openmpt123 takes longer (see make_modules.envelopes).
KNOWN = {
    # The tremolo's phase and its lasting offset (see above): the loudness wobbles out
    # of phase; pitch and spectra agree.
    "vibrato-tremolo": {"envelope": 0.35},
}


def render_ours(xmrender, module, seconds, out):
    subprocess.run([xmrender, module, out, f"{seconds:.3f}"], check=True)
    return read_raw(out)


def render_reference(module):
    subprocess.run(["openmpt123", "--quiet", "--render", "--output-type", "raw", "--no-float",
                    "--samplerate", str(RATE), "--filter", "2", "--dither", "0", "--force", module],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return read_raw(module + ".raw")


def envelopes(frames, window=441):
    n = len(frames) // window
    return np.sqrt((frames[: n * window].reshape(n, window, 2) ** 2).mean(axis=1))


def envelope_error(a, b):
    ea, eb = envelopes(a), envelopes(b)
    gain = (ea * eb).sum() / max((eb * eb).sum(), 1e-9)
    return float(np.linalg.norm(ea - gain * eb) / max(np.linalg.norm(ea), 1e-9)), float(gain)


def spectra(frames, size=4096, hop=2048):
    mono = frames.mean(axis=1)
    window = np.hanning(size)
    out = []
    for start in range(0, len(mono) - size, hop):
        out.append(np.abs(np.fft.rfft(mono[start:start + size] * window))[:1200])
    return np.array(out)


def spectrum_similarity(a, b):
    sa, sb = spectra(a), spectra(b)
    n = min(len(sa), len(sb))
    sims = []
    for x, y in zip(sa[:n], sb[:n]):
        if x.sum() < 1e3 and y.sum() < 1e3:
            continue                      # both silent
        sims.append(float((x * y).sum() / max(np.linalg.norm(x) * np.linalg.norm(y), 1e-9)))
    return float(np.mean(sims)) if sims else 1.0


def pitch_agreement(a, b, size=4096, hop=2048):
    mono_a, mono_b = a.mean(axis=1), b.mean(axis=1)
    agree = total = 0
    for start in range(0, min(len(mono_a), len(mono_b)) - size, hop):
        x, y = mono_a[start:start + size], mono_b[start:start + size]
        if np.sqrt((x ** 2).mean()) < 300 or np.sqrt((y ** 2).mean()) < 300:
            continue
        fx = np.argmax(np.abs(np.fft.rfft(x * np.hanning(size), 4 * size))[8:]) + 8
        fy = np.argmax(np.abs(np.fft.rfft(y * np.hanning(size), 4 * size))[8:]) + 8
        total += 1
        agree += abs(fx / fy - 1) < 0.03
    return agree / total if total else 1.0


def compare(xmrender, name, module, folder):
    path = str(folder / f"{name}.xm")
    module.write(path)
    reference_path = path
    if name in make_modules.reference_modules():
        reference_path = str(folder / f"{name}.reference.xm")
        make_modules.reference_modules()[name].write(reference_path)
    reference = render_reference(reference_path)
    ours = render_ours(xmrender, path, len(reference) / RATE, str(folder / f"{name}.ours.raw"))
    # The reference stops at the song's end where ours loops on; its last moments are
    # its own fade to silence.
    n = min(len(ours), len(reference)) - RATE // 10
    # The player sends panning 255 to the left output channel, openmpt123 to the right.
    ours, reference = ours[:n, ::-1], reference[:n]
    env, gain = envelope_error(ours, reference)
    result = {"envelope": env, "spectrum": spectrum_similarity(ours, reference),
              "pitch": pitch_agreement(ours, reference), "gain": gain, "seconds": n / RATE}
    limits = dict(DEFAULT, **KNOWN.get(name, {}))
    failed = [k for k in ("envelope",) if result[k] > limits[k]] + \
             [k for k in ("spectrum", "pitch") if result[k] < limits[k]]
    return result, failed


def main():
    xmrender = sys.argv[1]
    wanted = sys.argv[2:]
    modules = make_modules.all_modules()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        # A module the loader refuses: a non-zero exit and one line saying so.
        bogus = Path(tmp) / "not-a-module.xm"
        bogus.write_bytes(b"Extended Module? no" * 10)
        refused = subprocess.run([xmrender, str(bogus), str(Path(tmp) / "none.raw"), "1"],
                                 capture_output=True, text=True)
        if refused.returncode == 0 or len(refused.stderr.strip().splitlines()) != 1:
            print(f"FAIL xmrender accepted a refused module or said more than a line: {refused}")
            failures += 1
        for name, module in modules.items():
            if wanted and name not in wanted:
                continue
            result, failed = compare(xmrender, name, module, Path(tmp))
            failures += bool(failed)
            print(f"{'FAIL' if failed else 'ok  '} {name:18} {result['seconds']:5.1f} s  envelope error "
                  f"{result['envelope']:.3f}  spectrum {result['spectrum']:.3f}  pitch {result['pitch']:.2f}  "
                  f"gain {result['gain']:.2f}" + (f"  ({', '.join(failed)})" if failed else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
