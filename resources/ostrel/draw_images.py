#!/usr/bin/python3
# Draws ostrel's icon (32 and 16 px) and its 28 px high logo strip: a wave over a sync mark.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "images"))
from win_images import paint, write_bmp, write_ico  # noqa: E402

def wave_mark(x, y, w, h):
    s = w / 32.0
    import math
    if abs(y - (16 * s - 8 * s * math.sin(x / w * 2 * math.pi))) < 1.6 * s:
        return (30, 130, 80, 255)            # the reference wave
    if 3 * s <= x <= 6 * s and 4 * s <= y <= 28 * s:
        return (200, 60, 40, 255)            # the sync mark
    return (0, 0, 0, 0)

def logo():
    def colour_at(x, y, w, h):
        import math
        if abs(y - (14 - 9 * math.sin(x / 20.0 * math.pi))) < 1.5:
            return (30, 130, 80)
        if x % 40 < 3 and 3 <= y < 25:
            return (200, 60, 40)
        return (255, 255, 255)
    return paint(120, 28, colour_at)

# Alpha alone makes these transparent: their masks are clear.
write_ico("ostrel.ico", [paint(n, n, wave_mark) for n in (32, 16)], transparent_mask=False, record_image_size=True)
write_bmp("logo.bmp", logo())
