#!/usr/bin/python3
"""Draws the main window's background artwork: a shield with a kestrel in flight
on a warm amber field. The window shows it at about a tenth of its strength, so it
is drawn with clear contrast and no fine detail.

    scripts/make-artwork.py [OUT]     (default: panels/assets/background.jpg)

The picture is deterministic; the program carries the committed JPEG.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

SIZE = 500
SCALE = 4                      # drawn large and reduced, for smooth edges
BIG = SIZE * SCALE
# The window shows the left 472 by 379 pixels; the emblem is centred there.
CX, CY = 236 * SCALE, 192 * SCALE


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def bezier(p0, p1, p2, p3, steps=40):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def path(start, *curves):
    """A closed outline from cubic segments, each (control1, control2, end)."""
    pts = [start]
    current = start
    for c1, c2, end in curves:
        pts.extend(bezier(current, c1, c2, end)[1:])
        current = end
    return pts


def place(points, scale, dx=0.0, dy=0.0):
    return [(CX + (x + dx) * scale, CY + (y + dy) * scale) for x, y in points]


def mirrored(half):
    """Mirror a right-hand outline (from the top centre down to the bottom centre)."""
    return half + [(-x, y) for x, y in reversed(half)]


def background():
    img = Image.new("RGB", (BIG, BIG))
    top, bottom = (255, 236, 170), (214, 140, 20)
    px = img.load()
    column = [lerp(top, bottom, (y / (BIG - 1)) ** 1.2) for y in range(BIG)]
    for y in range(BIG):
        c = column[y]
        for x in range(BIG):
            px[x, y] = c
    # A soft glow behind the emblem.
    glow = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(glow).ellipse((CX - 300 * SCALE, CY - 300 * SCALE, CX + 300 * SCALE, CY + 300 * SCALE), fill=150)
    glow = glow.filter(ImageFilter.GaussianBlur(60 * SCALE))
    img = Image.composite(Image.new("RGB", (BIG, BIG), (255, 248, 220)), img, glow)
    # Broad rays from the emblem's centre.
    rays = Image.new("L", (BIG, BIG), 0)
    d = ImageDraw.Draw(rays)
    for i in range(16):
        a0 = (i * 2 * math.pi / 16)
        a1 = a0 + math.pi / 32
        far = BIG * 1.5
        d.polygon([(CX, CY), (CX + far * math.cos(a0), CY + far * math.sin(a0)),
                   (CX + far * math.cos(a1), CY + far * math.sin(a1))], fill=40)
    rays = rays.filter(ImageFilter.GaussianBlur(6 * SCALE))
    return Image.composite(Image.new("RGB", (BIG, BIG), (255, 255, 240)), img, rays)


def shield_outline(scale):
    half = path((0.0, -0.97),
                ((0.30, -0.97), (0.60, -1.00), (0.82, -1.06)),      # top edge to the corner
                ((0.86, -0.40), (0.80, 0.25), (0.0, 1.0)))          # side down to the point
    return place(mirrored(half), scale)


def kestrel_outline(scale):
    half = path((0.0, -0.50),                                          # crown
                ((0.045, -0.50), (0.065, -0.46), (0.06, -0.41)),      # small head
                ((0.08, -0.36), (0.10, -0.32), (0.11, -0.28)),        # neck to shoulder
                ((0.35, -0.40), (0.62, -0.36), (1.02, -0.04)),        # leading edge to the pointed tip
                ((0.78, -0.08), (0.50, -0.02), (0.30, 0.06)),         # trailing edge, outer wing
                ((0.22, 0.09), (0.15, 0.12), (0.10, 0.16)),           # inner wing to the flank
                ((0.09, 0.30), (0.13, 0.50), (0.15, 0.66)),           # long tail, slightly fanned
                ((0.10, 0.69), (0.05, 0.68), (0.0, 0.67)))            # square tail end
    return place(mirrored(half), scale)


def vertical_gradient(box, top, bottom):
    x0, y0, x1, y1 = [int(v) for v in box]
    g = Image.new("RGB", (1, y1 - y0))
    for y in range(y1 - y0):
        g.putpixel((0, y), lerp(top, bottom, y / max(1, y1 - y0 - 1)))
    return g.resize((x1 - x0, y1 - y0)), (x0, y0)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "panels", "assets", "background.jpg")
    img = background()

    r = 158 * SCALE
    outer = shield_outline(r * 1.08)
    inner = shield_outline(r)

    # Drop shadow.
    shadow = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(shadow).polygon([(x + 8 * SCALE, y + 12 * SCALE) for x, y in outer], fill=120)
    shadow = shadow.filter(ImageFilter.GaussianBlur(14 * SCALE))
    img = Image.composite(Image.new("RGB", (BIG, BIG), (90, 50, 0)), img, shadow)

    # Gold rim, then the field in deep slate with a lighter top.
    mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(mask).polygon(outer, fill=255)
    ys = [y for _, y in outer]
    grad, pos = vertical_gradient((0, min(ys), BIG, max(ys) + 1), (250, 214, 110), (170, 110, 10))
    layer = img.copy()
    layer.paste(grad, pos)
    img = Image.composite(layer, img, mask)

    mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(mask).polygon(inner, fill=255)
    ys = [y for _, y in inner]
    grad, pos = vertical_gradient((0, min(ys), BIG, max(ys) + 1), (70, 92, 120), (18, 28, 48))
    layer = img.copy()
    layer.paste(grad, pos)
    img = Image.composite(layer, img, mask)

    # A soft sheen across the upper half of the field.
    sheen = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(sheen).ellipse((CX - 220 * SCALE, CY - 260 * SCALE, CX + 120 * SCALE, CY + 10 * SCALE), fill=60)
    sheen = sheen.filter(ImageFilter.GaussianBlur(30 * SCALE))
    sheen = Image.composite(sheen, Image.new("L", (BIG, BIG), 0), mask)
    img = Image.composite(Image.new("RGB", (BIG, BIG), (200, 220, 240)), img, sheen)

    # The kestrel, amber on the dark field, with a faint glow.
    bird = kestrel_outline(132 * SCALE)
    bird = [(x, y + 6 * SCALE) for x, y in bird]
    glow = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(glow).polygon(bird, fill=110)
    glow = glow.filter(ImageFilter.GaussianBlur(10 * SCALE))
    glow = Image.composite(glow, Image.new("L", (BIG, BIG), 0), mask)
    img = Image.composite(Image.new("RGB", (BIG, BIG), (245, 195, 5)), img, glow)
    bird_mask = Image.new("L", (BIG, BIG), 0)
    ImageDraw.Draw(bird_mask).polygon(bird, fill=255)
    ys = [y for _, y in bird]
    grad, pos = vertical_gradient((0, min(ys), BIG, max(ys) + 1), (255, 226, 120), (230, 150, 10))
    layer = img.copy()
    layer.paste(grad, pos)
    img = Image.composite(layer, img, bird_mask)

    img = img.resize((SIZE, SIZE), Image.LANCZOS)
    # Baseline (not progressive) colour JPEG, as the image cache decodes it.
    img.save(out, "JPEG", quality=90, progressive=False, optimize=False, subsampling=0)


if __name__ == "__main__":
    main()
