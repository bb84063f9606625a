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


class Events:
    """Records the events a client hears while a step runs: type, the
    source's name, detail1, in the order they arrive."""

    TYPES = ["object:state-changed", "object:children-changed", "window:activate", "window:deactivate"]

    def __init__(self):
        self.seen = []
        self.sources = []
        self._listener = self._record

    def _record(self, event):
        try:
            name = event.source.name
        except Exception:  # gone by the time it arrives
            name = "?"
        child = ""
        if event.type.startswith("object:children-changed"):
            try:
                child = event.any_data.name
            except Exception:
                child = "?"
        self.seen.append((event.type, name, event.detail1, child))
        self.sources.append(event.source)

    def __enter__(self):
        for t in self.TYPES:
            pyatspi.Registry.registerEventListener(self._listener, t)
        return self

    def __exit__(self, *exc):
        for t in self.TYPES:
            pyatspi.Registry.deregisterEventListener(self._listener, t)

    def pump(self, until=lambda seen: False, seconds=3):
        """Lets events arrive until until(seen) holds or the time is up."""
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            if until(self.seen):
                # A little longer: what comes with it is part of the step.
                end = time.monotonic() + 0.3
                while time.monotonic() < end:
                    context.iteration(False)
                    time.sleep(0.02)
                break
            time.sleep(0.02)
        return self.seen

    def removals_from(self):
        """The objects that announced a child's removal, in order."""
        return [src for (t, _, _, _), src in zip(self.seen, self.sources) if t == "object:children-changed:remove"]

    def of(self, prefix):
        return [(t.split(":")[-1], n, d) for t, n, d, _ in self.seen if t.startswith(prefix)]


def report_events(title, seen):
    print("--- events: %s ---" % title, flush=True)
    for t, n, d, child in seen:
        print("  %s ('%s', %d)%s" % (t, n, d, (" child '%s'" % child) if child else ""), flush=True)


def has_state(acc, state):
    return acc.getState().contains(state)


def containing_window(acc):
    """The nearest frame above acc: the window whose state Orca checks
    before it speaks a focus change."""
    node = acc.parent
    while node is not None and node.getRoleName() not in ("frame", "window", "dialog"):
        node = node.parent
    return node


def node_states(tree):
    """'First node [sel], Second node (expanded) ...' for the rows shown."""
    table = tree.queryTable()
    out = []
    for row in range(table.nRows):
        cell = table.getAccessibleAt(row, 0)
        s = cell.getState()
        marks = []
        if s.contains(pyatspi.STATE_SELECTED):
            marks.append("sel")
        if s.contains(pyatspi.STATE_EXPANDABLE):
            marks.append("expanded" if s.contains(pyatspi.STATE_EXPANDED) else "collapsed")
        out.append(cell.name + (" [%s]" % ",".join(marks) if marks else ""))
    return ", ".join(out)


def do_action(acc, name):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        return False
    return action.doAction(names.index(name))


