#!/usr/bin/env python3
"""Draws the program's icon: a small window docking into a bigger one.

Writes app/res/mainicon.ico (one 32x32 image, 32 bits per pixel, BGRA with
an AND mask: the MAINICON resource), app/res/docknodes.png (the same
picture), and the desktop's icon theme sizes in app/res/icons/: the picture
as SVG (docknodes.svg, the hicolor theme's scalable icon) and as PNG at
16, 22, 24, 32, 48, 64, 128 and 256 pixels (docknodes-<size>.png). The
picture is a list of rectangles on a 32x32 grid; at 32 pixels each covers
whole pixels, at other sizes a pixel takes each rectangle's colour in the
share of its area that the rectangle covers. Only the standard library is
used, so the build machine needs nothing extra to redraw it.

  tools/icon/draw_mainicon.py [<dir>]   writes the files (into app/res)
  tools/icon/draw_mainicon.py --check   exits 1 naming every checked-in
                                        file that differs from the drawing

Sections: the picture, the ICO file, the PNG file, the SVG file, main.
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


def shapes():
    """The picture: (x0, y0, x1, y1, colour) rectangles on the 32x32 grid,
    corners inclusive, painted in order, each over what is under it."""
    out = []

    def rect(x0, y0, x1, y1, color):
        out.append((x0, y0, x1, y1, color))

    def frame(x0, y0, x1, y1, color):
        rect(x0, y0, x1, y0, color)
        rect(x0, y1, x1, y1, color)
        rect(x0, y0, x0, y1, color)
        rect(x1, y0, x1, y1, color)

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
            rect(x, 15, x, 15, DOCK_SLOT)
            rect(x, 28, x, 28, DOCK_SLOT)
    for y in range(15, 29):
        if y % 2 == 1:
            rect(14, y, 14, y, DOCK_SLOT)
            rect(25, y, 25, y, DOCK_SLOT)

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
    return out


def draw(size=SIZE):
    """Returns size rows of size RGBA tuples, top row first. A rectangle
    replaces what is under it in the share of each pixel it covers (so at
    32 pixels the result is exactly the grid's)."""
    scale = size / SIZE
    # Premultiplied red, green, blue and alpha, 0..255 as floats.
    px = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for (x0, y0, x1, y1, (r, g, b, a)) in shapes():
        left, top = x0 * scale, y0 * scale
        right, bottom = (x1 + 1) * scale, (y1 + 1) * scale
        k = a / 255.0
        color = (r * k, g * k, b * k, float(a))
        for y in range(int(top), min(size, int(-(-bottom // 1)))):
            cover_y = min(bottom, y + 1) - max(top, y)
            if cover_y <= 0:
                continue
            for x in range(int(left), min(size, int(-(-right // 1)))):
                cover = cover_y * (min(right, x + 1) - max(left, x))
                if cover <= 0:
                    continue
                old = px[y][x]
                px[y][x] = tuple(o + (c - o) * cover for o, c in zip(old, color))
    rows = []
    for row in px:
        out = []
        for (r, g, b, a) in row:
            if a <= 0:
                out.append(TRANSPARENT)
            else:
                out.append(tuple(min(255, int(round(v * 255.0 / a))) for v in (r, g, b))
                           + (int(round(a)),))
        rows.append(out)
    return rows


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
    header = struct.pack(">IIBBBBB", len(px[0]), len(px), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---- the SVG file -----------------------------------------------------------
def svg_bytes():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32" shape-rendering="crispEdges">']
    for (x0, y0, x1, y1, (r, g, b, a)) in shapes():
        opacity = "" if a == 255 else ' fill-opacity="%.3f"' % (a / 255.0)
        lines.append('  <rect x="%d" y="%d" width="%d" height="%d" fill="#%02x%02x%02x"%s/>'
                     % (x0, y0, x1 - x0 + 1, y1 - y0 + 1, r, g, b, opacity))
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode()


# ---- main -------------------------------------------------------------------
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def files():
    """Every file the tool writes: its path under app/res and its bytes."""
    out = {"mainicon.ico": ico_bytes(draw()), "docknodes.png": png_bytes(draw()),
           os.path.join("icons", "docknodes.svg"): svg_bytes()}
    for size in THEME_SIZES:
        out[os.path.join("icons", "docknodes-%d.png" % size)] = png_bytes(draw(size))
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    out = os.path.join(root, "app", "res")
    if sys.argv[1:] == ["--check"]:
        stale = []
        for name, data in files().items():
            try:
                with open(os.path.join(out, name), "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(name)
        for name in stale:
            print("draw_mainicon: app/res/%s is not what the tool draws "
                  "(run tools/icon/draw_mainicon.py)" % name)
        if not stale:
            print("draw_mainicon: %d files as drawn" % len(files()))
        sys.exit(1 if stale else 0)
    if len(sys.argv) > 1:
        out = sys.argv[1]
    for name, data in files().items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
