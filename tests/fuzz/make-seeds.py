#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus into the folder named on the command line: the
about tune, the reference-comparison modules, and small modules that use every
effect, envelope and loop kind."""
import importlib.util
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    tune = load(ROOT / "resource" / "make-about-tune.py", "about_tune")
    tune.tune().write(out / "about-tune.xm")
    modules = load(ROOT / "tests" / "music" / "make_modules.py", "make_modules")
    for name, module in modules.all_modules().items():
        module.write(out / f"{name}.xm")
    # Every effect number with a few parameters, on a short pattern.
    for effect in range(36):
        m = tune.Module(2, f"fx{effect}", speed=3)
        m.instrument(tune.Instrument(tune.Sample([((i * 37) % 200 - 100) * 200 for i in range(256)],
                                                 loop=(32, 200), ping_pong=effect % 2 == 1),
                                     volume_envelope=[(0, 64), (8, 20), (20, 40)], sustain=1, loop=(0, 2)))
        p = m.pattern(8)
        for row, parameter in enumerate((0x00, 0x11, 0x8F, 0xF1, 0x3A, 0x63, 0xE5, 0xFF)):
            p.put(row, 0, tune.note("C-4") + row, 1, 0x10 + 8 * row, effect, parameter)
            p.put(row, 1, tune.note("G-3"), 1, 0x60 + row, 0x0E, (row << 4) | 3)
        m.orders = [0]
        m.write(out / f"effect-{effect:02d}.xm")


if __name__ == "__main__":
    main()
