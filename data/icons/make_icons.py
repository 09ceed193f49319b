#!/usr/bin/python3
"""Draws the program's icon from the skin's logo (the round badge with the V)
into this folder: org.vantoro.Vantoro.svg and PNGs at the hicolor theme's
usual sizes.

The badge sits on a disc of the banner's blue, so that the white badge stays
visible on light panels. Run it again after changing the logo in
ui/skin/make_images.py; the generated files are committed and the build needs
no Python.
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "org.vantoro.Vantoro"
SIZES = (16, 24, 32, 48, 64, 128, 256)
TOP, BOTTOM = (0x13, 0x5C, 0xC4), (0x4A, 0xA8, 0xF0)
V_BLUE = (0x13, 0x5C, 0xC4)

# In a 256-unit square: the blue disc, the white badge and the V, the badge's
# 22-unit drawing in ui/skin/make_images.py scaled to the badge's radius.
BADGE_RADIUS = 100
SCALE = BADGE_RADIUS * 2 / 22
V_POINTS = [(128 + (x - 11) * SCALE, 128 + (y - 11.5) * SCALE) for x, y in ((5, 6), (11, 17), (17, 6))]
V_WIDTH = 3 * SCALE


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def svg():
    points = " ".join("%.1f,%.1f" % p for p in V_POINTS)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="banner" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{hex_colour(TOP)}"/>
      <stop offset="1" stop-color="{hex_colour(BOTTOM)}"/>
    </linearGradient>
  </defs>
  <circle cx="128" cy="128" r="124" fill="url(#banner)"/>
  <circle cx="128" cy="128" r="{BADGE_RADIUS}" fill="#ffffff"/>
  <polyline points="{points}" fill="none" stroke="{hex_colour(V_BLUE)}"
            stroke-width="{V_WIDTH:.1f}" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
"""


def png(size, factor=8):
    big = size * factor
    unit = big / 256
    gradient = Image.new("RGBA", (big, big))
    draw = ImageDraw.Draw(gradient)
    for y in range(big):
        t = y / max(1, big - 1)
        draw.line([(0, y), (big, y)],
                  fill=tuple(round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)) + (255,))
    mask = Image.new("L", (big, big), 0)
    ImageDraw.Draw(mask).ellipse([(128 - 124) * unit, (128 - 124) * unit,
                                  (128 + 124) * unit, (128 + 124) * unit], fill=255)
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    img.paste(gradient, (0, 0), mask)
    draw = ImageDraw.Draw(img)
    r = BADGE_RADIUS * unit
    draw.ellipse([128 * unit - r, 128 * unit - r, 128 * unit + r, 128 * unit + r],
                 fill=(255, 255, 255, 255))
    draw.line([(x * unit, y * unit) for x, y in V_POINTS], fill=V_BLUE + (255,),
              width=round(V_WIDTH * unit), joint="curve")
    # Round caps, as the SVG's stroke has.
    for x, y in (V_POINTS[0], V_POINTS[2]):
        half = V_WIDTH * unit / 2
        draw.ellipse([x * unit - half, y * unit - half, x * unit + half, y * unit + half],
                     fill=V_BLUE + (255,))
    return img.resize((size, size), Image.LANCZOS)


if __name__ == "__main__":
    with open(os.path.join(HERE, NAME + ".svg"), "w", encoding="utf-8") as out:
        out.write(svg())
    for size in SIZES:
        png(size).save(os.path.join(HERE, f"{NAME}-{size}.png"), optimize=True)
