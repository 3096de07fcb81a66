#!/usr/bin/python3
"""Draws kt6config's pictures: the program icon and the advanced dialog's up and down arrows
(cyan is their transparent colour). Run from this folder; it writes the .ico and .bmp files
beside itself."""
import struct


def blank(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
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
        out += struct.pack("<BBBBHHII", len(img[0]) % 256, len(img) % 256, 0, 0, 1, 32, len(blob), offset)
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


WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
CYAN = (0, 255, 255, 255)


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