def check_tree_driving(app, where):
    """Selects each node, collapses and expands 'Second node' through
    AT-SPI; checks what the tree shows afterwards and the events sent."""
    tree = find(app, "tree")
    table = tree.queryTable()
    rows = [table.getAccessibleAt(r, 0).name for r in range(table.nRows)]
    check(rows == ["First node", "Second node", "Third node"], "%s: the tree's rows: %r" % (where, rows))
    check(table.nColumns == 1, "%s: the tree reads as a table of one column" % where)
    previous = [table.getAccessibleAt(r, 0).name for r in table.getSelectedRows()]
    for row, name in enumerate(rows):
        with Events() as events:
            table.addRowSelection(row)
            seen = events.pump(lambda s: any(t.endswith(":selected") and n == name and d == 1
                                             for t, n, d, _ in s))
        report_events("%s: select %s" % (where, name), seen)
        selected = events.of("object:state-changed:selected")
        expected = [("selected", name, 1)] + [("selected", p, 0) for p in previous if p != name]
        check(selected == expected, "%s: selecting %s sends %r: %r" % (where, name, expected, selected))
        now = [table.getAccessibleAt(r, 0).name for r in table.getSelectedRows()]
        check(now == [name], "%s: the tree reads %s as the selected row: %r" % (where, name, now))
        cell = table.getAccessibleAt(row, 0)
        check(has_state(cell, pyatspi.STATE_SELECTED)
              and all(not has_state(table.getAccessibleAt(r, 0), pyatspi.STATE_SELECTED)
                      for r in range(table.nRows) if r != row),
              "%s: only %s carries the selected state" % (where, name))
        previous = now
    second = table.getAccessibleAt(1, 0)
    third = table.getAccessibleAt(2, 0)
    check(second.name == "Second node" and has_state(second, pyatspi.STATE_EXPANDED),
          "%s: Second node starts expanded" % where)
    for action, expanded, nrows in (("Collapse", 0, 2), ("Expand", 1, 3)):
        with Events() as events:
            done = do_action(second, action)
            seen = events.pump(lambda s: any(t.endswith(":expanded") for t, _, _, _ in s))
        report_events("%s: %s Second node" % (where, action.lower()), seen)
        check(done, "%s: Second node offers %s" % (where, action))
        states = [e for e in events.of("object:state-changed") if e[0] in ("expanded", "collapsed")]
        expected = [("expanded", "Second node", expanded), ("collapsed", "Second node", 1 - expanded)]
        check(states == expected, "%s: %s sends %r: %r" % (where, action, expected, states))
        showing = [e for e in events.of("object:state-changed:showing") if e[1] == "Third node"]
        check(showing == [("showing", "Third node", expanded)],
              "%s: Third node's showing follows: %r" % (where, showing))
        rows_changed = [(t.split(":")[-1], c) for t, n, _, c in events.seen if t.startswith("object:children-changed")]
        check(rows_changed == [("add" if expanded else "remove", "Third node")],
              "%s: Third node's row %s the tree: %r" % (where, "joins" if expanded else "leaves", rows_changed))
        check(has_state(second, pyatspi.STATE_EXPANDED) == bool(expanded)
              and has_state(second, pyatspi.STATE_COLLAPSED) == (not expanded),
              "%s: after %s Second node reads %s" % (where, action, "expanded" if expanded else "collapsed"))
        check(table.nRows == nrows, "%s: after %s the tree shows %d rows" % (where, action, table.nRows))
        check(has_state(third, pyatspi.STATE_SHOWING) == bool(expanded),
              "%s: after %s Third node is %sshowing" % (where, action, "" if expanded else "not "))
    print("  %s: %s" % (where, node_states(tree)), flush=True)


def selected_names(selection):
    return [selection.getSelectedChild(i).name for i in range(selection.nSelectedChildren)]


