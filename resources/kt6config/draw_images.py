#!/usr/bin/python3
"""Draws kt6config's pictures: the program icon and the advanced dialog's up and down arrows
(cyan is their transparent colour). Run from this folder; it writes the .ico and .bmp files
beside itself."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import BLACK, CYAN, WHITE, blank, rect, write_bmp, write_ico  # noqa: E402


def program_icon(n):
    # A dark blue tile with a switch: a bar and a lever, the device's switched output.
    img = blank(n, n)
    rect(img, 1, 1, n - 1, n - 1, (20, 70, 140, 255))
    u = n / 16
    rect(img, int(3 * u), int(10 * u), int(13 * u), int(12 * u), WHITE)
    for i in range(int(6 * u)):
        x = int(5 * u + i)
        y = int(10 * u - i * 0.9)
        rect(img, x, y - max(1, int(u)), x + max(1, int(u * 1.5)), y + 1, WHITE)
    rect(img, int(4 * u), int(9 * u), int(6 * u), int(13 * u), (240, 190, 20, 255))
    return img


def arrow(up):
    # A solid black triangle, 7 rows tall, on the transparent cyan.
    img = blank(16, 16, CYAN)
    for row in range(7):
        half = row if up else 6 - row
        rect(img, 8 - half - 1, 5 + row, 8 + half, 6 + row, BLACK)
    return img


write_ico("kt6config.ico", [program_icon(16), program_icon(32)])
write_bmp("arrow_up.bmp", arrow(True))
write_bmp("arrow_down.bmp", arrow(False))
