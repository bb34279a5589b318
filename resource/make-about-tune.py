#!/usr/bin/env python3
"""Writes the about tune, an XM module, to the file named on the command line:
    make-about-tune.py OUT.xm

"Kestrel Glide": a 30-second loop in A minor (Am, F, C, G) for ten channels: kick,
snare and hi-hat, a bass line, a three-voice pad, a lead with an echo a dotted
eighth behind it, and a chord arpeggio in the last part. Every sample is
synthesised here; nothing is taken from elsewhere. The module is deterministic.

The XM writer below (Module, Instrument, Sample, Cell) is also used by the
player's test modules."""
import math
import random
import struct
import sys

# Samples are tuned so that C-4 plays 128-sample cycles at 33,488 Hz (middle C).
TONE_CYCLE = 128
RELATIVE_NOTE = 24
FINETUNE = 3
NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
KEY_OFF = 97


def note(name):
    """"C-4" style names to XM note numbers (1 = C-0)."""
    return 1 + NOTE_NAMES.index(name[:2]) + 12 * int(name[2])


class Cell:
    __slots__ = ("note", "instrument", "volume", "effect", "parameter")

    def __init__(self, note=0, instrument=0, volume=0, effect=0, parameter=0):
        self.note, self.instrument, self.volume = note, instrument, volume
        self.effect, self.parameter = effect, parameter

    def fields(self):
        return (self.note, self.instrument, self.volume, self.effect, self.parameter)


class Pattern:
    def __init__(self, channels, rows=64):
        self.rows = rows
        self.cells = [[Cell() for _ in range(channels)] for _ in range(rows)]

    def put(self, row, channel, note=0, instrument=0, volume=0, effect=0, parameter=0):
        self.cells[row][channel] = Cell(note, instrument, volume, effect, parameter)
        return self.cells[row][channel]

    def packed(self):
        data = bytearray()
        for row in self.cells:
            for cell in row:
                values = cell.fields()
                mask, body = 0x80, bytearray()
                for bit, value in enumerate(values):
                    if value:
                        mask |= 1 << bit
                        body.append(value)
                data.append(mask)
                data += body
        return struct.pack("<IBHH", 9, 0, self.rows, len(data)) + bytes(data)


class Sample:
    def __init__(self, values, loop=None, ping_pong=False, volume=64, panning=128,
                 relative_note=RELATIVE_NOTE, finetune=FINETUNE, name="sample"):
        self.values = [max(-32768, min(32767, int(round(v)))) for v in values]
        self.loop = loop                  # (start, length) in samples, or None
        self.ping_pong = ping_pong
        self.volume, self.panning = volume, panning
        self.relative_note, self.finetune, self.name = relative_note, finetune, name

    def header(self):
        start, length = self.loop if self.loop else (0, 0)
        kind = 0x10 | ((2 if self.ping_pong else 1) if self.loop else 0)
        out = struct.pack("<IIIBbBBbB", 2 * len(self.values), 2 * start, 2 * length,
                          self.volume, self.finetune, kind, self.panning, self.relative_note, 0)
        return out + self.name.encode()[:22].ljust(22, b"\0")

    def data(self):
        out, previous = bytearray(), 0
        for v in self.values:
            out += struct.pack("<H", (v - previous) & 0xFFFF)
            previous = v
        return bytes(out)


