#!/usr/bin/env python3
"""Draws the HTML editor's 16 x 16 tool-bar images as 24-bit BMP files (cyan is transparent).

Each image is a map of characters; run from this folder to write the .bmp files beside it."""
import struct

COLOURS = {
    '.': (0, 255, 255),   # transparent
    'k': (0, 0, 0),
    'g': (128, 128, 128),
    'w': (255, 255, 255),
    'b': (0, 0, 128),
    'r': (192, 0, 0),
    'y': (255, 255, 0),
    'o': (128, 128, 0),
}

IMAGES = {
    1020: [  # scissors
        "................", "....k.....k.....", "....k.....k.....", ".....k...k......",
        ".....k...k......", "......k.k.......", ".......k........", "......k.k.......",
        "....bbb.bbb.....", "...b..b.b..b....", "...b..b.b..b....", "...b..b.b..b....",
        "....bb...bb.....", "................", "................", "................"],
    1021: [  # two pages
        "kkkkkk..........", "kwwwwkk.........", "kwkkwkwk........", "kwwwwkkkkkkk....",
        "kwkkkkwwwwwkk...", "kwwwkwkkkwkwk...", "kwkkkwwwwwkkkk..", "kwwwkwkkkkkwwk..",
        "kkkkkwwwwwwwwk..", ".....wkkkkkkwk..", ".....kwwwwwwwk..", ".....kwkkkkkwk..",
        ".....kwwwwwwwk..", ".....kkkkkkkkk..", "................", "................"],
    1022: [  # clipboard with a page
        "....kkkk........", ".oookwwkooo.....", "okkkkkkkkko.....", "ok.......ko.....",
        "ok.......ko.....", "ok...kkkkkkk....", "ok...kwwwwwkk...", "ok...kwkkkwkwk..",
        "ok...kwwwwwkkkk.", "ok...kwkkkkkwwk.", "ok...kwwwwwwwwk.", "okkkkkwkkkkkkwk.",
        ".....kwwwwwwwwk.", ".....kkkkkkkkkk.", "................", "................"],
    1023: [  # arrow turning left
        "................", "................", "....b...........", "...bb...........",
        "..bbbbbbbb......", ".bbbbbbbbbb.....", "..bbbbbbbbbb....", "...bb.....bbb...",
        "....b......bb...", "...........bb...", "...........bb...", "..........bb....",
        ".........bb.....", "................", "................", "................"],
    1024: [  # arrow turning right
        "................", "................", "...........b....", "...........bb...",
        "......bbbbbbbb..", ".....bbbbbbbbbb.", "....bbbbbbbbbb..", "...bbb.....bb...",
        "...bb......b....", "...bb...........", "...bb...........", "....bb..........",
        ".....bb.........", "................", "................", "................"],
    1050: [  # bold B
        "................", "................", "...kkkkkkk......", "....kkk..kkk....",
        "....kkk...kkk...", "....kkk...kkk...", "....kkk..kkk....", "....kkkkkkk.....",
        "....kkk...kkk...", "....kkk....kkk..", "....kkk....kkk..", "....kkk...kkk...",
        "...kkkkkkkkk....", "................", "................", "................"],
    1051: [  # italic I
        "................", "................", ".......kkkkk....", "........kkk.....",
        "........kkk.....", ".......kkk......", ".......kkk......", "......kkk.......",
        "......kkk.......", ".....kkk........", ".....kkk........", "....kkk.........",
        "...kkkkk........", "................", "................", "................"],
    1052: [  # A with a small A below
        "................", "....kk..........", "...kkkk.........", "..kk..kk........",
        "..kk..kk........", "..kkkkkk........", "..kk..kk........", "..kk..kk........",
        "..kk..kk.b......", "........bbb.....", ".......bb.bb....", ".......bbbbb....",
        ".......bb.bb....", ".......bb.bb....", "................", "................"],
    1053: [  # A with a small A above
        "................", ".........b......", "........bbb.....", ".......bb.bb....",
        ".......bbbbb....", ".......bb.bb....", "....kk..........", "...kkkk.........",
        "..kk..kk........", "..kk..kk........", "..kkkkkk........", "..kk..kk........",
        "..kk..kk........", "..kk..kk........", "................", "................"],
    1054: [  # numbered lines
        "................", ".b..............", "bb...kkkkkkkkk..", ".b..............",
        ".b..............", "bbb.............", "................", "bb...kkkkkkkkk..",
        "..b.............", ".b..............", "bbb.............", "................",
        "bb...kkkkkkkkk..", ".bb.............", "bb..............", "................"],
    1055: [  # bulleted lines
        "................", "................", ".bb..kkkkkkkkk..", ".bb.............",
        "................", "................", ".bb..kkkkkkkkk..", ".bb.............",
        "................", "................", ".bb..kkkkkkkkk..", ".bb.............",
        "................", "................", "................", "................"],
    1056: [  # lines aligned left
        "................", "................", "kkkkkkkkkkkkk...", "................",
        "kkkkkkkkk.......", "................", "kkkkkkkkkkkkk...", "................",
        "kkkkkkkkk.......", "................", "kkkkkkkkkkkkk...", "................",
        "kkkkkkkkk.......", "................", "................", "................"],
    1057: [  # lines aligned right
        "................", "................", "...kkkkkkkkkkkkk", "................",
        ".......kkkkkkkkk", "................", "...kkkkkkkkkkkkk", "................",
        ".......kkkkkkkkk", "................", "...kkkkkkkkkkkkk", "................",
        ".......kkkkkkkkk", "................", "................", "................"],
    1058: [  # lines centred
        "................", "................", ".kkkkkkkkkkkkk..", "................",
        "...kkkkkkkkk....", "................", ".kkkkkkkkkkkkk..", "................",
        "...kkkkkkkkk....", "................", ".kkkkkkkkkkkkk..", "................",
        "...kkkkkkkkk....", "................", "................", "................"],
    1059: [  # arrow pointing right beside lines
        "................", "................", "kkkkkkkkkkkkkk..", "................",
        "b.....kkkkkkkk..", "bb..............", "bbb...kkkkkkkk..", "bb..............",
        "b.....kkkkkkkk..", "................", "kkkkkkkkkkkkkk..", "................",
        "................", "................", "................", "................"],
    1060: [  # arrow pointing left beside lines
        "................", "................", "kkkkkkkkkkkkkk..", "................",
        "..b...kkkkkkkk..", ".bb.............", "bbb...kkkkkkkk..", ".bb.............",
        "..b...kkkkkkkk..", "................", "kkkkkkkkkkkkkk..", "................",
        "................", "................", "................", "................"],
}


def write_bmp(path, rows):
    width, height = 16, 16
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for ch in row.ljust(width, '.')[:width]:
            r, g, b = COLOURS[ch]
            line += bytes((b, g, r))
        line += b'\0' * (stride - len(line))
        pixels += line
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, 'wb') as out:
        out.write(header + info + pixels)


if __name__ == '__main__':
    for image_id, rows in IMAGES.items():
        assert len(rows) == 16, image_id
        write_bmp(f'html_editor_{image_id}.bmp', rows)
