#!/usr/bin/env python3
"""Draws the program's simple icons and writes them as .ico files (one
32x32 and one 16x16 image each, 32 bits per pixel with an AND mask), and the
default command-icon images as .BMP files (24x24, 24 bits per pixel; the
pressed image NAME_ON.BMP beside the normal one NAME.BMP).

    make_icons.py OUTPUT_FOLDER
"""

import os
import struct
import sys

# name: (body colour, glyph)
ICONS = {
    "terminal.ico": ((0x30, 0x60, 0xC0), "screen"),
    "directory.ico": ((0x20, 0x90, 0x40), "book"),
    "new_entry.ico": ((0xE0, 0xC0, 0x20), "plus"),
    "entry.ico": ((0x80, 0x80, 0x80), "phone"),
    "dialer.ico": ((0xC0, 0x40, 0x30), "phone"),
    "debugger.ico": ((0x90, 0x30, 0xB0), "bug"),
    "backlog.ico": ((0x20, 0x90, 0xA0), "lines"),
    "line_editor.ico": ((0xD0, 0x70, 0x20), "pen"),
}


# Default command-icon images: file stem, colour, glyph.
COMMAND_IMAGES = [
    ("LEFT", (0x40, 0x40, 0xA0), "left"),
    ("RIGHT", (0x40, 0x40, 0xA0), "right"),
    ("NET", (0x20, 0x90, 0x40), "book"),
    ("TEXT", (0x30, 0x60, 0xC0), "lines"),
    ("EDIT", (0xD0, 0x70, 0x20), "pen"),
    ("MACRO", (0x90, 0x30, 0xB0), "bug"),
    ("DOWN", (0x20, 0x90, 0xA0), "down"),
    ("UP", (0x20, 0x90, 0xA0), "up"),
    ("HELP", (0xE0, 0xC0, 0x20), "plus"),
    ("CLOSE", (0xC0, 0x40, 0x30), "cross"),
]


def inside_glyph(glyph, x, y):
    """Glyph shapes on a 0..1 square."""
    if glyph in ("left", "right", "up", "down"):
        u, v = {"left": (x, y), "right": (1 - x, y), "up": (y, x), "down": (1 - y, x)}[glyph]
        return 0.25 <= u <= 0.75 and abs(v - 0.5) <= (u - 0.25) * 0.6
    if glyph == "cross":
        return 0.2 <= x <= 0.8 and (abs(x - y) < 0.08 or abs(x + y - 1) < 0.08)
    if glyph == "screen":
        return 0.2 <= x <= 0.8 and 0.25 <= y <= 0.7 and not (0.28 <= x <= 0.72 and 0.32 <= y <= 0.62) \
            or (0.32 <= x <= 0.6 and abs(y - 0.4) < 0.03) or (0.32 <= x <= 0.5 and abs(y - 0.5) < 0.03)
    if glyph == "book":
        return 0.25 <= x <= 0.75 and 0.2 <= y <= 0.8 and not (0.47 <= x <= 0.53)
    if glyph == "plus":
        return (abs(x - 0.5) < 0.08 and 0.2 <= y <= 0.8) or (abs(y - 0.5) < 0.08 and 0.2 <= x <= 0.8)
    if glyph == "phone":
        return (0.2 <= x <= 0.8 and 0.55 <= y <= 0.8) or (0.3 <= x <= 0.7 and 0.25 <= y <= 0.4)
    if glyph == "bug":
        return (x - 0.5) ** 2 / 0.04 + (y - 0.55) ** 2 / 0.07 <= 1 or (abs(x - 0.5) > 0.2 and abs(y - 0.55) < 0.03)
    if glyph == "lines":
        return 0.2 <= x <= 0.8 and any(abs(y - r) < 0.04 for r in (0.3, 0.45, 0.6, 0.75))
    if glyph == "pen":
        return abs((x - 0.2) - (0.8 - y)) < 0.08 and 0.2 <= x <= 0.8
    return False


def image(size, colour, glyph):
    pixels = bytearray()
    mask = bytearray()
    row_bytes = ((size + 31) // 32) * 4
    for row in range(size - 1, -1, -1):  # bottom-up
        mask_row = bytearray(row_bytes)
        for col in range(size):
            x = (col + 0.5) / size
            y = (row + 0.5) / size
            edge = min(x, y, 1 - x, 1 - y)
            if edge < 0.04:
                r, g, b, a = 0, 0, 0, 0
                mask_row[col // 8] |= 0x80 >> (col % 8)
            elif edge < 0.09:
                r, g, b, a = 0x20, 0x20, 0x20, 0xFF
            elif inside_glyph(glyph, x, y):
                r, g, b, a = 0xFF, 0xFF, 0xFF, 0xFF
            else:
                r, g, b, a = colour[0], colour[1], colour[2], 0xFF
            pixels += bytes((b, g, r, a))
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def icon_file(colour, glyph):
    images = [(32, image(32, colour, glyph)), (16, image(16, colour, glyph))]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def bitmap_file(size, colour, glyph, pressed):
    """A .BMP file: file header, 40-byte information header, bottom-up rows."""
    rows = bytearray()
    stride = (size * 3 + 3) // 4 * 4
    face = tuple(c // 2 for c in colour) if pressed else colour
    for row in range(size - 1, -1, -1):
        line = bytearray()
        for col in range(size):
            x = (col + 0.5) / size
            y = (row + 0.5) / size
            edge = min(x, y, 1 - x, 1 - y)
            if edge < 0.05:
                r, g, b = (0x40, 0x40, 0x40) if pressed else (0xFF, 0xFF, 0xFF)
            elif inside_glyph(glyph, x, y):
                r, g, b = 0xFF, 0xFF, 0xFF
            else:
                r, g, b = face
            line += bytes((b, g, r))
        rows += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(rows), 0, 0, 0, 0)
    offset = 14 + len(info)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + bytes(rows)


def main(argv):
    if len(argv) != 1:
        print("usage: make_icons.py OUTPUT_FOLDER", file=sys.stderr)
        return 2
    os.makedirs(argv[0], exist_ok=True)
    for name, (colour, glyph) in ICONS.items():
        with open(os.path.join(argv[0], name), "wb") as f:
            f.write(icon_file(colour, glyph))
    for stem, colour, glyph in COMMAND_IMAGES:
        for pressed, name in ((False, stem + ".BMP"), (True, stem + "_ON.BMP")):
            with open(os.path.join(argv[0], name), "wb") as f:
                f.write(bitmap_file(24, colour, glyph, pressed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
