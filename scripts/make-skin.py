#!/usr/bin/env python3
"""Draws the runtime's default skin: the operator panel picture and its ini.

Writes DefaultSkin.bmp (24-bit, bottom-up) and DefaultSkin.ini into the
folder given (default: resources/skin next to this script's folder). The
panel is a rounded plate with a dark bezel round the user-window view and
four buttons below it: shut down (a power sign), run (a triangle), stop (a
square) and reset (a ring with an arrow head), each with a small block-letter
label. Everything outside the rounded outline is pure red, the colour key
that the runtime cuts away from its window. No pixel inside is pure red.

Usage: scripts/make-skin.py [output-folder]
"""

import os
import struct
import sys

WIDTH = 800
HEIGHT = 600
CORNER = 36  # radius of the plate's rounded corners

# Where the user-window view lies (left, top, width, height).
VIEW = (80, 40, 640, 480)
# The hot zones (left, top, width, height), in the order the ini lists them.
BUTTON_TOP = 536
BUTTON_W = 130
BUTTON_H = 44
ZONES = [
    ("ShutDown", (80, BUTTON_TOP, BUTTON_W, BUTTON_H)),
    ("Run", (250, BUTTON_TOP, BUTTON_W, BUTTON_H)),
    ("Stop", (420, BUTTON_TOP, BUTTON_W, BUTTON_H)),
    ("ResetContext", (590, BUTTON_TOP, BUTTON_W, BUTTON_H)),
]
LABELS = {"ShutDown": "POWER", "Run": "RUN", "Stop": "STOP", "ResetContext": "RESET"}

KEY = (255, 0, 0)
PLATE = (58, 66, 78)
PLATE_LIGHT = (96, 106, 120)
PLATE_DARK = (30, 34, 42)
BEZEL = (16, 18, 22)
SCREEN = (0, 0, 0)
BUTTON = (72, 82, 96)
BUTTON_EDGE = (124, 136, 152)
LABEL = (232, 236, 240)
ICONS = {
    "ShutDown": (240, 170, 40),
    "Run": (60, 200, 90),
    "Stop": (220, 60, 50),
    "ResetContext": (90, 160, 235),
}

# A 5 x 7 block font with the letters the labels use; "#" is ink.
FONT = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
}
FONT_SCALE = 2


class Picture:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.rows = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, self.height)):
            row = self.rows[y]
            for x in range(max(left, 0), min(right, self.width)):
                row[x] = colour

    def frame(self, left, top, right, bottom, light, dark):
        """A one-pixel raised edge: light top and left, dark bottom and right."""
        self.fill(left, top, right, top + 1, light)
        self.fill(left, top, left + 1, bottom, light)
        self.fill(left, bottom - 1, right, bottom, dark)
        self.fill(right - 1, top, right, bottom, dark)

    def bmp(self):
        """The BMP file form: 14-byte file header, 40-byte info header and
        24-bit rows, bottom row first, each padded to 4 bytes."""
        stride = (self.width * 3 + 3) & ~3
        image = bytearray()
        for y in range(self.height - 1, -1, -1):
            row = bytearray()
            for (r, g, b) in self.rows[y]:
                row += bytes((b, g, r))
            row += b"\0" * (stride - len(row))
            image += row
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
        offset = 14 + len(info)
        head = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
        return head + info + bytes(image)


def inside_rounded(x, y, left, top, right, bottom, radius):
    """True when pixel (x, y) lies inside the rounded rectangle."""
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    dx = x - cx
    dy = y - cy
    return dx * dx + dy * dy <= radius * radius


def draw_plate(pic):
    for y in range(pic.height):
        for x in range(pic.width):
            if not inside_rounded(x, y, 0, 0, pic.width, pic.height, CORNER):
                pic.rows[y][x] = KEY
            elif not inside_rounded(x, y, 3, 3, pic.width - 3, pic.height - 3, CORNER - 3):
                # A rim three pixels wide: lighter above the diagonal.
                pic.rows[y][x] = PLATE_LIGHT if x * pic.height + y * pic.width < pic.width * pic.height else PLATE_DARK


