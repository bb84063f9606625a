#!/usr/bin/env python3
"""Probes of a window's screenshot (8-bit binary PPM) for what X cannot tell.

The docked panel may be drawn inside the host's own X window, so where its
self-drawn caption ends and whether it covers the whole host are only visible
in pixels. The probes that lean on the panel's form layout are given its
numbers, as the caller reads them from the form (LAYOUT below): the tree's
left and right edge, the log's left edge and its last row (it keeps its
height when docked), and a column right of the buttons that has nothing in
it below the log.

  color  FILE X Y             prints "r,g,b"
  inset  FILE BG LAYOUT       prints "X Y": where the docked panel's client
                              area starts inside the host (caption and border
                              above and left of it)
  covers FILE BG TOP          exit 0 when the panel's caption row and border
                              reach the right and bottom edges of the host
  gap    FILE BG LEFT TOP LAYOUT
                              exit 0 when the background shows between the
                              tree and the log and the log begins at its
                              form's left edge, however wide the panel is
                              (anchored left and right)
"""

import sys
from collections import namedtuple

# The panel's form layout in client coordinates, in the order the caller
# passes it.
Layout = namedtuple("Layout", "tree_left tree_right log_left log_bottom clear_x")


def parse_layout(args):
    if len(args) != len(Layout._fields):
        sys.exit(f"pixels: the layout is {' '.join(Layout._fields)}, got {args}")
    return Layout(*(int(v) for v in args))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"pixels: {path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


class Image:
    def __init__(self, path):
        self.width, self.height, self.raw = read_ppm(path)

    def at(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])


def parse_color(text):
    return tuple(int(v) for v in text.split(","))


def fmt(color):
    return ",".join(str(v) for v in color)


def inset(img, bg, layout):
    # Up from below the log, in a column with nothing else in it, to the
    # log's bottom border: its offset from the log's last row is the
    # caption's height.
    x = layout.clear_x
    y = min(layout.log_bottom + 60, img.height - 1)
    while y >= 0 and img.at(x, y) == bg:
        y -= 1
    top = y - layout.log_bottom
    if not 0 < top < 60:
        sys.exit(f"pixels: log bottom border found at y={y}, client top would be {top}")
    # Left from inside the tree across its border to the margin's background:
    # the margin's last pixel column is just left of the tree.
    y_row = top + layout.log_bottom - 76
    x = (layout.tree_left + layout.tree_right) // 2
    base = img.at(x, y_row)
    while x >= 0 and img.at(x, y_row) == base:
        x -= 1
    while x >= 0 and img.at(x, y_row) != bg:
        x -= 1
    left = x - (layout.tree_left - 1)
    if not 0 <= left < 40:
        sys.exit(f"pixels: tree margin found at x={x}, client left would be {left}")
    print(left, top)


def covers(img, bg, top):
    problems = []
    # Between the system-menu icon and the caption buttons, half-way down.
    row = max(1, top // 2)
    caption_gap = [x for x in range(40, img.width - 100) if img.at(x, row) == bg]
    if caption_gap:
        problems.append(f"caption row y={row} shows the background at x={caption_gap[0]}..{caption_gap[-1]}")
    right = [y for y in range(top, img.height) if img.at(img.width - 1, y) == bg]
    if right:
        problems.append(f"right edge x={img.width - 1} shows the background at y={right[0]}..{right[-1]}")
    bottom = [x for x in range(img.width) if img.at(x, img.height - 1) == bg]
    if bottom:
        problems.append(f"bottom edge y={img.height - 1} shows the background at x={bottom[0]}..{bottom[-1]}")
    print("; ".join(problems) if problems else f"caption row y={row} and the right and bottom edges are the panel's in {img.width}x{img.height}")
    return not problems


def gap(img, bg, left, top, layout):
    # The client columns between the tree's right edge and the log's left
    # edge; a log that moved left instead of stretching covers them, one
    # that moved right leaves the background in its first three columns.
    y = top + 200
    a, b = layout.tree_right, layout.log_left
    between = range(left + a, left + b)
    edge = range(left + b, left + b + 3)
    seen = [fmt(img.at(x, y)) for x in between]
    seen_edge = [fmt(img.at(x, y)) for x in edge]
    ok = all(img.at(x, y) == bg for x in between) and all(img.at(x, y) != bg for x in edge)
    print(f"client x={a}..{b - 1} at y=200 shows {' '.join(seen)}, x={b}..{b + 2} shows {' '.join(seen_edge)}, background {fmt(bg)}")
    return ok


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    command, img = argv[1], Image(argv[2])
    if command == "color":
        print(fmt(img.at(int(argv[3]), int(argv[4]))))
    elif command == "inset":
        inset(img, parse_color(argv[3]), parse_layout(argv[4:]))
    elif command == "covers":
        sys.exit(0 if covers(img, parse_color(argv[3]), int(argv[4])) else 1)
    elif command == "gap":
        sys.exit(0 if gap(img, parse_color(argv[3]), int(argv[4]), int(argv[5]), parse_layout(argv[6:])) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
