#!/usr/bin/python3
"""Draws vrd's pictures: the program icon, the log window's level icons, its copy image and
the logo. Run from this folder; it writes the .ico and .bmp files beside itself."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import (WHITE, blank, error_icon, information_icon, line, rect, strokes,  # noqa: E402
                        warning_icon, write_bmp, write_ico)

BLUE = (20, 70, 140, 255)


def program_icon(n):
    img = blank(n, n)
    rect(img, 1, 1, n - 1, n - 1, BLUE)
    line(img, n * 0.25, n * 0.25, n * 0.5, n * 0.78, WHITE, n / 9)
    line(img, n * 0.75, n * 0.25, n * 0.5, n * 0.78, WHITE, n / 9)
    return img


def copy_image():
    img = blank(16, 16, (0, 255, 255, 255))
    for (x0, y0) in ((1, 1), (6, 5)):
        rect(img, x0, y0, x0 + 9, y0 + 10, (0, 0, 0, 255))
        rect(img, x0 + 1, y0 + 1, x0 + 8, y0 + 9, WHITE)
    for y in (8, 10, 12):
        rect(img, 8, y, 13, y + 1, (90, 90, 90, 255))
    return img


def logo():
    img = blank(89, 28, WHITE)
    rect(img, 0, 0, 89, 28, BLUE)
    rect(img, 2, 2, 87, 26, WHITE)
    # A stylised bus: a line with three taps, and "VRD" drawn in strokes.
    rect(img, 6, 20, 83, 22, BLUE)
    for x in (14, 44, 74):
        rect(img, x, 14, x + 2, 20, BLUE)
    strokes(img, BLUE, 2.2,
            [(24, 6), (29, 17)], [(34, 6), (29, 17)],                              # V
            [(38, 6), (38, 17)], [(38, 6), (45, 7), (45, 11), (38, 12)], [(39, 12), (46, 17)],  # R
            [(52, 6), (52, 17)], [(52, 6), (58, 8), (60, 12), (58, 16), (52, 17)])  # D
    return img


write_ico("vrd.ico", [program_icon(32), program_icon(16)])
write_ico("log_error.ico", [error_icon(16)])
write_ico("log_warning.ico", [warning_icon(16, 16 // 3, 16 * 2 // 3)])
write_ico("log_information.ico", [information_icon(16)])
write_bmp("log_copy.bmp", copy_image())
write_bmp("logo.bmp", logo())