class Instrument:
    def __init__(self, sample, name="instrument", volume_envelope=None, sustain=None,
                 loop=None, fadeout=0, vibrato=(0, 0, 0, 0), panning_envelope=None,
                 panning_sustain=None, panning_loop=None):
        self.samples = [sample] if sample else []
        self.name = name
        self.volume_envelope = volume_envelope or []
        self.sustain, self.loop = sustain, loop
        self.panning_envelope = panning_envelope or []
        self.panning_sustain, self.panning_loop = panning_sustain, panning_loop
        self.fadeout = fadeout
        self.vibrato = vibrato            # type, sweep, depth, rate

    @staticmethod
    def _points(points):
        return b"".join(struct.pack("<HH", x, y) for x, y in points[:12]).ljust(48, b"\0")

    @staticmethod
    def _type(points, sustain, loop):
        if not points:
            return 0
        return 1 | (2 if sustain is not None else 0) | (4 if loop is not None else 0)

    def encode(self):
        count = len(self.samples)
        head = struct.pack("<I", 263 if count else 29) + self.name.encode()[:22].ljust(22, b"\0")
        head += struct.pack("<BH", 0, count)
        if not count:
            return head
        loop = self.loop or (0, 0)
        panning_loop = self.panning_loop or (0, 0)
        head += struct.pack("<I", 40) + bytes(96)
        head += self._points(self.volume_envelope) + self._points(self.panning_envelope)
        head += struct.pack("<BBBBBBBBBBBBBBH", len(self.volume_envelope), len(self.panning_envelope),
                            self.sustain or 0, loop[0], loop[1],
                            self.panning_sustain or 0, panning_loop[0], panning_loop[1],
                            self._type(self.volume_envelope, self.sustain, self.loop),
                            self._type(self.panning_envelope, self.panning_sustain, self.panning_loop),
                            *self.vibrato, self.fadeout)
        head += bytes(22)
        assert len(head) == 263
        return head + b"".join(s.header() for s in self.samples) + b"".join(s.data() for s in self.samples)


class Module:
    def __init__(self, channels, name="Kestrix", speed=6, bpm=125, linear=True):
        self.channels, self.name = channels, name
        self.speed, self.bpm, self.linear = speed, bpm, linear
        self.patterns, self.instruments, self.orders = [], [], []
        self.restart = 0

    def pattern(self, rows=64):
        self.patterns.append(Pattern(self.channels, rows))
        return self.patterns[-1]

    def instrument(self, instrument):
        self.instruments.append(instrument)
        return len(self.instruments)      # its number in pattern cells

    def encode(self):
        head = b"Extended Module: " + self.name.encode()[:20].ljust(20, b"\0") + b"\x1a"
        head += b"Kestrix tune script".ljust(20, b"\0") + struct.pack("<H", 0x0104)
        head += struct.pack("<IHHHHHHHH", 276, len(self.orders), self.restart, self.channels,
                            len(self.patterns), len(self.instruments), 1 if self.linear else 0,
                            self.speed, self.bpm)
        head += bytes(self.orders).ljust(256, b"\0")
        return head + b"".join(p.packed() for p in self.patterns) + \
            b"".join(i.encode() for i in self.instruments)

    def write(self, path):
        with open(path, "wb") as out:
            out.write(self.encode())


# --- Synthesis ---------------------------------------------------------------------

RATE = TONE_CYCLE * 261.6256     # the rate at which C-4 plays a sample


def cycle(harmonics, cycles=1, amplitude=20000.0):
    """Whole cycles of a tone with the given (harmonic, level) pairs: a seamless loop."""
    n = TONE_CYCLE * cycles
    values = [sum(level * math.sin(2 * math.pi * h * i / TONE_CYCLE) for h, level in harmonics)
              for i in range(n)]
    peak = max(abs(v) for v in values) or 1
    return [amplitude * v / peak for v in values]


def pad_sample():
    # Soft saw-like spectrum, two slightly detuned partial sets beating slowly
    # within a 16-cycle loop (detune by whole cycles over the loop keeps it seamless).
    cycles = 16
    n = TONE_CYCLE * cycles
    values = []
    for i in range(n):
        t = i / TONE_CYCLE
        v = 0.0
        for h in range(1, 7):
            v += math.sin(2 * math.pi * h * t) / (h * 1.3)
            v += 0.6 * math.sin(2 * math.pi * h * t * (cycles + 1) / cycles) / (h * 1.6)
        values.append(v)
    peak = max(abs(v) for v in values)
    return Sample([18000 * v / peak for v in values], loop=(0, n), name="pad")


