#!/usr/bin/python3
"""Draws the HTML editor's 16 x 16 tool-bar images as 24-bit BMP files from the character maps
of html_editor_images.txt beside this script. Run from this folder; it writes the .bmp files
beside itself."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "..", "tools", "images"))
from win_images import from_map, write_bmp  # noqa: E402

SIZE = 16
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


def read_maps(path):
    """The maps by image id, in file order; a malformed file stops with its line number."""
    maps = {}
    current = None
    with open(path) as f:
        for number, text in enumerate(f, 1):
            text = text.rstrip("\n")
            if not text or text.startswith("#"):
                continue
            if current is None or len(maps[current]) == SIZE:
                if not text.split()[0].isdigit():
                    sys.exit(f"{path}:{number}: an image starts with its id")
                current = int(text.split()[0])
                maps[current] = []
                continue
            if len(text) != SIZE or any(ch not in COLOURS for ch in text):
                sys.exit(f"{path}:{number}: a row is {SIZE} characters of {''.join(COLOURS)}")
            maps[current].append(text)
    short = [image_id for image_id, rows in maps.items() if len(rows) != SIZE]
    if short:
        sys.exit(f"{path}: image {short[0]} has fewer than {SIZE} rows")
    return maps


if __name__ == '__main__':
    for image_id, rows in read_maps(os.path.join(HERE, "html_editor_images.txt")).items():
        write_bmp(f'html_editor_{image_id}.bmp', from_map(rows, COLOURS))
