#!/usr/bin/env python3
"""Draws the twelve 32 x 32 button icons of the trend curves.

Writes 137.bmp to 148.bmp (24-bit, bottom-up) into the folder given
(default: resources/curves next to this script's folder). Pure magenta is
the colour key: those pixels are transparent when an icon is painted. No
pixel of a drawing is pure magenta.

  137 first page    138 page back     139 page forward  140 newest page
  141 time zoom in  142 time zoom out 143 values up     144 values down
  145 value zoom in 146 value zoom out 147 reset view   148 pen chooser

Usage: scripts/make-curve-icons.py [output-folder]
"""

import os
import struct
import sys

SIZE = 32
KEY = (255, 0, 255)
INK = (24, 40, 96)
ACCENT = (0, 128, 64)
FRAME = (96, 96, 96)


class Icon:
    def __init__(self):
        self.px = [[KEY] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.put(x, y0, c)
            self.put(x, y1 - 1, c)
        for y in range(y0, y1):
            self.put(x0, y, c)
            self.put(x1 - 1, y, c)

    def triangle(self, tip_x, base_x, cy, half, c):
        """A filled triangle pointing left or right: its base at base_x."""
        step = 1 if tip_x > base_x else -1
        width = abs(tip_x - base_x)
        for i in range(width + 1):
            h = half * (width - i) // width
            x = base_x + step * i
            for y in range(cy - h, cy + h + 1):
                self.put(x, y, c)

    def vtriangle(self, tip_y, base_y, cx, half, c):
        step = 1 if tip_y > base_y else -1
        height = abs(tip_y - base_y)
        for i in range(height + 1):
            w = half * (height - i) // height
            y = base_y + step * i
            for x in range(cx - w, cx + w + 1):
                self.put(x, y, c)

    def ring(self, cx, cy, r, thick, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - thick <= d <= r:
                    self.put(x, y, c)

    def plus(self, cx, cy, n, c):
        self.rect(cx - n, cy - 1, cx + n + 1, cy + 2, c)
        self.rect(cx - 1, cy - n, cx + 2, cy + n + 1, c)

    def minus(self, cx, cy, n, c):
        self.rect(cx - n, cy - 1, cx + n + 1, cy + 2, c)


def first_page(i):
    i.rect(6, 7, 9, 25, INK)
    i.triangle(10, 24, 16, 9, INK)


def page_back(i):
    i.triangle(6, 17, 16, 9, INK)
    i.triangle(15, 26, 16, 9, INK)


def page_forward(i):
    i.triangle(25, 14, 16, 9, INK)
    i.triangle(16, 5, 16, 9, INK)


def newest_page(i):
    i.triangle(21, 7, 16, 9, INK)
    i.rect(23, 7, 26, 25, INK)


def magnifier(i, sign):
    i.ring(13, 13, 9, 2, INK)
    for k in range(7):
        i.rect(19 + k, 19 + k, 22 + k, 22 + k, INK)
    sign(i, 13, 13, 4, ACCENT)


def time_axis(i):
    i.rect(3, 28, 29, 30, FRAME)


def time_zoom_in(i):
    magnifier(i, Icon.plus)
    time_axis(i)


def time_zoom_out(i):
    magnifier(i, Icon.minus)
    time_axis(i)


def value_axis(i):
    i.rect(2, 3, 4, 29, FRAME)


def values_up(i):
    i.vtriangle(5, 17, 17, 9, INK)
    i.rect(14, 17, 21, 27, INK)
    value_axis(i)


def values_down(i):
    i.vtriangle(27, 15, 17, 9, INK)
    i.rect(14, 5, 21, 15, INK)
    value_axis(i)


def value_zoom_in(i):
    magnifier(i, Icon.plus)
    value_axis(i)


def value_zoom_out(i):
    magnifier(i, Icon.minus)
    value_axis(i)


def reset_view(i):
    i.ring(16, 16, 11, 3, INK)
    # A gap at the top right with an arrow head on it.
    i.rect(17, 3, 28, 12, KEY)
    i.triangle(24, 16, 7, 5, ACCENT)


def chooser(i):
    i.frame(4, 4, 28, 28, FRAME)
    for k, y in enumerate((9, 15, 21)):
        i.rect(8, y, 12, y + 3, (ACCENT, INK, (160, 64, 0))[k])
        i.rect(14, y + 1, 25, y + 2, INK)


DRAWINGS = [first_page, page_back, page_forward, newest_page, time_zoom_in, time_zoom_out,
            values_up, values_down, value_zoom_in, value_zoom_out, reset_view, chooser]


def write_bmp(path, icon):
    stride = SIZE * 3
    bits = bytearray()
    for y in range(SIZE - 1, -1, -1):
        for r, g, b in icon.px[y]:
            bits += bytes((b, g, r))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, stride * SIZE, 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bits)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "curves")
    os.makedirs(out, exist_ok=True)
    for n, draw in enumerate(DRAWINGS):
        icon = Icon()
        draw(icon)
        write_bmp(os.path.join(out, "%d.bmp" % (137 + n)), icon)


if __name__ == "__main__":
    main()
