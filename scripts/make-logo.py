#!/usr/bin/python3
"""Draws the about panel's logo: a 100 by 100 RGB picture (no alpha) of an amber
shield with a kestrel in flight on white. The panel draws it at 60 % opacity.

    scripts/make-logo.py [OUT]     (default: panels/assets/logo.png)

The picture is deterministic; the program carries the committed PNG.
"""
import os
import sys

from PIL import Image, ImageDraw

SIZE, SCALE = 100, 8
BIG = SIZE * SCALE


def s(*pts):
    return [(x * SCALE, y * SCALE) for x, y in pts]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "panels", "assets", "logo.png")
    img = Image.new("RGB", (BIG, BIG), (255, 255, 255))
    d = ImageDraw.Draw(img)
    shield = s((50, 4), (88, 16), (86, 52), (74, 76), (50, 96), (26, 76), (14, 52), (12, 16))
    d.polygon(shield, fill=(120, 72, 20))
    inner = s((50, 10), (82, 20), (80, 51), (70, 72), (50, 89), (30, 72), (20, 51), (18, 20))
    d.polygon(inner, fill=(243, 196, 80))
    # A kestrel in flight seen from below: swept wings, fanned tail, small head.
    brown, dark, cream = (150, 80, 30), (70, 45, 25), (250, 236, 200)
    d.polygon(s((50, 30), (40, 36), (26, 34), (14, 40), (24, 42), (36, 46), (44, 52),
                (46, 62), (42, 76), (50, 80), (58, 76), (54, 62), (56, 52), (64, 46),
                (76, 42), (86, 40), (74, 34), (60, 36)), fill=brown)
    # Dark wing tips and the tail band.
    d.polygon(s((14, 40), (20, 38), (24, 42)), fill=dark)
    d.polygon(s((86, 40), (80, 38), (76, 42)), fill=dark)
    d.polygon(s((43, 72), (57, 72), (58, 76), (50, 80), (42, 76)), fill=dark)
    # Pale breast and the head with its beak.
    d.ellipse(s((45, 38), (55, 58)), fill=cream)
    d.ellipse(s((45, 26), (55, 36)), fill=brown)
    d.polygon(s((48, 27), (52, 27), (50, 22)), fill=dark)
    d.ellipse(s((46.5, 29), (48.5, 31)), fill=dark)
    d.ellipse(s((51.5, 29), (53.5, 31)), fill=dark)
    img = img.resize((SIZE, SIZE), Image.LANCZOS)
    img.save(out, "PNG", optimize=True)


if __name__ == "__main__":
    main()
