#!/usr/bin/python3
"""Draws findery's pictures: the program and tray icon, the warning icon of the discovery dialog,
its message-level and device-type icons and the logo (cyan is its transparent colour). Run from
this folder; it writes the .ico and .bmp files beside itself."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import (BLACK, CYAN, blank, disc, error_icon, frame, information_icon, line,  # noqa: E402
                        rect, ring, strokes, warning_icon, write_bmp, write_ico)

BLUE = (20, 70, 140, 255)


def warning(n):
    return warning_icon(n, n * 3 // 8, n * 11 // 16, max(1, n // 16))


def program_icon(n):
    """A magnifying glass over a bus line with two taps: looking for devices."""
    img = blank(n, n)
    rect(img, 0, n * 0.78, n, n * 0.88, BLUE)
    for x in (0.15, 0.75):
        rect(img, n * x, n * 0.62, n * x + max(1, n / 10), n * 0.8, BLUE)
    disc(img, n * 0.42, n * 0.38, n * 0.3, (200, 225, 250, 255))
    ring(img, n * 0.42, n * 0.38, n * 0.3, max(1.5, n / 9), BLUE)
    line(img, n * 0.62, n * 0.6, n * 0.9, n * 0.9, (90, 50, 20, 255), max(2, n / 7))
    return img


def device_icon(body, accent, mark):
    """A 16 x 16 box of a device kind: body colour, a coloured top strip and a mark."""
    img = blank(16, 16)
    rect(img, 1, 3, 15, 14, body)
    frame(img, 1, 3, 15, 14, (60, 60, 60, 255))
    rect(img, 2, 4, 14, 6, accent)
    mark(img)
    return img


def leds(img):
    for x in (4, 7, 10):
        rect(img, x, 9, x + 2, 11, (40, 200, 60, 255))


def antenna(img):
    leds(img)
    line(img, 12, 3, 14, 0, (60, 60, 60, 255), 1.2)


def plug(img):
    rect(img, 6, 8, 10, 12, (60, 60, 60, 255))
    rect(img, 7, 12, 9, 16, (60, 60, 60, 255))


def dial(img):
    ring(img, 8, 10, 2.6, 1.2, (60, 60, 60, 255))
    line(img, 8, 10, 9.5, 8, (200, 30, 30, 255), 1.0)


def question(img):
    line(img, 6, 8, 8, 7.5, BLACK, 1.4)
    line(img, 8, 7.5, 10, 8.5, BLACK, 1.4)
    line(img, 10, 8.5, 8, 10.5, BLACK, 1.4)
    rect(img, 7, 12, 9, 13, BLACK)


def logo():
    """The service's name in strokes beside a small bus, on cyan (transparent)."""
    img = blank(89, 28, CYAN)
    rect(img, 2, 22, 87, 24, BLUE)
    for x in (8, 44, 80):
        rect(img, x, 18, x + 2, 22, BLUE)
    red = (200, 30, 30, 255)
    w = 2.0
    # F, i, n
    strokes(img, BLUE, w, [(5, 3), (5, 15)], [(5, 3), (11, 3)], [(5, 9), (10, 9)], [(15, 7), (15, 15)])
    rect(img, 14, 3, 16, 5, red)
    strokes(img, BLUE, w, [(20, 7), (20, 15)], [(20, 8), (25, 7), (26, 9), (26, 15)])
    # d, e
    ring(img, 33, 11.5, 3.5, w, BLUE)
    line(img, 37, 3, 37, 15, BLUE, w)
    ring(img, 45, 11.5, 3.5, w, BLUE)
    line(img, 41.5, 11.5, 48.5, 11.5, BLUE, w)
    rect(img, 46, 12, 50, 14, CYAN)
    # r, y
    strokes(img, BLUE, w, [(53, 7), (53, 15)], [(53, 9), (57, 7)], [(60, 7), (63, 15)], [(66, 7), (61, 19)])
    # a small magnifier
    ring(img, 76, 8, 4, 1.8, red)
    line(img, 79, 11, 83, 15, red, 2.2)
    return img


write_ico("findery.ico", [program_icon(48), program_icon(32), program_icon(16)])
write_ico("warning.ico", [warning(256), warning(48), warning(32), warning(16)])
write_ico("level_information.ico", [information_icon(16)])
write_ico("level_warning.ico", [warning(16)])
write_ico("level_error.ico", [error_icon(16)])
write_ico("device_other.ico", [device_icon((200, 200, 200, 255), (120, 120, 120, 255), question)])
write_ico("device_gateway.ico", [device_icon((210, 225, 245, 255), BLUE, antenna)])
write_ico("device_module.ico", [device_icon((215, 240, 215, 255), (40, 150, 60, 255), leds)])
write_ico("device_adapter.ico", [device_icon((250, 230, 200, 255), (220, 130, 30, 255), plug)])
write_ico("device_sensor.ico", [device_icon((235, 220, 245, 255), (130, 60, 170, 255), dial)])
write_bmp("logo.bmp", logo())
