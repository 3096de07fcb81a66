#!/usr/bin/python3
# Draws busprobe's icon (32 and 16 px) and its 28 px high logo strip: a probe on a bus line.
import struct, zlib

def pixels(width, height, paint):
    return [[paint(x, y, width, height) for x in range(width)] for y in range(height)]

def bus_probe(x, y, w, h):
    s = w / 32.0
    if abs(y - 22 * s) < 1.5 * s:
        return (40, 90, 170, 255)            # the bus line
    if 14 * s <= x <= 18 * s and 6 * s <= y <= 22 * s:
        return (200, 60, 40, 255)            # the probe
    if (x - 16 * s) ** 2 + (y - 6 * s) ** 2 <= (4 * s) ** 2:
        return (230, 170, 30, 255)           # its head
    return (0, 0, 0, 0)

def bmp32(rows):
    height, width = len(rows), len(rows[0])
    data = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    return width, height, data

def icon(sizes):
    entries, images = [], []
    offset = 6 + 16 * len(sizes)
    for size in sizes:
        width, height, data = bmp32(pixels(size, size, bus_probe))
        mask = b'\0' * (((width + 31) // 32) * 4 * height)
        header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
        image = header + data + mask
        entries.append(struct.pack('<BBBBHHII', width, height, 0, 0, 1, 32, len(image), offset))
        images.append(image)
        offset += len(image)
    return struct.pack('<HHH', 0, 1, len(sizes)) + b''.join(entries) + b''.join(images)

def logo():
    def paint(x, y, w, h):
        if abs(y - 20) < 2 and x >= 4:
            return (40, 90, 170)
        for start in range(10, w, 18):
            if start <= x < start + 4 and 6 <= y < 20:
                return (200, 60, 40)
        return (255, 255, 255)
    width, height = 120, 28
    rows = pixels(width, height, paint)
    stride = (width * 3 + 3) & ~3
    data = b''.join(b''.join(bytes((b, g, r)) for (r, g, b) in row).ljust(stride, b'\0') for row in reversed(rows))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data

open('busprobe.ico', 'wb').write(icon([32, 16]))
open('logo.bmp', 'wb').write(logo())
