#!/usr/bin/python3
"""Draws the images of the window's skin into pic/ beside this script.

Run it again after changing a colour or a shape; the build packs whatever is in
pic/, so the generated files are committed and the build needs no Python.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
PIC = os.path.join(HERE, "pic")
FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
LIGHT_BLUE = (0xC9, 0xE0, 0xF8, 255)
WHITE = (255, 255, 255, 255)
MAGENTA = (255, 0, 255)


def font(size):
    return ImageFont.truetype(FONT, size)


def supersampled(size, draw_fn, factor=4):
    """Draws at a larger scale and shrinks, which gives smooth edges."""
    big = Image.new("RGBA", (size[0] * factor, size[1] * factor), (0, 0, 0, 0))
    draw_fn(big, factor)
    return big.resize(size, Image.LANCZOS)


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGBA", size)
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        c = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        for x in range(w):
            px[x, y] = c
    return img


def banner():
    w, h = 600, 262
    # Dark enough at the top that the white lettering reads (4.5:1 and more).
    img = vertical_gradient((w, h), (0x0F, 0x4F, 0xAE), (0x2F, 0x82, 0xD6))
    # Soft light circles give the banner depth without distracting from the text.
    glow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    g = ImageDraw.Draw(glow)
    g.ellipse((-120, 120, 260, 420), fill=(255, 255, 255, 28))
    g.ellipse((380, -160, 760, 170), fill=(255, 255, 255, 22))
    g.ellipse((430, 150, 640, 330), fill=(255, 255, 255, 18))
    glow = glow.filter(ImageFilter.GaussianBlur(6))
    img = Image.alpha_composite(img, glow)

    # The maker's logo: a round badge with a stylised V, and the name beside it.
    def logo(canvas, f):
        d = ImageDraw.Draw(canvas)
        d.ellipse((0, 0, 22 * f, 22 * f), fill=WHITE)
        d.line([(5 * f, 6 * f), (11 * f, 17 * f), (17 * f, 6 * f)], fill=(0x13, 0x5C, 0xC4, 255),
               width=3 * f, joint="curve")
    badge = supersampled((23, 23), logo)
    img.alpha_composite(badge, (12, 8))
    d = ImageDraw.Draw(img)
    d.text((41, 9), "Vantoro", font=font(16), fill=WHITE)

    # The title and the line under it are the skin's texts (banner_title,
    # banner_subtitle), drawn over the picture in the user's language.
    return img


def window_icon():
    """The banner's badge as the window's own icon (the task bar shows it on
    any background): the disc takes the banner's blue, the V turns white."""
    size = 64

    def draw(canvas, f):
        d = ImageDraw.Draw(canvas)
        d.ellipse((1 * f, 1 * f, (size - 1) * f, (size - 1) * f), fill=WHITE)
        d.ellipse((4 * f, 4 * f, (size - 4) * f, (size - 4) * f), fill=(0x13, 0x5C, 0xC4, 255))
        d.line([(17 * f, 20 * f), (32 * f, 47 * f), (47 * f, 20 * f)], fill=WHITE,
               width=8 * f, joint="curve")
    return supersampled((size, size), draw)


def one_click_button(fill, edge):
    """The button's face without its caption: the skin's text attribute
    draws that, so that it follows the user's language."""
    w, h = 149, 61

    def draw(canvas, f):
        d = ImageDraw.Draw(canvas)
        d.rounded_rectangle((1 * f, 1 * f, (w - 1) * f, (h - 1) * f), radius=12 * f, fill=edge)
        d.rounded_rectangle((2 * f, 2 * f, (w - 2) * f, (h - 3) * f), radius=11 * f, fill=fill)
    return supersampled((w, h), draw)


def bar(colour):
    img = Image.new("RGBA", (10, 10), (0, 0, 0, 0))
    ImageDraw.Draw(img).rectangle((0, 4, 9, 5), fill=colour)
    return img


def cross(colour):
    def draw(canvas, f):
        d = ImageDraw.Draw(canvas)
        d.line([(1 * f, 1 * f), (9 * f, 9 * f)], fill=colour, width=2 * f)
        d.line([(9 * f, 1 * f), (1 * f, 9 * f)], fill=colour, width=2 * f)
    return supersampled((10, 10), draw)


def scrollbar_sheet():
    """Five rows of parts (up, down, thumb, grip, track) in four states, on magenta."""
    img = Image.new("RGB", (70, 177), MAGENTA)
    d = ImageDraw.Draw(img)
    states = [  # face, arrow or grip
        ((0xE4, 0xE8, 0xEE), (0x7A, 0x86, 0x94)),
        ((0xD0, 0xDF, 0xF0), (0x1A, 0x86, 0xD2)),
        ((0xB7, 0xCC, 0xE4), (0x10, 0x5A, 0x9A)),
        ((0xF2, 0xF2, 0xF2), (0xC0, 0xC0, 0xC0)),
    ]
    # At least 3:1 on their tracks; the disabled one stays faint.
    thumbs = [(0x7D, 0x88, 0x96), (0x5F, 0x88, 0xB5), (0x3F, 0x73, 0xAD), (0xE2, 0xE2, 0xE2)]
    tracks = [(0xF3, 0xF5, 0xF8), (0xEC, 0xF1, 0xF7), (0xE4, 0xEC, 0xF5), (0xF7, 0xF7, 0xF7)]
    for i, (face, mark) in enumerate(states):
        x = i * 18
        # Up and down buttons: a rounded face with a small triangle.
        for row, up in ((90, True), (108, False)):
            d.rounded_rectangle((x, row, x + 15, row + 15), radius=2, fill=face)
            if up:
                d.polygon([(x + 4, row + 10), (x + 11, row + 10), (x + 7.5, row + 5)], fill=mark)
            else:
                d.polygon([(x + 4, row + 6), (x + 11, row + 6), (x + 7.5, row + 11)], fill=mark)
        # Thumb: rounded, inset by 2 pixels so its corners stay put when stretched.
        d.rounded_rectangle((x + 3, 126, x + 12, 141), radius=3, fill=thumbs[i])
        # Grip: three short lines drawn centred on the thumb.
        for gy in (148, 151, 154):
            d.line([(x + 5, gy), (x + 10, gy)], fill=mark if i != 3 else (0xD0, 0xD0, 0xD0))
        # Track behind the thumb.
        d.rounded_rectangle((x + 1, 162, x + 14, 176), radius=2, fill=tracks[i])
    return img


def main():
    os.makedirs(PIC, exist_ok=True)
    out = {
        "main_frame.png": banner(),
        # Cyan dark enough for its white caption (4.1:1; large text needs 3).
        "auto_done_btn.png": one_click_button((0x0A, 0x88, 0xA6, 255), (0x06, 0x6A, 0x82, 255)),
        "auto_done_hot_btn.png": one_click_button((0x0D, 0x97, 0xB6, 255), (0x08, 0x76, 0x90, 255)),
        "auto_done_pushed_btn.png": one_click_button((0x07, 0x75, 0x8F, 255), (0x05, 0x5C, 0x72, 255)),
        "min_btn.png": bar(WHITE),
        "min_hot_btn.png": bar(LIGHT_BLUE),
        "exit_btn.png": cross(WHITE),
        "exit_hot_btn.png": cross(LIGHT_BLUE),
        "logo.png": window_icon(),
    }
    for name, image in out.items():
        image.save(os.path.join(PIC, name), optimize=True)
    scrollbar_sheet().save(os.path.join(PIC, "scrollbar.bmp"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