def draw_view_bezel(pic):
    left, top, width, height = VIEW
    pic.fill(left - 8, top - 8, left + width + 8, top + height + 8, BEZEL)
    pic.frame(left - 9, top - 9, left + width + 9, top + height + 9, PLATE_DARK, PLATE_LIGHT)
    pic.fill(left, top, left + width, top + height, SCREEN)


def draw_text(pic, text, x, y, colour):
    for ch in text:
        glyph = FONT[ch]
        for gy, line in enumerate(glyph):
            for gx, cell in enumerate(line):
                if cell == "#":
                    pic.fill(x + gx * FONT_SCALE, y + gy * FONT_SCALE,
                             x + (gx + 1) * FONT_SCALE, y + (gy + 1) * FONT_SCALE, colour)
        x += 6 * FONT_SCALE


def text_width(text):
    return len(text) * 6 * FONT_SCALE - FONT_SCALE


def draw_ring(pic, cx, cy, outer, inner, colour, gap_top=False):
    for y in range(cy - outer, cy + outer + 1):
        for x in range(cx - outer, cx + outer + 1):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if inner * inner <= d <= outer * outer:
                if gap_top and y < cy and abs(x - cx) <= 3:
                    continue
                pic.put(x, y, colour)


def draw_icon(pic, name, cx, cy):
    colour = ICONS[name]
    if name == "ShutDown":
        draw_ring(pic, cx, cy, 11, 8, colour, gap_top=True)
        pic.fill(cx - 1, cy - 14, cx + 2, cy + 1, colour)
    elif name == "Run":
        for row in range(-11, 12):
            reach = (11 - abs(row)) * 20 // 11
            pic.fill(cx - 8, cy + row, cx - 8 + reach + 1, cy + row + 1, colour)
    elif name == "Stop":
        pic.fill(cx - 9, cy - 9, cx + 10, cy + 10, colour)
    else:
        draw_ring(pic, cx, cy, 11, 8, colour)
        # An arrow head on the ring's top right: the ring turns clockwise.
        for row in range(0, 7):
            pic.fill(cx + 2 + row, cy - 14 + row, cx + 16 - row, cy - 13 + row, colour)
        pic.fill(cx - 2, cy - 11, cx + 3, cy - 7, BUTTON)


def draw_button(pic, name, zone):
    left, top, width, height = zone
    right, bottom = left + width, top + height
    pic.fill(left, top, right, bottom, BUTTON)
    pic.frame(left, top, right, bottom, BUTTON_EDGE, PLATE_DARK)
    label = LABELS[name]
    icon_w = 30
    gap = 10
    total = icon_w + gap + text_width(label)
    x = left + (width - total) // 2
    draw_icon(pic, name, x + icon_w // 2, top + height // 2)
    draw_text(pic, label, x + icon_w + gap, top + (height - 7 * FONT_SCALE) // 2, LABEL)


def rect_text(rect):
    return "x".join(str(v) for v in rect)


def ini_text(bitmap_name):
    lines = ["; The runtime's default skin, drawn by scripts/make-skin.py.",
             "[BackGround]",
             "ViewRectange=" + rect_text(VIEW),
             "BitmapFile=" + bitmap_name,
             "[Buttons]"]
    lines += ["%s=%s" % (name, rect_text(zone)) for name, zone in ZONES]
    return "\r\n".join(lines) + "\r\n"


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources", "skin")
    os.makedirs(out, exist_ok=True)
    pic = Picture(WIDTH, HEIGHT, PLATE)
    draw_plate(pic)
    draw_view_bezel(pic)
    for name, zone in ZONES:
        draw_button(pic, name, zone)
    # The key colour must mark the outside only, or the window gets holes.
    for y, row in enumerate(pic.rows):
        for x, colour in enumerate(row):
            inside = inside_rounded(x, y, 0, 0, WIDTH, HEIGHT, CORNER)
            if inside == (colour == KEY):
                raise SystemExit("make-skin: key colour misplaced at (%d, %d)" % (x, y))
    with open(os.path.join(out, "DefaultSkin.bmp"), "wb") as f:
        f.write(pic.bmp())
    with open(os.path.join(out, "DefaultSkin.ini"), "w", newline="") as f:
        f.write(ini_text("DefaultSkin.bmp"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
