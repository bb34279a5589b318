#!/usr/bin/python3
"""Draws the about panel's logo: a 100 by 100 RGB picture (no alpha) of an amber
shield with a kestrel's head on white. The panel draws it at 60 % opacity.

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
    # The kestrel's head in profile, looking left: crown, hooked beak, cheek stripe.
    head = s((64, 26), (70, 36), (70, 52), (64, 66), (52, 74), (40, 72), (44, 62), (40, 56),
             (30, 52), (26, 46), (32, 40), (40, 32), (52, 26))
    d.polygon(head, fill=(160, 90, 40))
    d.polygon(s((30, 40), (22, 44), (24, 50), (30, 48)), fill=(60, 60, 70))          # beak
    d.polygon(s((24, 50), (27, 53), (30, 49)), fill=(60, 60, 70))                    # its hook
    d.polygon(s((44, 46), (50, 48), (48, 64), (42, 62)), fill=(40, 40, 50))          # cheek stripe
    d.polygon(s((52, 28), (66, 30), (62, 38), (50, 36)), fill=(90, 110, 150))        # crown
    d.ellipse(s((38, 38), (46, 46)), fill=(250, 240, 210))
    d.ellipse(s((40, 40), (45, 45)), fill=(20, 20, 20))
    img = img.resize((SIZE, SIZE), Image.LANCZOS)
    img.save(out, "PNG", optimize=True)


if __name__ == "__main__":
    main()
