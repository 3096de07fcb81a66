#!/usr/bin/python3
"""Draws findery's pictures: the program and tray icon, the warning icon of the discovery dialog,
its message-level and device-type icons and the logo (cyan is its transparent colour). Run from
this folder; it writes the .ico and .bmp files beside itself."""
import math
import struct

WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
CYAN = (0, 255, 255, 255)
BLUE = (20, 70, 140, 255)


def blank(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def disc(img, cx, cy, r, colour):
    for y, row in enumerate(img):
        for x in range(len(row)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                row[x] = colour


def ring(img, cx, cy, r, width, colour):
    for y, row in enumerate(img):
        for x in range(len(row)):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if r - width / 2 <= d <= r + width / 2:
                row[x] = colour


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, int(y0)), min(len(img), int(y1))):
        for x in range(max(0, int(x0)), min(len(img[0]), int(x1))):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    rect(img, x0, y0, x1, y0 + 1, colour)
    rect(img, x0, y1 - 1, x1, y1, colour)
    rect(img, x0, y0, x0 + 1, y1, colour)
    rect(img, x1 - 1, y0, x1, y1, colour)


def triangle(img, colour):
    h = len(img)
    w = len(img[0])
    for y in range(1, h - 1):
        half = (y - 1) * (w / 2 - 1) / (h - 3)
        for x in range(w):
            if abs(x + 0.5 - w / 2) <= half + 0.5:
                img[y][x] = colour


def line(img, x0, y0, x1, y1, colour, width=1.5):
    dx, dy = x1 - x0, y1 - y0
    length = dx * dx + dy * dy
    lo_x, hi_x = int(max(0, min(x0, x1) - width)), int(min(len(img[0]), max(x0, x1) + width + 1))
    lo_y, hi_y = int(max(0, min(y0, y1) - width)), int(min(len(img), max(y0, y1) + width + 1))
    for y in range(lo_y, hi_y):
        for x in range(lo_x, hi_x):
            px, py = x + 0.5, y + 0.5
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length))
            if math.hypot(px - (x0 + t * dx), py - (y0 + t * dy)) <= width / 2:
                img[y][x] = colour


def dib32(img):
    h = len(img)
    w = len(img[0])
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(struct.pack("BBBB", b, g, r, a) for row in reversed(img) for (r, g, b, a) in row)
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_ico(path, images):
    blobs = [dib32(img) for img in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, blob in zip(images, blobs):
        w = len(img[0])
        h = len(img)
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(path, "wb") as f:
        f.write(out + b"".join(blobs))


def write_bmp(path, img):
    h = len(img)
    w = len(img[0])
    stride = (w * 3 + 3) & ~3
    rows = b""
    for row in reversed(img):
        data = b"".join(struct.pack("BBB", b, g, r) for (r, g, b, _) in row)
        rows += data + b"\0" * (stride - len(data))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54) + info + rows)


def error_icon(n):
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (200, 30, 30, 255))
    line(img, n * 0.3, n * 0.3, n * 0.7, n * 0.7, WHITE, n / 8)
    line(img, n * 0.7, n * 0.3, n * 0.3, n * 0.7, WHITE, n / 8)
    return img


def warning_icon(n):
    img = blank(n, n)
    triangle(img, (240, 190, 20, 255))
    bar = max(1, n // 16)
    rect(img, n // 2 - bar, n * 3 // 8, n // 2 + bar, n * 11 // 16, BLACK)
    rect(img, n // 2 - bar, n * 3 // 4, n // 2 + bar, n * 3 // 4 + 2 * bar, BLACK)
    return img


def information_icon(n):
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (30, 90, 200, 255))
    rect(img, n // 2 - 1, n * 7 // 16, n // 2 + 1, n * 13 // 16, WHITE)
    rect(img, n // 2 - 1, n * 3 // 16, n // 2 + 1, n * 5 // 16 + 1, WHITE)
    return img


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
    # F
    line(img, 5, 3, 5, 15, BLUE, w)
    line(img, 5, 3, 11, 3, BLUE, w)
    line(img, 5, 9, 10, 9, BLUE, w)
    # i
    line(img, 15, 7, 15, 15, BLUE, w)
    rect(img, 14, 3, 16, 5, red)
    # n
    line(img, 20, 7, 20, 15, BLUE, w)
    line(img, 20, 8, 25, 7, BLUE, w)
    line(img, 25, 7, 26, 9, BLUE, w)
    line(img, 26, 9, 26, 15, BLUE, w)
    # d
    ring(img, 33, 11.5, 3.5, w, BLUE)
    line(img, 37, 3, 37, 15, BLUE, w)
    # e
    ring(img, 45, 11.5, 3.5, w, BLUE)
    line(img, 41.5, 11.5, 48.5, 11.5, BLUE, w)
    rect(img, 46, 12, 50, 14, CYAN)
    # r
    line(img, 53, 7, 53, 15, BLUE, w)
    line(img, 53, 9, 57, 7, BLUE, w)
    # y
    line(img, 60, 7, 63, 15, BLUE, w)
    line(img, 66, 7, 61, 19, BLUE, w)
    # a small magnifier
    ring(img, 76, 8, 4, 1.8, red)
    line(img, 79, 11, 83, 15, red, 2.2)
    return img


write_ico("findery.ico", [program_icon(48), program_icon(32), program_icon(16)])
write_ico("warning.ico", [warning_icon(256), warning_icon(48), warning_icon(32), warning_icon(16)])
write_ico("level_information.ico", [information_icon(16)])
write_ico("level_warning.ico", [warning_icon(16)])
write_ico("level_error.ico", [error_icon(16)])
write_ico("device_other.ico", [device_icon((200, 200, 200, 255), (120, 120, 120, 255), question)])
write_ico("device_gateway.ico", [device_icon((210, 225, 245, 255), BLUE, antenna)])
write_ico("device_module.ico", [device_icon((215, 240, 215, 255), (40, 150, 60, 255), leds)])
write_ico("device_adapter.ico", [device_icon((250, 230, 200, 255), (220, 130, 30, 255), plug)])
write_ico("device_sensor.ico", [device_icon((235, 220, 245, 255), (130, 60, 170, 255), dial)])
write_bmp("logo.bmp", logo())