def bass_sample():
    values = cycle([(1, 1.0), (2, 0.45), (3, 0.3), (4, 0.12), (5, 0.08)], cycles=4, amplitude=24000)
    return Sample(values, loop=(0, len(values)), name="bass")


def lead_sample():
    # A mellow pulse: odd harmonics falling off, a little of the second.
    values = cycle([(1, 1.0), (2, 0.15), (3, 0.33), (5, 0.16), (7, 0.07)], cycles=4, amplitude=22000)
    return Sample(values, loop=(0, len(values)), name="lead")


def kick_sample():
    n = int(RATE * 0.32)
    values, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 48 + 110 * math.exp(-t * 28)
        phase += 2 * math.pi * freq / RATE
        values.append(30000 * math.sin(phase) * math.exp(-t * 9))
    return Sample(values, name="kick")


def snare_sample():
    rng = random.Random(7)
    n = int(RATE * 0.22)
    values, low = [], 0.0
    for i in range(n):
        t = i / RATE
        noise = rng.uniform(-1, 1)
        low += 0.35 * (noise - low)                      # take the harshest top off
        tone = math.sin(2 * math.pi * 185 * t) * math.exp(-t * 30)
        values.append(26000 * (0.75 * low * math.exp(-t * 16) + 0.5 * tone))
    return Sample(values, name="snare")


def hat_sample():
    rng = random.Random(11)
    n = int(RATE * 0.09)
    values, previous = [], 0.0
    for i in range(n):
        t = i / RATE
        noise = rng.uniform(-1, 1)
        high = noise - previous                         # a simple high-pass
        previous = noise
        values.append(14000 * high * math.exp(-t * 45))
    return Sample(values, name="hat")


# --- The tune ----------------------------------------------------------------------

KICK, SNARE, HAT, BASS, PAD1, PAD2, PAD3, LEAD, ECHO, ARP = range(10)
CHORDS = [("A-3", "C-4", "E-4"), ("F-3", "A-3", "C-4"), ("C-3", "E-3", "G-3"), ("G-3", "B-3", "D-4")]
BASS_ROOTS = ["A-1", "F-1", "C-2", "G-1"]
ARPEGGIOS = [0x37, 0x47, 0x47, 0x47]            # minor, then major chords
ARP_ROOTS = ["A-4", "F-4", "C-5", "G-4"]

MELODY_A = [
    [(0, "E-5", 0x4, 0x34), (6, "D-5"), (8, "C-5"), (10, "D-5"), (12, "E-5", 0x4, 0x44)],
    [(0, "F-5"), (4, "E-5"), (6, "C-5"), (8, "A-4", 0x4, 0x34)],
    [(0, "G-4"), (4, "C-5"), (8, "E-5"), (12, "G-5", 0x4, 0x34)],
    [(0, "F-5"), (4, "E-5"), (8, "D-5", 0x3, 0x20), (12, "B-4", 0x4, 0x44)],
]
MELODY_B = [
    [(0, "A-5", 0x4, 0x34), (4, "G-5"), (6, "E-5"), (8, "C-5"), (12, "E-5")],
    [(0, "F-5"), (4, "A-5"), (8, "G-5"), (10, "F-5"), (12, "E-5", 0x4, 0x34)],
    [(0, "E-5"), (2, "G-5"), (4, "C-6", 0x4, 0x44), (12, "B-5")],
    [(0, "D-6", 0x4, 0x34), (4, "B-5"), (8, "G-5", 0x3, 0x18), (12, "E-5", 0x4, 0x44)],
]


