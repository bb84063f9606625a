"""Prints the docked panel's drawn frame as the program reports it over
AT-SPI, in screen coordinates, one part a line:

    frame X Y W H          the docked panel's window
    bar X Y W H            its title bar
    button I X Y W H NAME  the title bar's buttons, I counting from 0 in the
                           order of the program's parts (system menu,
                           minimise, restore, maximise, close, those shown)

Exits 1 when no title bar is found (with --dump, printing the accessible
tree then). Names are in the program's language, so
callers go by I. Usage: atspi_frame.py; run with Debian's python3
(python3-pyatspi) on the accessibility bus the program uses.
"""

import sys

import pyatspi


def children(acc):
    return [c for c in (acc.getChildAtIndex(i) for i in range(acc.childCount)) if c is not None]


def is_title_bar(acc):
    # The program names roles in its own language: a title bar is the text
    # object of a frame that holds buttons.
    kids = children(acc) if acc.getRoleName() == "text" else []
    return bool(kids) and all("button" in k.getRoleName() for k in kids)


def walk(acc, found):
    for child in children(acc):
        if is_title_bar(child):
            found.setdefault("bar", child)
        walk(child, found)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return f"{e.x} {e.y} {e.width} {e.height}"


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name != "docknodes":
            continue
        found = {}
        walk(app, found)
        bar = found.get("bar")
        if bar is None:
            continue
        print("frame", extents(bar.parent))
        print("bar", extents(bar))
        for i, button in enumerate(children(bar)):
            print("button", i, extents(button), button.name)
        return 0
    print("no docked title bar")
    if len(sys.argv) > 1 and sys.argv[1] == "--dump":
        def dump(acc, depth):
            print("  " * depth, acc.getRoleName(), "/", acc.getLocalizedRoleName(), "/", acc.name)
            if depth < 5:
                for child in children(acc):
                    dump(child, depth + 1)
        dump(desktop, 0)
    return 1


if __name__ == "__main__":
    sys.exit(main())
