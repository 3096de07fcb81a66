#!/usr/bin/python3
"""Draws vrd's pictures: the program icon, the log window's level icons, its copy image and
the logo. Run from this folder; it writes the .ico and .bmp files beside itself."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import write_bmp, write_ico  # noqa: E402


def blank(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def disc(img, cx, cy, r, colour):
    for y, row in enumerate(img):
        for x in range(len(row)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                row[x] = colour


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def triangle(img, colour):
    h = len(img)
    w = len(img[0])
    for y in range(1, h - 1):
        half = (y - 1) * (w / 2 - 1) / (h - 3)
        for x in range(w):
            if abs(x + 0.5 - w / 2) <= half + 0.5:
                img[y][x] = colour


def line(img, x0, y0, x1, y1, colour, width=1.5):
    for y in range(len(img)):
        for x in range(len(img[0])):
            px, py = x + 0.5, y + 0.5
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
            if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                img[y][x] = colour


WHITE = (255, 255, 255, 255)


def error_icon(n):
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (200, 30, 30, 255))
    line(img, n * 0.3, n * 0.3, n * 0.7, n * 0.7, WHITE, n / 8)
    line(img, n * 0.7, n * 0.3, n * 0.3, n * 0.7, WHITE, n / 8)
    return img


def warning_icon(n):
    img = blank(n, n)
    triangle(img, (240, 190, 20, 255))
    rect(img, n // 2 - 1, n // 3, n // 2 + 1, n * 2 // 3, (0, 0, 0, 255))
    rect(img, n // 2 - 1, n * 3 // 4, n // 2 + 1, n * 3 // 4 + 2, (0, 0, 0, 255))
    return img


def information_icon(n):
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (30, 90, 200, 255))
    rect(img, n // 2 - 1, n * 7 // 16, n // 2 + 1, n * 13 // 16, WHITE)
    rect(img, n // 2 - 1, n * 3 // 16, n // 2 + 1, n * 5 // 16 + 1, WHITE)
    return img


def program_icon(n):
    img = blank(n, n)
    rect(img, 1, 1, n - 1, n - 1, (20, 70, 140, 255))
    line(img, n * 0.25, n * 0.25, n * 0.5, n * 0.78, WHITE, n / 9)
    line(img, n * 0.75, n * 0.25, n * 0.5, n * 0.78, WHITE, n / 9)
    return img


def copy_image():
    cyan = (0, 255, 255, 255)
    img = blank(16, 16, cyan)
    for (x0, y0) in ((1, 1), (6, 5)):
        rect(img, x0, y0, x0 + 9, y0 + 10, (0, 0, 0, 255))
        rect(img, x0 + 1, y0 + 1, x0 + 8, y0 + 9, WHITE)
    for y in (8, 10, 12):
        rect(img, 8, y, 13, y + 1, (90, 90, 90, 255))
    return img


def logo():
    img = blank(89, 28, (255, 255, 255, 255))
    rect(img, 0, 0, 89, 28, (20, 70, 140, 255))
    rect(img, 2, 2, 87, 26, (255, 255, 255, 255))
    blue = (20, 70, 140, 255)
    # A stylised bus: a line with three taps, and "VRD" drawn in strokes.
    rect(img, 6, 20, 83, 22, blue)
    for x in (14, 44, 74):
        rect(img, x, 14, x + 2, 20, blue)
    line(img, 24, 6, 29, 17, blue, 2.2)
    line(img, 34, 6, 29, 17, blue, 2.2)
    line(img, 38, 6, 38, 17, blue, 2.2)
    line(img, 38, 6, 45, 7, blue, 2.2)
    line(img, 45, 7, 45, 11, blue, 2.2)
    line(img, 45, 11, 38, 12, blue, 2.2)
    line(img, 39, 12, 46, 17, blue, 2.2)
    line(img, 52, 6, 52, 17, blue, 2.2)
    line(img, 52, 6, 58, 8, blue, 2.2)
    line(img, 58, 8, 60, 12, blue, 2.2)
    line(img, 60, 12, 58, 16, blue, 2.2)
    line(img, 58, 16, 52, 17, blue, 2.2)
    return img


write_ico("vrd.ico", [program_icon(32), program_icon(16)])
write_ico("log_error.ico", [error_icon(16)])
write_ico("log_warning.ico", [warning_icon(16)])
write_ico("log_information.ico", [information_icon(16)])
write_bmp("log_copy.bmp", copy_image())
write_bmp("logo.bmp", logo())