def drums(p, fill=False):
    for bar in range(4):
        base = bar * 16
        for row in (0, 8):
            p.put(base + row, KICK, note("C-4"), 1, 0x10 + 60)
        if bar == 3 and fill:
            p.put(base + 10, KICK, note("C-4"), 1, 0x10 + 48)
            p.put(base + 14, SNARE, note("C-4"), 2, 0x10 + 30)
            p.put(base + 15, SNARE, note("C-4"), 2, 0x10 + 38)
        for row in (4, 12):
            p.put(base + row, SNARE, note("C-4"), 2, 0x10 + 46)
        for row in range(0, 16, 2):
            p.put(base + row, HAT, note("C-4"), 3, 0x10 + (26 if row % 4 == 0 else 16), 0x8, 0xA0)


def bass(p):
    for bar, root in enumerate(BASS_ROOTS):
        base = bar * 16
        octave = root[:2] + str(int(root[2]) + 1)
        for row, name, vol in ((0, root, 50), (3, root, 34), (6, octave, 40), (8, root, 46),
                               (11, root, 32), (14, octave, 38)):
            p.put(base + row, BASS, note(name), 4, 0x10 + vol)


def pads(p, volume):
    for bar, chord in enumerate(CHORDS):
        for channel, name in zip((PAD1, PAD2, PAD3), chord):
            pan = {PAD1: 0x50, PAD2: 0x80, PAD3: 0xB0}[channel]
            p.put(bar * 16, channel, note(name), 5, 0x10 + volume, 0x8, pan)


def lead(p, melody):
    for bar, phrase in enumerate(melody):
        for entry in phrase:
            row, name = entry[0], entry[1]
            effect, parameter = (entry[2], entry[3]) if len(entry) > 2 else (0, 0)
            p.put(bar * 16 + row, LEAD, note(name), 6, 0x10 + 44, effect, parameter)
            echo_row = bar * 16 + row + 3
            if echo_row < 64:
                p.put(echo_row, ECHO, note(name), 6, 0x10 + 16, 0x8, 0xD0)
    p.put(63, LEAD, KEY_OFF)


def arpeggio(p):
    for bar in range(4):
        for row in range(16):
            cell = p.put(bar * 16 + row, ARP, 0, 0, 0, 0x0, ARPEGGIOS[bar])
            if row % 4 == 0:
                cell.note, cell.instrument, cell.volume = note(ARP_ROOTS[bar]), 7, 0x10 + 20


def tune():
    m = Module(10, "Kestrel Glide", speed=6, bpm=125)
    m.instrument(Instrument(kick_sample(), "kick"))
    m.instrument(Instrument(snare_sample(), "snare"))
    m.instrument(Instrument(hat_sample(), "hat"))
    m.instrument(Instrument(bass_sample(), "bass",
                            volume_envelope=[(0, 64), (6, 44), (30, 30), (60, 0)], fadeout=2048))
    m.instrument(Instrument(pad_sample(), "pad",
                            volume_envelope=[(0, 0), (24, 56), (48, 46), (90, 40), (160, 0)],
                            sustain=3, fadeout=512, vibrato=(0, 40, 4, 6)))
    m.instrument(Instrument(lead_sample(), "lead",
                            volume_envelope=[(0, 0), (2, 64), (10, 48), (40, 38), (90, 0)],
                            fadeout=1024, vibrato=(0, 24, 3, 12)))
    m.instrument(Instrument(lead_sample(), "arp",
                            volume_envelope=[(0, 64), (4, 40), (12, 28), (24, 20)], sustain=3))

    intro = m.pattern()
    drums(intro)
    bass(intro)
    pads(intro, 28)
    verse = m.pattern()
    drums(verse)
    bass(verse)
    pads(verse, 22)
    lead(verse, MELODY_A)
    chorus = m.pattern()
    drums(chorus, fill=True)
    bass(chorus)
    pads(chorus, 22)
    lead(chorus, MELODY_B)
    arpeggio(chorus)
    m.orders = [0, 1, 2, 1, 2]
    m.restart = 1
    return m


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-about-tune.py OUT.xm")
    tune().write(sys.argv[1])
