"""Writers of the Windows picture files the programs' resources hold: icons of 32-bit images
with their AND mask, and 24-bit bitmaps. An image is a list of rows, top row first, of
(r, g, b) or (r, g, b, a) pixels; the files store the rows bottom up."""
import struct


def paint(width, height, colour_at):
    """An image whose pixel at (x, y) is colour_at(x, y, width, height)."""
    return [[colour_at(x, y, width, height) for x in range(width)] for y in range(height)]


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
