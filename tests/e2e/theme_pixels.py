#!/usr/bin/env python3
"""Colours in a window's screenshot (8-bit binary PPM) against a colour scheme.

  role   SCHEME ROLE              prints the scheme's active colour for the
                                  palette role (Window, Base, Highlight, ...)
                                  as #rrggbb; SCHEME "light" is Qt's own
                                  palette, the one a desktop without a theme
                                  gives
  color  FILE X Y                 prints the pixel's colour as #rrggbb
  ink    FILE X0 Y0 X1 Y1 COLOR...
                                  prints "FILL INK RATIO": the commonest
                                  colour of the box (the surface text is
                                  written on), the pixel farthest from it
                                  towards the one of the COLORs (#rrggbb)
                                  that contrasts most with it (the cores of
                                  the glyphs written in that colour, not a
                                  shadow a style may put under them) and
                                  their contrast ratio as WCAG 2 measures it
  edge   FILE X0 Y0 X1 Y1 FACE BASE
                                  prints "EDGE RATIO": of the pixels on the
                                  line from X0,Y0 to X1,Y1 (a row or a
                                  column across a control's edge), the one
                                  that stands out most from both the face
                                  and the base colour (#rrggbb), and the
                                  lower of its two contrast ratios
  hue    COLOR COLOR              exit 0 when the two #rrggbb colours are
                                  of one hue (within 12 degrees), as a colour
                                  made lighter or darker for legibility is
                                  of the colour it was made from
"""

import colorsys
import sys

from pixels import read_ppm  # the same screenshots, read one way

# QPalette::ColorRole order, as the scheme files list them.
ROLES = ["WindowText", "Button", "Light", "Midlight", "Dark", "Mid", "Text",
         "BrightText", "ButtonText", "Base", "Window", "Shadow", "Highlight",
         "HighlightedText", "Link", "LinkVisited", "AlternateBase", "NoRole",
         "ToolTipBase", "ToolTipText", "PlaceholderText"]

# The roles of Qt's own light palette these tests look at.
LIGHT = {"Window": "#efefef", "Base": "#ffffff", "WindowText": "#000000",
         "Text": "#000000", "Button": "#efefef", "Highlight": "#308cc6",
         "HighlightedText": "#ffffff"}


def scheme_color(path, role):
    if path == "light":
        return LIGHT[role]
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.partition("=")
            if key.strip() == "active_colors":
                colors = [c.strip() for c in value.split(",")]
                if len(colors) != len(ROLES):
                    sys.exit(f"theme_pixels: {path}: {len(colors)} colours, not {len(ROLES)}")
                c = colors[ROLES.index(role)]
                return "#" + c[-6:].lower()
    sys.exit(f"theme_pixels: {path}: no active_colors")


class Image:
    def __init__(self, path):
        self.width, self.height, self.raw = read_ppm(path)

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            sys.exit(f"theme_pixels: {x},{y} lies outside the {self.width}x{self.height} image")
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)))
    return (lb + 0.05) / (la + 0.05)


def hexof(rgb):
    return "#%02x%02x%02x" % rgb


def parse_hex(text):
    return tuple(int(text.lstrip("#")[i:i + 2], 16) for i in (0, 2, 4))


def ink(img, box, colors):
    x0, y0, x1, y1 = box
    counts = {}
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p = img.at(x, y)
            counts[p] = counts.get(p, 0) + 1
    fill = max(counts, key=counts.get)
    text = max(colors, key=lambda c: contrast(c, fill))
    lighter = luminance(text) > luminance(fill)
    toward = [p for p in counts if (luminance(p) > luminance(fill)) == lighter] or [fill]
    best = max(toward, key=lambda p: contrast(p, fill))
    return fill, best, contrast(best, fill)


def edge(img, x0, y0, x1, y1, face, base):
    if x0 != x1 and y0 != y1:
        sys.exit("theme_pixels: edge: give a row or a column")
    points = [(x, y) for x in range(min(x0, x1), max(x0, x1) + 1)
              for y in range(min(y0, y1), max(y0, y1) + 1)]
    best = max((img.at(x, y) for x, y in points), key=lambda p: min(contrast(p, face), contrast(p, base)))
    return best, min(contrast(best, face), contrast(best, base))


def same_hue(a, b):
    ha, _, sa = colorsys.rgb_to_hls(*(c / 255 for c in a))
    hb, _, sb = colorsys.rgb_to_hls(*(c / 255 for c in b))
    if sa < 0.1 or sb < 0.1:
        return sa < 0.1 and sb < 0.1
    d = abs(ha - hb) * 360
    return min(d, 360 - d) <= 12


def main(argv):
    if len(argv) == 3 and argv[0] == "role":
        print(scheme_color(argv[1], argv[2]))
    elif len(argv) == 4 and argv[0] == "color":
        print(hexof(Image(argv[1]).at(int(argv[2]), int(argv[3]))))
    elif len(argv) >= 7 and argv[0] == "ink":
        box = tuple(int(v) for v in argv[2:6])
        fill, text, ratio = ink(Image(argv[1]), box, [parse_hex(c) for c in argv[6:]])
        print(hexof(fill), hexof(text), "%.2f" % ratio)
    elif len(argv) == 8 and argv[0] == "edge":
        x0, y0, x1, y1 = (int(v) for v in argv[2:6])
        found, ratio = edge(Image(argv[1]), x0, y0, x1, y1, parse_hex(argv[6]), parse_hex(argv[7]))
        print(hexof(found), "%.2f" % ratio)
    elif len(argv) == 3 and argv[0] == "hue":
        sys.exit(0 if same_hue(parse_hex(argv[1]), parse_hex(argv[2])) else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
