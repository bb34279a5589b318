#!/usr/bin/env python3
"""Writes the about tune, an XM module, to the file named on the command line:
    make-about-tune.py OUT.xm
A short tune of our own: one synthesised, looping plucked sample and a four-channel
pattern of a few chords and a melody."""
import math
import struct
import sys

CHANNELS = 4
ROWS = 64


def sample_data():
    """An 8-bit plucked tone (fundamental and two overtones), delta-coded as XM stores it.
    Its last 256 bytes, a whole number of periods, form the forward loop."""
    period = 32                      # samples per cycle: C-5 plays at 8363 Hz / 32 * 32
    length = 32 * period
    values = []
    for i in range(length):
        phase = 2 * math.pi * i / period
        decay = max(0.35, 1.0 - i / length)
        v = decay * (0.62 * math.sin(phase) + 0.25 * math.sin(2 * phase) + 0.1 * math.sin(3 * phase))
        values.append(max(-127, min(127, int(round(v * 120)))))
    # The loop must join: its last part repeats whole periods of a steady level.
    loop_length = 8 * period
    deltas, previous = bytearray(), 0
    for v in values:
        deltas.append((v - previous) & 0xFF)
        previous = v
    return bytes(deltas), length - loop_length, loop_length


def note(name):
    """"C-5" style names to XM note numbers (1 = C-0)."""
    names = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
    return 1 + names.index(name[:2]) + 12 * int(name[2])


def pattern():
    cells = [[(0, 0, 0, 0, 0)] * CHANNELS for _ in range(ROWS)]
    chords = [("C-4", "E-4", "G-4"), ("A-3", "C-4", "E-4"), ("F-3", "A-3", "C-4"), ("G-3", "B-3", "D-4")]
    for bar, chord in enumerate(chords):
        for ch, name in enumerate(chord):
            # volume column 0x10 + v sets the volume v (0..64)
            cells[bar * 16][ch] = (note(name), 1, 0x10 + 36, 0, 0)
    melody = ["E-5", None, "G-5", None, "C-6", None, "B-5", "G-5",
              "A-5", None, "E-5", None, "C-5", None, "E-5", None,
              "F-5", None, "A-5", None, "C-6", None, "A-5", "F-5",
              "G-5", None, "B-5", None, "D-6", None, "B-5", None]
    for i, name in enumerate(melody):
        if name:
            cells[i * 2][3] = (note(name), 1, 0x10 + 48, 0, 0)
    cells[ROWS - 1][3] = (97, 0, 0, 0, 0)      # key-off at the end
    packed = bytearray()
    for row in cells:
        for n, ins, vol, fx, param in row:
            if (n, ins, vol, fx, param) == (0, 0, 0, 0, 0):
                packed.append(0x80)
                continue
            mask, body = 0x80, bytearray()
            for bit, value in enumerate((n, ins, vol, fx, param)):
                if value:
                    mask |= 1 << bit
                    body.append(value)
            packed += bytes([mask]) + body
    return struct.pack("<IBHH", 9, 0, ROWS, len(packed)) + packed


def instrument():
    data, loop_start, loop_length = sample_data()
    header = struct.pack("<I", 263) + b"Pluck".ljust(22, b"\0") + struct.pack("<BH", 0, 1)
    header += struct.pack("<I", 40) + bytes(96)                       # every note plays sample 0
    envelope = [(0, 64), (4, 52), (24, 30), (64, 12), (128, 0)]
    points = b"".join(struct.pack("<HH", x, y) for x, y in envelope).ljust(48, b"\0")
    header += points + bytes(48)
    header += struct.pack("<BBBBBBBBBBBBBBH", len(envelope), 0, 0, 0, 0, 0, 0, 0,
                          1, 0, 0, 0, 0, 0, 256)                       # volume envelope on; fadeout
    header += bytes(22)
    assert len(header) == 263
    sample = struct.pack("<IIIBbBBbB", len(data), loop_start, loop_length, 64, 0, 1, 128, 0, 0)
    sample += b"Pluck".ljust(22, b"\0")
    assert len(sample) == 40
    return header + sample + data


def module():
    head = b"Extended Module: " + b"Kestrix About".ljust(20, b"\0") + b"\x1a"
    head += b"Kestrix tune script".ljust(20, b"\0") + struct.pack("<H", 0x0104)
    orders = [0, 0]
    head += struct.pack("<IHHHHHHHH", 276, len(orders), 0, CHANNELS, 1, 1, 1, 6, 125)
    head += bytes(orders).ljust(256, b"\0")
    assert len(head) == 60 + 276
    return head + pattern() + instrument()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-about-tune.py OUT.xm")
    with open(sys.argv[1], "wb") as out:
        out.write(module())
