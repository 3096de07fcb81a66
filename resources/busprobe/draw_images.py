#!/usr/bin/python3
# Draws busprobe's icon (32 and 16 px) and its 28 px high logo strip: a probe on a bus line.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import paint, write_bmp, write_ico  # noqa: E402

def bus_probe(x, y, w, h):
    s = w / 32.0
    if abs(y - 22 * s) < 1.5 * s:
        return (40, 90, 170, 255)            # the bus line
    if 14 * s <= x <= 18 * s and 6 * s <= y <= 22 * s:
        return (200, 60, 40, 255)            # the probe
    if (x - 16 * s) ** 2 + (y - 6 * s) ** 2 <= (4 * s) ** 2:
        return (230, 170, 30, 255)           # its head
    return (0, 0, 0, 0)

def logo():
    def colour_at(x, y, w, h):
        if abs(y - 20) < 2 and x >= 4:
            return (40, 90, 170)
        for start in range(10, w, 18):
            if start <= x < start + 4 and 6 <= y < 20:
                return (200, 60, 40)
        return (255, 255, 255)
    return paint(120, 28, colour_at)

# Alpha alone makes these transparent: their masks are clear.
write_ico("busprobe.ico", [paint(n, n, bus_probe) for n in (32, 16)], transparent_mask=False, record_image_size=True)
write_bmp("logo.bmp", logo())
