"""Writers of the Windows picture files the programs' resources hold: icons of 32-bit images
with their AND mask, and 24-bit bitmaps; and the drawing the resource scripts share. An image
is a list of rows, top row first, of (r, g, b) or (r, g, b, a) pixels; the files store the rows
bottom up. Shapes are drawn in place, pixel centres at (x + 0.5, y + 0.5)."""
import math
import struct

WHITE = (255, 255, 255, 255)
BLACK = (0, 0, 0, 255)
CYAN = (0, 255, 255, 255)


def paint(width, height, colour_at):
    """An image whose pixel at (x, y) is colour_at(x, y, width, height)."""
    return [[colour_at(x, y, width, height) for x in range(width)] for y in range(height)]


def blank(w, h, colour=(0, 0, 0, 0)):
    return [[colour for _ in range(w)] for _ in range(h)]


def from_map(rows, colours):
    """An image of a character map: one string a row, each character a key of colours."""
    return [[colours[ch] for ch in row] for row in rows]


def rect(img, x0, y0, x1, y1, colour):
    """Fills x0 <= x < x1, y0 <= y < y1 (bounds truncated to whole pixels), clipped."""
    for y in range(max(0, int(y0)), min(len(img), int(y1))):
        for x in range(max(0, int(x0)), min(len(img[0]), int(x1))):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    """The one-pixel outline of rect's rectangle."""
    rect(img, x0, y0, x1, y0 + 1, colour)
    rect(img, x0, y1 - 1, x1, y1, colour)
    rect(img, x0, y0, x0 + 1, y1, colour)
    rect(img, x1 - 1, y0, x1, y1, colour)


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


def triangle(img, colour):
    """An upright triangle filling the image, apex on the top row but one."""
    h = len(img)
    w = len(img[0])
    for y in range(1, h - 1):
        half = (y - 1) * (w / 2 - 1) / (h - 3)
        for x in range(w):
            if abs(x + 0.5 - w / 2) <= half + 0.5:
                img[y][x] = colour


def line(img, x0, y0, x1, y1, colour, width=1.5):
    """A stroke of the given width from (x0, y0) to (x1, y1) with round ends."""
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


def strokes(img, colour, width, *paths):
    """Each path, a list of points, drawn as lines from point to point."""
    for path in paths:
        for (x0, y0), (x1, y1) in zip(path, path[1:]):
            line(img, x0, y0, x1, y1, colour, width)


def error_icon(n):
    """The error level's mark: a white cross on a red disc."""
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (200, 30, 30, 255))
    line(img, n * 0.3, n * 0.3, n * 0.7, n * 0.7, WHITE, n / 8)
    line(img, n * 0.7, n * 0.3, n * 0.3, n * 0.7, WHITE, n / 8)
    return img


def information_icon(n):
    """The information level's mark: a white "i" on a blue disc."""
    img = blank(n, n)
    disc(img, n / 2, n / 2, n / 2 - 0.5, (30, 90, 200, 255))
    rect(img, n // 2 - 1, n * 7 // 16, n // 2 + 1, n * 13 // 16, WHITE)
    rect(img, n // 2 - 1, n * 3 // 16, n // 2 + 1, n * 5 // 16 + 1, WHITE)
    return img


def warning_icon(n, stem_top, stem_bottom, half=1):
    """The warning level's mark: a black "!" on an amber triangle; its stem runs over rows
    stem_top to stem_bottom, the stem and the dot 2 * half pixels wide."""
    img = blank(n, n)
    triangle(img, (240, 190, 20, 255))
    rect(img, n // 2 - half, stem_top, n // 2 + half, stem_bottom, BLACK)
    rect(img, n // 2 - half, n * 3 // 4, n // 2 + half, n * 3 // 4 + 2 * half, BLACK)
    return img


def _dib32(img, transparent_mask, record_image_size):
    h = len(img)
    w = len(img[0])
    pixels = b"".join(struct.pack("BBBB", b, g, r, a) for row in reversed(img) for (r, g, b, a) in row)
    stride = ((w + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(stride)
        if transparent_mask:
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    size = len(pixels) + len(mask) if record_image_size else 0
    # The height counts the colour image and the mask.
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, size, 0, 0, 0, 0)
    return header + pixels + bytes(mask)


def ico_bytes(images, transparent_mask=True, record_image_size=False):
    """An icon file of the images, in order. transparent_mask sets the mask's bits where a
    pixel's alpha is 0 (otherwise the mask is clear and alpha alone decides);
    record_image_size fills in each image's size in its header."""
    blobs = [_dib32(img, transparent_mask, record_image_size) for img in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", len(img[0]) % 256, len(img) % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def bmp_bytes(img):
    """A 24-bit bitmap file of the image at 72 dpi; alpha is dropped."""
    h = len(img)
    w = len(img[0])
    stride = (w * 3 + 3) & ~3
    rows = b""
    for row in reversed(img):
        data = b"".join(struct.pack("BBB", px[2], px[1], px[0]) for px in row)
        rows += data + b"\0" * (stride - len(data))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


def write_ico(path, images, **options):
    with open(path, "wb") as f:
        f.write(ico_bytes(images, **options))


def write_bmp(path, img):
    with open(path, "wb") as f:
        f.write(bmp_bytes(img))
