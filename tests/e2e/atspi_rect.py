"""Prints "x y width height" in screen coordinates of the docked panel's
title-bar button with the given name (Close, Maximize, Minimize, Restore, ...),
as the program reports it over AT-SPI; exits 1 when there is none.

Usage: atspi_rect.py NAME
Run with Debian's python3 (python3-pyatspi) on the accessibility bus the
program uses.
"""

import sys

import pyatspi


def children(acc):
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def find_button(acc, name, in_bar=False):
    for child in children(acc):
        is_bar = child.getRoleName() == "text" and child.getLocalizedRoleName() == "title bar"
        if in_bar and child.getRoleName() == "push button" and child.name == name:
            return child
        found = find_button(child, name, in_bar or is_bar)
        if found:
            return found
    return None


def main(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name == "docknodes":
            button = find_button(app, name)
            if button is not None:
                e = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(e.x, e.y, e.width, e.height)
                return 0
    print(f"no title-bar button named {name!r}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
