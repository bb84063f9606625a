#!/usr/bin/env python3
"""Draws the program's icon: a small window docking into a bigger one.

Writes app/res/mainicon.ico (one 32x32 image, 32 bits per pixel, BGRA with
an AND mask: the MAINICON resource) and app/res/docknodes.png (the same
picture for the Linux desktop entry). Only the standard library is used, so
the build machine needs nothing extra to redraw it.

Sections: the picture, the ICO file, the PNG file, main.
"""
import os
import struct
import sys
import zlib

SIZE = 32

# ---- the picture ------------------------------------------------------------
TRANSPARENT = (0, 0, 0, 0)
FRAME = (40, 52, 72, 255)
HOST_TITLE = (46, 104, 184, 255)
HOST_CLIENT = (244, 246, 250, 255)
TREE_LINE = (120, 132, 150, 255)
DOCK_SLOT = (46, 104, 184, 255)
PANEL_TITLE = (232, 130, 30, 255)
PANEL_CLIENT = (255, 244, 226, 255)
SHADOW = (0, 0, 0, 70)
ARROW = (232, 130, 30, 255)


def draw():
    """Returns SIZE rows of SIZE RGBA tuples, top row first."""
    px = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, color):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                px[y][x] = color

    def frame(x0, y0, x1, y1, color):
        for x in range(x0, x1 + 1):
            px[y0][x] = px[y1][x] = color
        for y in range(y0, y1 + 1):
            px[y][x0] = px[y][x1] = color

    # The host window: title bar, client area, a tree on the left and the
    # dashed slot on the right where the panel is about to dock.
    rect(1, 9, 27, 30, HOST_CLIENT)
    rect(1, 9, 27, 12, HOST_TITLE)
    frame(1, 9, 27, 30, FRAME)
    for y, indent in ((16, 4), (19, 6), (22, 6), (25, 4)):
        rect(indent, y, indent + 5, y, TREE_LINE)
    rect(4, 16, 4, 25, TREE_LINE)
    for x in range(14, 26):
        if x % 2 == 0:
            px[15][x] = px[28][x] = DOCK_SLOT
    for y in range(15, 29):
        if y % 2 == 1:
            px[y][14] = px[y][25] = DOCK_SLOT

    # The floating panel, up and to the right, with a soft shadow under it.
    rect(17, 3, 31, 14, SHADOW)
    rect(16, 2, 30, 13, PANEL_CLIENT)
    rect(16, 2, 30, 4, PANEL_TITLE)
    frame(16, 2, 30, 13, FRAME)
    for y in (7, 10):
        rect(19, y, 27, y, TREE_LINE)

    # An arrow from the panel down into the slot.
    rect(20, 16, 21, 22, ARROW)
    for i, y in enumerate(range(23, 26)):
        rect(18 + i, y, 23 - i, y, ARROW)
    return px


# ---- the ICO file -----------------------------------------------------------
def ico_bytes(px):
    # The image is a bottom-up BMP of twice the height: the BGRA colour rows,
    # then the 1-bit AND mask (set = transparent), each row padded to 4 bytes.
    colour = b"".join(
        bytes((b, g, r, a)) for row in reversed(px) for (r, g, b, a) in row)
    mask = bytearray()
    for row in reversed(px):
        bits = 0
        for (_, _, _, a) in row:
            bits = (bits << 1) | (1 if a == 0 else 0)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image),
                        len(directory) + 16)
    return directory + entry + image


# ---- the PNG file -----------------------------------------------------------
def png_bytes(px):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(
            ">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(
        b"\0" + b"".join(bytes(p) for p in row) for row in px)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- main -------------------------------------------------------------------
def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    out = os.path.join(root, "app", "res")
    if len(sys.argv) > 1:
        out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    px = draw()
    with open(os.path.join(out, "mainicon.ico"), "wb") as f:
        f.write(ico_bytes(px))
    with open(os.path.join(out, "docknodes.png"), "wb") as f:
        f.write(png_bytes(px))


if __name__ == "__main__":
    main()