def check_selection_driving(app, where):
    """Selects each node through the tree's Selection interface, as a screen
    reader does, and deselects one; checks what it reads back, what the tree
    shows (read through its table), that the log is untouched, the events
    sent, and each node's level and parent."""
    tree = find(app, "tree")
    table = tree.queryTable()
    interfaces = sorted(tree.get_interfaces())
    # The bridge's own list for the tree, and Selection.
    if not check(interfaces == ["Accessible", "Action", "Component", "Selection", "Table"],
                 "%s: the tree offers Selection besides what it offered: %r" % (where, interfaces)):
        return
    nodes = children(tree)
    check(all("Selection" not in n.get_interfaces() for n in nodes), "%s: no node offers Selection" % where)
    levels = [(n.name, dict(a.split(":", 1) for a in n.getAttributes()).get("level")) for n in nodes]
    check(levels == [("First node", "1"), ("Second node", "1"), ("Third node", "2")],
          "%s: each node reads its level, 1 at the top: %r" % (where, levels))
    check(not any(a.startswith("level:") for a in tree.getAttributes()), "%s: the tree itself has no level" % where)
    # A screen reader counts a node's depth by "node child of": a node points
    # at its parent node, a top-level node at the tree, the tree at nothing.
    parents = [(n.name, [(r.getTarget(0).getRoleName(), r.getTarget(0).name) for r in n.getRelationSet()
                         if r.getRelationType() == pyatspi.RELATION_NODE_CHILD_OF]) for n in nodes]
    check(parents == [("First node", [("tree", "")]), ("Second node", [("tree", "")]),
                      ("Third node", [(nodes[1].getRoleName(), "Second node")])],
          "%s: each node is the child of its parent node, or of the tree: %r" % (where, parents))
    check(not any(r.getRelationType() == pyatspi.RELATION_NODE_CHILD_OF for r in tree.getRelationSet()),
          "%s: the tree is no node's child" % where)

    selection = tree.querySelection()
    log_before = log_lines(app)[0]
    previous = selected_names(selection)
    names = [n.name for n in nodes]
    for index, name in enumerate(names):
        with Events() as events:
            done = selection.selectChild(index)
            seen = events.pump(lambda s: any(t.endswith(":selected") and n == name and d == 1 for t, n, d, _ in s))
        report_events("%s: Selection selects %s" % (where, name), seen)
        check(done, "%s: selectChild(%d) succeeds" % (where, index))
        selected = events.of("object:state-changed:selected")
        expected = [("selected", name, 1)] + [("selected", p, 0) for p in previous if p != name]
        check(selected == expected, "%s: selecting %s through Selection sends %r: %r" % (where, name, expected, selected))
        now = selected_names(selection)
        check(now == [name] and selection.getSelectedChild(0) == tree.getChildAtIndex(index),
              "%s: Selection reads %s as the one selected child: %r" % (where, name, now))
        flags = [selection.isChildSelected(i) for i in range(len(names))]
        check(flags == [i == index for i in range(len(names))], "%s: isChildSelected: %r" % (where, flags))
        rows = [table.getAccessibleAt(r, 0).name for r in table.getSelectedRows()]
        check(rows == [name] and has_state(nodes[index], pyatspi.STATE_SELECTED),
              "%s: the tree shows %s selected: %r" % (where, name, rows))
        previous = now
    last = names[-1]
    with Events() as events:
        refused = [selection.selectChild(len(names)), selection.selectChild(-1), selection.selectAll()]
        events.pump(seconds=0.5)
    check(refused == [False, False, False] and selected_names(selection) == [last]
          and selection.getSelectedChild(1) is None and not events.of("object:state-changed:selected"),
          "%s: a child out of range and selecting all change nothing: %r" % (where, refused))
    with Events() as events:
        done = selection.deselectSelectedChild(0)
        seen = events.pump(lambda s: any(t.endswith(":selected") for t, _, _, _ in s))
    report_events("%s: Selection deselects %s" % (where, last), seen)
    check(done and selection.nSelectedChildren == 0 and table.getSelectedRows() == [],
          "%s: deselecting %s leaves nothing selected" % (where, last))
    check(events.of("object:state-changed:selected") == [("selected", last, 0)],
          "%s: deselecting sends (%s, 0): %r" % (where, last, events.of("object:state-changed:selected")))
    with Events() as events:
        done = selection.selectChild(len(names) - 1)
        events.pump(lambda s: any(t.endswith(":selected") for t, _, _, _ in s))
    check(done and selected_names(selection) == [last]
          and events.of("object:state-changed:selected") == [("selected", last, 1)],
          "%s: selecting %s again: %r" % (where, last, events.of("object:state-changed:selected")))
    check(log_lines(app)[0] == log_before, "%s: selecting nodes adds nothing to the log" % where)
    print("  %s: %s" % (where, node_states(tree)), flush=True)


