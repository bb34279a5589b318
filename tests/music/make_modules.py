"""Small modules of our own, one per effect family, for comparing the player with an
established one (openmpt123). Built with the about tune's XM writer."""
import importlib.util
import math
from pathlib import Path

_spec = importlib.util.spec_from_file_location(
    "about_tune", Path(__file__).resolve().parents[2] / "resource" / "make-about-tune.py")
xm = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(xm)
note = xm.note


def sine(cycles=8, period=32, amplitude=16000):
    """Whole cycles of a sine; at C-4 (8,363 Hz) a 32-sample cycle is 261 Hz."""
    return [amplitude * math.sin(2 * math.pi * i / period) for i in range(cycles * period)]


def looped(cycles=8, **kw):
    values = sine(cycles)
    return xm.Sample(values, loop=(0, len(values)), relative_note=0, finetune=0, **kw)


def module(channels=1, speed=6, bpm=125, rows=16, instruments=None, linear=True):
    m = xm.Module(channels, "compare", speed=speed, bpm=bpm, linear=linear)
    for ins in instruments or [xm.Instrument(looped())]:
        m.instrument(ins)
    m.pattern(rows)
    m.orders = [0]
    return m


def arpeggio(reference=False):
    """The player raises by x on ticks 1, 4, ... and by y on 2, 5, ... (tick mod 3);
    openmpt123, like FastTracker 2, counts the ticks down from the speed, so at speed 6
    it plays y first. Its version of the module swaps the nibbles to sound the same."""
    m = module()
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1)
    for row in range(12):
        parameter = 0x47 if row < 6 else 0x37
        if reference:
            parameter = ((parameter & 0xF) << 4) | (parameter >> 4)
        p.put(row, 0, p.cells[row][0].note, p.cells[row][0].instrument, 0, 0x0, parameter)
    return m


def portamentos():
    m = module(rows=24)
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1, 0, 0x1, 0x08)
    for row in range(1, 6):
        p.put(row, 0, effect=0x1, parameter=0x00)
    p.put(6, 0, note("C-4"), 1, 0, 0x2, 0x08)
    for row in range(7, 12):
        p.put(row, 0, effect=0x2)
    p.put(12, 0, note("C-4"), 1)
    p.put(14, 0, note("G-4"), 0, 0, 0x3, 0x10)
    for row in range(15, 22):
        p.put(row, 0, effect=0x3)
    return m


def amiga_portamentos():
    m = portamentos()
    m.linear = False
    return m


def vibrato_tremolo():
    m = module(rows=24)
    p = m.patterns[0]
    p.put(0, 0, note("A-4"), 1, 0, 0x4, 0x48)
    for row in range(1, 10):
        p.put(row, 0, effect=0x4, parameter=0x00)
    p.put(10, 0, note("A-4"), 1, 0, 0x7, 0x4F)
    for row in range(11, 22):
        p.put(row, 0, effect=0x7)
    return m


def volume_slides():
    m = module(rows=24)
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1, 0, 0xA, 0x04)
    for row in range(1, 8):
        p.put(row, 0, effect=0xA)
    p.put(8, 0, volume=0x10 + 10)
    for row in range(9, 14):
        p.put(row, 0, volume=0x72)
    p.put(14, 0, effect=0xE, parameter=0xB8)
    p.put(15, 0, effect=0xE, parameter=0xB0)
    p.put(16, 0, effect=0xE, parameter=0xA4)
    for row in range(17, 22):
        p.put(row, 0, volume=0x63)
    return m


def pattern_flow():
    m = module(rows=8, speed=3)
    for _ in range(2):
        m.pattern(8)
    p0, p1, p2 = m.patterns
    p0.put(0, 0, note("C-4"), 1, 0, 0xE, 0x60)
    p0.put(2, 0, note("E-4"), 1, 0, 0xE, 0x62)          # rows 0 to 2 three times
    p0.put(3, 0, note("G-4"), 1, 0, 0xD, 0x04)          # to row 4 of the next order
    p1.put(4, 0, note("C-5"), 1, 0, 0xE, 0xE2)          # held for two more rows
    p1.put(5, 0, note("D-4"), 1, 0, 0xB, 0x02)          # to order 2
    p2.put(0, 0, note("A-4"), 1, 0, 0xE, 0xD2)          # delayed by two ticks
    p2.put(2, 0, note("F-4"), 1)
    m.orders = [0, 1, 2]
    return m


