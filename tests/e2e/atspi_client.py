"""Drives docknodes only through AT-SPI, as a screen reader or GUI test tool
would: reads the accessible tree, presses Dock and Float, reads the log after
each, holds the docked frame's close button across Float, and closes the
docked panel through its title bar.

Run with Debian's python3 (python3-pyatspi) on a session whose accessibility
bus the program also uses. Prints the tree floating and docked, one
PASS/FAIL line per check, and exits non-zero on any failure.
"""

import re
import sys
import time

import pyatspi
from gi.repository import GLib

failures = 0


def check(ok, message):
    global failures
    print(("PASS: " if ok else "FAIL: ") + message, flush=True)
    if not ok:
        failures += 1
    return ok


def wait_for(what, seconds=10):
    """Polls what() until it returns something true; the value or None."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            value = what()
        except Exception:  # objects come and go while the program moves them
            value = None
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.1)


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def role_of(acc):
    """The role name, except that the toolkit's title bar, which AT-SPI has
    no role for and sends as 'text', goes by its own name."""
    role = acc.getRoleName()
    if role == "text" and acc.getLocalizedRoleName() == "title bar":
        return "title bar"
    return role


def find(acc, role, name=None):
    """Depth first: the first object with this role (and name), or None."""
    for child in children(acc):
        if child is None:
            continue
        if role_of(child) == role and (name is None or child.name == name):
            return child
        found = find(child, role, name)
        if found:
            return found
    return None


def describe(acc, depth=0, out=None):
    """The tree as indented 'role 'name'' lines; scroll bars and the memo's
    inner fillers left out, disabled objects marked."""
    out = [] if out is None else out
    role = role_of(acc)
    states = acc.getState()
    mark = "" if states.contains(pyatspi.STATE_ENABLED) else "  (disabled)"
    out.append("%s%s '%s'%s" % ("  " * depth, role, acc.name, mark))
    if role != "text":
        for child in children(acc):
            describe(child, depth + 1, out)
    return out


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name == "docknodes":
            return app
    return None


def log_lines(app):
    memo = find(app, "text")
    text = memo.queryText()
    lines = text.getText(0, -1).split("\n")
    # The log keeps an empty line after its last one, ready for the next.
    while lines and lines[-1] == "":
        lines.pop()
    return lines, text.caretOffset, text.characterCount


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def top_level_frames(app):
    return sorted(c.name for c in children(app) if c is not None and c.getRoleName() == "frame")


def docked_into_host(app):
    host = find(app, "frame", "Form1")
    return host is not None and find(host, "frame", "Form2") is not None


REPORT = re.compile(r"^(First|Second|Third) node's Address : \t0x[0-9A-F]{8,}$")


def check_report(app, command, expected_groups):
    lines, caret, length = log_lines(app)
    groups = [i for i, line in enumerate(lines) if line == command]
    check(len(groups) == expected_groups, "log holds %d '%s' lines: %r" % (expected_groups, command, lines[-4:]))
    if groups:
        report = lines[groups[-1] + 1 : groups[-1] + 4]
        names = [line.split("'")[0] for line in report]
        check(names == ["First node", "Second node", "Third node"] and all(REPORT.match(l) for l in report),
              "after %s the log reads the three report lines: %r" % (command, report))
    check(0 <= caret <= length, "the log reports its caret: %d of %d" % (caret, length))


def focus_reported(target, roles):
    """Moves the focus to target through AT-SPI and waits until the program
    announces an object of one of these roles as focused; the roles the
    focus events named."""
    seen = []
    listener = lambda event: seen.append(role_of(event.source)) if event.detail1 else None
    pyatspi.Registry.registerEventListener(listener, "object:state-changed:focused")
    try:
        target.queryComponent().grabFocus()
        deadline = time.monotonic() + 5
        context = GLib.MainContext.default()
        while not set(roles) & set(seen) and time.monotonic() < deadline:
            context.iteration(False)
            time.sleep(0.02)
    finally:
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:focused")
    return seen


def main():
    app = wait_for(application, 30)
    if not check(app is not None, "the program is on the accessibility bus"):
        return 1
    wait_for(lambda: top_level_frames(app) == ["Form1", "Form2"])

    # Floating: two windows, controls named, no tree header.
    print("--- accessible tree, floating ---")
    print("\n".join(describe(app)), flush=True)
    check(top_level_frames(app) == ["Form1", "Form2"], "both forms are frames named by their captions")
    panel = find(app, "frame", "Form2")
    check(find(panel, "title bar") is None, "a floating form has no title bar of ours")
    tree = find(panel, "tree")
    check(find(tree, "table column header") is None, "the tree exposes no column header")
    check([c.name for c in children(tree)] == ["First node", "Second node"]
          and [c.name for c in children(children(tree)[1])] == ["Third node"],
          "the tree exposes its nodes nested")
    lines, _, _ = log_lines(app)
    check(lines == ["Memo1"], "the log reads 'Memo1': %r" % lines)

    # Dock: the panel becomes a frame inside the host, with its title bar.
    press(find(app, "push button", "Dock"))
    check(wait_for(lambda: docked_into_host(app)), "after Dock the panel is a frame inside the host")
    check(top_level_frames(app) == ["Form1"], "after Dock only the host is a top-level frame")
    check_report(app, "Dock", 1)
    print("--- accessible tree, docked ---")
    print("\n".join(describe(app)), flush=True)
    panel = find(find(app, "frame", "Form1"), "frame", "Form2")
    bar = find(panel, "title bar")
    check(bar is not None and bar.name == "Form2", "the docked frame has a title bar named 'Form2'")
    buttons = {c.name: c for c in children(bar)} if bar else {}
    check(sorted(buttons) == ["Close", "Maximize", "Minimize", "System menu"],
          "the title bar shows its buttons: %s" % sorted(buttons))
    check(all(b.getState().contains(pyatspi.STATE_ENABLED) for b in buttons.values()),
          "the system menu enables every button of a normal frame")
    # The host, active since start-up, keeps the focus in the docked panel.
    seen = focus_reported(find(panel, "tree"), ["tree", "table cell"])
    check({"tree", "table cell"} & set(seen), "focus moving to the docked tree is reported: %r" % seen)
    seen = focus_reported(find(panel, "text"), ["text"])
    check("text" in seen, "focus moving to the docked log is reported: %r" % seen)
    held_close = buttons.get("Close")

    # Float: back to a top-level frame; the held button is gone, not a crash.
    press(find(app, "push button", "Float"))
    check(wait_for(lambda: top_level_frames(app) == ["Form1", "Form2"]), "after Float the panel is a top-level frame again")
    check(find(find(app, "frame", "Form1"), "frame") is None, "after Float the host holds no frame")
    check_report(app, "Float", 1)
    try:
        stale = held_close.name
        stale_ok = stale == ""
    except Exception:
        stale_ok = True
    check(stale_ok, "the close button held across Float no longer answers as a button")
    check(application() is not None and find(app, "push button", "Dock") is not None,
          "the program still answers after the stale reference was used")
    # The panel comes back active; its frame's focus action would activate
    # it otherwise.
    panel = find(app, "frame", "Form2")
    panel.queryComponent().grabFocus()
    check(wait_for(lambda: panel.getState().contains(pyatspi.STATE_ACTIVE)), "the floating panel is the active window")
    tree = find(panel, "tree")
    seen = focus_reported(tree, ["tree", "table cell"])
    check({"tree", "table cell"} & set(seen), "focus moving to the floating tree is reported: %r" % seen)
    check(tree.getState().contains(pyatspi.STATE_FOCUSED), "the floating tree reads as focused")

    # Dock again and close the panel through its title bar.
    press(find(app, "push button", "Dock"))
    check(wait_for(lambda: docked_into_host(app)), "docked again")
    check_report(app, "Dock", 2)
    panel = find(find(app, "frame", "Form1"), "frame", "Form2")
    close = find(find(panel, "title bar"), "push button", "Close")
    press(close)
    hidden = wait_for(lambda: not find(find(app, "frame", "Form1"), "frame", "Form2")
                      .getState().contains(pyatspi.STATE_SHOWING))
    check(bool(hidden), "pressing the docked frame's close button hides the panel")
    check(find(app, "frame", "Form1").getState().contains(pyatspi.STATE_SHOWING), "the host stays open")

    print("atspi: %d failed" % failures, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
