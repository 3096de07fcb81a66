#!/usr/bin/python3
# Draws ostrel's icon (32 and 16 px) and its 28 px high logo strip: a wave over a sync mark.
import struct, zlib

def pixels(width, height, paint):
    return [[paint(x, y, width, height) for x in range(width)] for y in range(height)]

def wave_mark(x, y, w, h):
    s = w / 32.0
    import math
    if abs(y - (16 * s - 8 * s * math.sin(x / w * 2 * math.pi))) < 1.6 * s:
        return (30, 130, 80, 255)            # the reference wave
    if 3 * s <= x <= 6 * s and 4 * s <= y <= 28 * s:
        return (200, 60, 40, 255)            # the sync mark
    return (0, 0, 0, 0)

def bmp32(rows):
    height, width = len(rows), len(rows[0])
    data = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    return width, height, data

def icon(sizes):
    entries, images = [], []
    offset = 6 + 16 * len(sizes)
    for size in sizes:
        width, height, data = bmp32(pixels(size, size, wave_mark))
        mask = b'\0' * (((width + 31) // 32) * 4 * height)
        header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, 32, 0, len(data) + len(mask), 0, 0, 0, 0)
        image = header + data + mask
        entries.append(struct.pack('<BBBBHHII', width, height, 0, 0, 1, 32, len(image), offset))
        images.append(image)
        offset += len(image)
    return struct.pack('<HHH', 0, 1, len(sizes)) + b''.join(entries) + b''.join(images)

def logo():
    def paint(x, y, w, h):
        import math
        if abs(y - (14 - 9 * math.sin(x / 20.0 * math.pi))) < 1.5:
            return (30, 130, 80)
        if x % 40 < 3 and 3 <= y < 25:
            return (200, 60, 40)
        return (255, 255, 255)
    width, height = 120, 28
    rows = pixels(width, height, paint)
    stride = (width * 3 + 3) & ~3
    data = b''.join(b''.join(bytes((b, g, r)) for (r, g, b) in row).ljust(stride, b'\0') for row in reversed(rows))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data

open('ostrel.ico', 'wb').write(icon([32, 16]))
open('logo.bmp', 'wb').write(logo())