def check_focus_window(app, target, where):
    """Focuses target through AT-SPI; its containing window must be active
    when the focus event arrives, as Orca requires before it speaks."""
    with Events() as events:
        ok = target.queryComponent().grabFocus()
        events.pump(lambda s: any(t.endswith(":focused") and n == target.name and d == 1 for t, n, d, _ in s))
    check(ok, "%s: grabFocus on %s '%s' succeeds" % (where, target.getRoleName(), target.name))
    check(has_state(target, pyatspi.STATE_FOCUSED), "%s: '%s' reads as focused" % (where, target.name))
    window = containing_window(target)
    check(window is not None and has_state(window, pyatspi.STATE_ACTIVE) and has_state(window, pyatspi.STATE_SHOWING),
          "%s: the focused object's window %s is active and showing" % (where, window and window.name))
    return events.seen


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
    check([c.name for c in children(tree)] == ["First node", "Second node", "Third node"],
          "the tree exposes its nodes as the rows it shows")
    lines, _, _ = log_lines(app)
    check(lines == ["Memo1"], "the log reads 'Memo1': %r" % lines)
    check_tree_driving(app, "floating")
    check_selection_driving(app, "floating")
    # As a user clicks into the window first: the panel becomes active.
    panel = find(app, "frame", "Form2")
    panel.queryComponent().grabFocus()
    check(wait_for(lambda: panel.getState().contains(pyatspi.STATE_ACTIVE)), "the floating panel is the active window")
    check_focus_window(app, find(panel, "tree item", "Second node") or find(panel, "table cell", "Second node"),
                       "floating")
    # The focus goes back to the log, so that Dock brings it back there.
    check_focus_window(app, find(panel, "text"), "floating")

    # Dock: the panel becomes a frame inside the host, with its title bar.
    # A client that listens (and so caches what the events tell) follows.
    with Events() as events:
        press(find(app, "push button", "Dock"))
        events.pump(lambda s: any(t == "object:children-changed:add" and c == "Form2" for t, _, _, c in s))
        check(wait_for(lambda: docked_into_host(app)), "after Dock the panel is a frame inside the host")
        check(top_level_frames(app) == ["Form1"], "after Dock only the host is a top-level frame")
        events.pump(lambda s: ("object:state-changed:active", "Form2", 1, "") in s)
    report_events("Dock", events.seen)
    changes = [(t.split(":")[-1], n, c) for t, n, _, c in events.seen if t.startswith("object:children-changed")]
    check(("remove", "docknodes", "Form2") in changes and ("add", "", "Form2") in changes,
          "Dock tells the panel left the application's windows and joined the host: %r" % changes)
    check(("object:state-changed:active", "Form2", 1, "") in events.seen,
          "Dock tells the docked frame became active")
    check_report(app, "Dock", 1)
    print("--- accessible tree, docked ---")
    print("\n".join(describe(app)), flush=True)
    panel = find(find(app, "frame", "Form1"), "frame", "Form2")
    bar = find(panel, "title bar")
    check(bar is not None and bar.name == "Form2", "the docked frame has a title bar named 'Form2'")
    check(bar is not None and bar.queryText().getText(0, -1) == "Form2", "the title bar's text is its caption")
    check(has_state(panel, pyatspi.STATE_ACTIVE) and has_state(panel, pyatspi.STATE_RESIZABLE),
          "the docked frame is active and resizable")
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
    check_focus_window(app, find(panel, "tree item", "Second node") or find(panel, "table cell", "Second node"),
                       "docked")
    check_tree_driving(app, "docked")
    check_selection_driving(app, "docked")
    check_focus_window(app, find(panel, "text"), "docked")
    held_close = buttons.get("Close")
    host_client = children(find(app, "frame", "Form1"))[0]

    # Float: back to a top-level frame; the held button is gone, not a crash.
    with Events() as events:
        press(find(app, "push button", "Float"))
        events.pump(lambda s: any(t == "object:children-changed:add" and n == "docknodes" for t, n, _, _ in s))
        check(wait_for(lambda: top_level_frames(app) == ["Form1", "Form2"]),
              "after Float the panel is a top-level frame again")
    report_events("Float", events.seen)
    changes = [(t.split(":")[-1], n, c) for t, n, _, c in events.seen if t.startswith("object:children-changed")]
    removals = events.removals_from()
    check(len(removals) == 2 and removals[0] == panel and removals[1] == host_client,
          "Float tells the title bar left the panel, then the panel left the host: %r" % changes)
    check(("add", "docknodes", "Form2") in changes, "Float tells the panel's window came back: %r" % changes)
    check(("object:state-changed:active", "Form2", 0, "") in events.seen, "Float tells the docked frame is no longer active")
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