def envelopes():
    """The panning envelope loops from left to right and back (points 1 to 3), so its wrap
    from the loop end to the loop start is no step. A loop that wraps from full right to
    full left in one tick measures only the length of the volume ramp: the player makes
    every change of a voice's levels in its 128-frame ramp, openmpt123 spreads that step
    over about one tick (20 ms), and the four 10 ms windows around each wrap then carried
    nine tenths of the envelope error (0.17 against 0.05 without the wrap)."""
    ins = xm.Instrument(looped(), volume_envelope=[(0, 0), (6, 64), (12, 32), (24, 48), (40, 8)],
                        sustain=2, fadeout=0,
                        panning_envelope=[(0, 32), (10, 0), (20, 64), (30, 0)], panning_loop=(1, 3))
    ins2 = xm.Instrument(looped(), volume_envelope=[(0, 64), (4, 16), (8, 64)], loop=(0, 2))
    m = module(rows=32, instruments=[ins, ins2])
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1)
    p.put(10, 0, xm.KEY_OFF)
    p.put(20, 0, note("E-4"), 2)
    return m


def fadeout_keyoff():
    ins = xm.Instrument(looped(), volume_envelope=[(0, 64), (2, 56)], sustain=1, fadeout=0x400)
    plain = xm.Instrument(looped())
    m = module(rows=24, instruments=[ins, plain])
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1)
    p.put(4, 0, xm.KEY_OFF)
    p.put(12, 0, note("C-4"), 2)
    p.put(16, 0, effect=0x14)                             # K00: no envelope, silent at once
    return m


def sample_loops():
    ramp = [(i % 64) * 400 - 12800 for i in range(256)]
    forward = xm.Sample(ramp, loop=(64, 128), relative_note=0, finetune=0)
    ping = xm.Sample(ramp, loop=(64, 128), ping_pong=True, relative_note=0, finetune=0)
    once = xm.Sample(sine(4), relative_note=0, finetune=0)
    m = module(rows=24, instruments=[xm.Instrument(forward), xm.Instrument(ping), xm.Instrument(once)])
    p = m.patterns[0]
    p.put(0, 0, note("C-3"), 1)
    p.put(8, 0, note("C-3"), 2)
    p.put(16, 0, note("C-4"), 3)
    return m


def panning():
    m = module(channels=2, rows=24)
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1, 0, 0x8, 0x00)
    p.put(0, 1, note("G-4"), 1, 0, 0x8, 0xFF)
    p.put(6, 0, volume=0xC8)
    p.put(6, 1, volume=0xC4)
    for row in range(8, 14):
        p.put(row, 0, effect=0x19, parameter=0x40)
        p.put(row, 1, effect=0x19, parameter=0x04)
    p.put(16, 0, effect=0xE, parameter=0x8C)
    return m


def global_volume():
    m = module(rows=24)
    p = m.patterns[0]
    p.put(0, 0, note("C-4"), 1, 0, 0x10, 0x20)
    p.put(6, 0, effect=0x11, parameter=0x04)
    for row in range(7, 12):
        p.put(row, 0, effect=0x11)
    p.put(12, 0, effect=0x10, parameter=0x40)
    p.put(14, 0, effect=0x11, parameter=0x20)
    return m


def speed_tempo():
    m = module(rows=24)
    p = m.patterns[0]
    for row in range(0, 24, 2):
        p.put(row, 0, note("C-4") + row % 12, 1)
    p.put(4, 0, p.cells[4][0].note, 1, 0, 0xF, 0x03)
    p.put(10, 0, p.cells[10][0].note, 1, 0, 0xF, 0x96)
    p.put(16, 0, p.cells[16][0].note, 1, 0, 0xF, 0x50)
    return m


def many_channels(channels=32, rows=64):
    """Every channel busy with looping notes and effects: the benchmark's module."""
    m = module(channels=channels, rows=rows, speed=3, bpm=140)
    p = m.patterns[0]
    scale = ["C-", "D-", "E-", "G-", "A-"]
    for ch in range(channels):
        for row in range(0, rows, 4):
            name = scale[(ch + row // 4) % 5] + str(3 + ch % 3)
            fx, param = [(0x4, 0x46), (0x0, 0x37), (0xA, 0x01), (0x8, (ch * 8) % 256)][ch % 4]
            p.put(row, ch, note(name), 1, 0x10 + 24, fx, param)
            p.put(row + 1, ch, effect=fx, parameter=param)
    return m


def reference_modules():
    """The reference player's versions where the two players differ by definition."""
    return {"arpeggio": arpeggio(reference=True)}


def all_modules():
    return {
        "arpeggio": arpeggio(), "portamentos": portamentos(), "amiga-portamentos": amiga_portamentos(),
        "vibrato-tremolo": vibrato_tremolo(), "volume-slides": volume_slides(),
        "pattern-flow": pattern_flow(), "envelopes": envelopes(), "fadeout-keyoff": fadeout_keyoff(),
        "sample-loops": sample_loops(), "panning": panning(), "global-volume": global_volume(),
        "speed-tempo": speed_tempo(),
    }
