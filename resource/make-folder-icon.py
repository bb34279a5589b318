#!/usr/bin/env python3
"""Draws the program's folder icon and writes it as an .ico file:
    make-folder-icon.py OUT.ico
Nine images in this order: 48, 32 and 16 pixels at 4 bits per pixel, the same at
8 bits, the same at 32 bits with alpha. Each is a DIB with its AND mask (the classic
icon layout the shell of Windows 2000 and XP reads); none is PNG-compressed."""
import struct
import sys

from PIL import Image, ImageDraw

SIZES = (48, 32, 16)
AMBER = (243, 196, 80)
AMBER_DARK = (196, 140, 28)
AMBER_LIGHT = (252, 226, 150)
OUTLINE = (110, 72, 10)
SHIELD = (40, 92, 160)
SHIELD_LIGHT = (230, 240, 250)


def draw(size):
    """The folder, drawn four times larger and scaled down for smooth edges."""
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    u = s / 48.0

    def box(x0, y0, x1, y1):
        return [round(x0 * u), round(y0 * u), round(x1 * u), round(y1 * u)]

    w = max(1, round(1.5 * u))
    # back of the folder with its tab
    d.rounded_rectangle(box(3, 9, 20, 17), radius=round(2 * u), fill=AMBER_DARK, outline=OUTLINE, width=w)
    d.rounded_rectangle(box(3, 13, 45, 41), radius=round(3 * u), fill=AMBER_DARK, outline=OUTLINE, width=w)
    # front flap
    d.polygon([tuple(box(1, 19, 0, 0)[:2]), tuple(box(47, 19, 0, 0)[:2]),
               tuple(box(44, 41, 0, 0)[:2]), tuple(box(4, 41, 0, 0)[:2])],
              fill=AMBER, outline=OUTLINE)
    d.line([tuple(box(4, 22, 0, 0)[:2]), tuple(box(44, 22, 0, 0)[:2])], fill=AMBER_LIGHT, width=w)
    # the scanner's shield on the flap
    d.polygon([tuple(box(24, 23, 0, 0)[:2]), tuple(box(32, 26, 0, 0)[:2]), tuple(box(31, 34, 0, 0)[:2]),
               tuple(box(24, 39, 0, 0)[:2]), tuple(box(17, 34, 0, 0)[:2]), tuple(box(16, 26, 0, 0)[:2])],
              fill=SHIELD, outline=OUTLINE)
    d.line([tuple(box(20, 31, 0, 0)[:2]), tuple(box(23, 34, 0, 0)[:2]), tuple(box(28, 27, 0, 0)[:2])],
           fill=SHIELD_LIGHT, width=max(1, round(2 * u)))
    return img.resize((size, size), Image.LANCZOS)


def and_mask(alpha, size):
    """1 bit per pixel, 1 = transparent; rows padded to 32 bits, bottom row first."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if alpha[y * size + x] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bitmap_header(size, bits, colours):
    # height counts the XOR image and the AND mask
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def paletted(img, bits):
    """Opaque pixels quantised to 2^bits - 1 colours; index 0 is black, for the
    transparent pixels the AND mask cuts out."""
    size = img.size[0]
    alpha = list(img.getchannel("A").getdata())
    opaque = Image.new("RGB", img.size, (0, 0, 0))
    opaque.paste(img, mask=img.getchannel("A").point(lambda a: 255 if a >= 128 else 0))
    count = (1 << bits) - 1
    quantised = opaque.quantize(colors=count, method=Image.Quantize.MEDIANCUT)
    pal = quantised.getpalette()[:3 * count]
    pal += [0] * (3 * count - len(pal))
    indices = list(quantised.getdata())
    palette = struct.pack("<BBBB", 0, 0, 0, 0)
    for i in range(count):
        r, g, b = pal[3 * i:3 * i + 3]
        palette += struct.pack("<BBBB", b, g, r, 0)
    stride = ((size * bits + 31) // 32) * 4
    pixels = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            i = y * size + x
            index = 0 if alpha[i] < 128 else indices[i] + 1
            if bits == 4:
                row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                row[x] = index
        pixels += row
    return bitmap_header(size, bits, 1 << bits) + palette + bytes(pixels) + and_mask(alpha, size)


def true_colour(img):
    size = img.size[0]
    data = list(img.getdata())
    pixels = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = data[y * size + x]
            pixels += bytes((b, g, r, a))
    alpha = [p[3] for p in data]
    return bitmap_header(size, 32, 0) + bytes(pixels) + and_mask(alpha, size)


def main(out_path):
    pictures = {size: draw(size) for size in SIZES}
    images = []
    for bits in (4, 8, 32):
        for size in SIZES:
            blob = true_colour(pictures[size]) if bits == 32 else paletted(pictures[size], bits)
            images.append((size, bits, blob))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, bits, blob in images:
        colours = 16 if bits == 4 else 0
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(out_path, "wb") as out:
        out.write(header + entries + blobs)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make-folder-icon.py OUT.ico")
    main(sys.argv[1])
