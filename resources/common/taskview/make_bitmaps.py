#!/usr/bin/env python3
"""Draws the task view's 16 x 16 bitmaps (state icons on the cyan key colour, and the two
stripe tiles of the busy bars) as 24-bit BMP files beside this script."""
import math
import os
import struct

SIZE = 16
CYAN = (0, 255, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def write_bmp(name, pixels):
    row_bytes = SIZE * 3
    padding = (4 - row_bytes % 4) % 4
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        for x in range(SIZE):
            r, g, b = pixels[y][x]
            data += bytes((b, g, r))
        data += b"\0" * padding
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as out:
        out.write(header + info + data)


def canvas(colour=CYAN):
    return [[colour for _ in range(SIZE)] for _ in range(SIZE)]


def disc(pixels, fill, edge):
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - 7.5, y - 7.5)
            if d <= 6.2:
                pixels[y][x] = fill
            elif d <= 7.4:
                pixels[y][x] = edge


def running():
    p = canvas()
    green, dark = (40, 180, 40), (0, 100, 0)
    inside = set()
    for y in range(SIZE):
        for x in range(SIZE):
            shaft = 2 <= x <= 8 and 6 <= y <= 9
            head = 8 <= x <= 14 and abs(y - 7.5) <= (14 - x) * 0.95 + 0.5
            if shaft or head:
                inside.add((x, y))
    for (x, y) in inside:
        edge = any((x + dx, y + dy) not in inside for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        p[y][x] = dark if edge else green
    return p


def finished():
    p = canvas()
    disc(p, WHITE, (30, 60, 170))
    blue = (20, 70, 210)
    tick = [(4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)]
    for x, y in tick:
        for dy in (-1, 0):
            p[y + dy][x] = blue
    return p


def failed():
    p = canvas()
    disc(p, (210, 30, 30), (130, 0, 0))
    for y in range(3, 10):
        for x in (7, 8):
            p[y][x] = WHITE
    for y in (11, 12):
        for x in (7, 8):
            p[y][x] = WHITE
    return p


def stripes(colour):
    # Diagonal bands of period 8: the tile repeats seamlessly every 16 pixels.
    return [[colour if (x + y) % 8 < 4 else BLACK for x in range(SIZE)] for y in range(SIZE)]


write_bmp("running.bmp", running())
write_bmp("finished.bmp", finished())
write_bmp("failed.bmp", failed())
write_bmp("stripes_yellow.bmp", stripes((255, 220, 0)))
write_bmp("stripes_green.bmp", stripes((40, 200, 40)))
