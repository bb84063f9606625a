"""Composes with a real input method (fcitx5's pinyin, started by
docknodes_ime.sh) in the log and in a node's in-place editor, and moves the
panel in the middle of the composition: Dock and Float pressed through
AT-SPI and clicked with the mouse, floating and docked. What the editor
holds afterwards must be what the input method commits when the focus
leaves the editor for another control of the same window (a click there),
measured first for each editor.

Keys and clicks go through the X server with xdotool, as a user's do, so
they reach the input method the way typing does. Run with Debian's python3
(python3-pyatspi). Prints one line per case with the text found, one
PASS/FAIL line per check, and exits non-zero on any failure.
"""

import os
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi_client import application, check, find, log_lines, press, wait_for  # noqa: E402

# Two syllables whose first candidate is a common word; typed, they stay a
# composition until a candidate is chosen or the composition is committed.
SYLLABLES = "nihao"


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


# The toolkit's bridge gives extents in its device-independent pixels; the
# screen's are that many times more.
SCALE = float(os.environ.get("QT_SCALE_FACTOR", "1"))


def click(acc):
    ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = (ext.x + ext.width / 2) * SCALE, (ext.y + ext.height / 2) * SCALE
    xdo("mousemove", str(round(x)), str(round(y)), "click", "1")


def compose():
    xdo("type", "--delay", "100", SYLLABLES)
    # The keys go to the input method over the session bus and its preedit
    # comes back the same way; nothing tells a client when it is shown.
    time.sleep(2.0)


def log_text(app):
    return log_lines(app)[0]


def first_node(app):
    tree = find(app, "tree")
    return tree.queryTable().getAccessibleAt(0, 0) if tree else None


def trigger(app, how, command):
    """Dock or Float, pressed through AT-SPI or clicked; waits for its report."""
    before = len(log_text(app))
    button = find(app, "push button", command)
    if how == "atspi":
        press(button)
    else:
        click(button)
    return wait_for(lambda: len(log_text(app)) >= before + 4 and command in log_text(app)[before:], 10)


def raw_log(app):
    return find(app, "text").queryText().getText(0, -1)


def typed_in_log(before, after):
    """What the log gained at its end between the two texts, up to the next
    line break (where a command's report starts)."""
    if not after.startswith(before):
        return None
    return after[len(before):].split("\n")[0]


def first_node_after(app, command):
    """The first node's text, as the command's report gives it."""
    lines = log_text(app)
    index = len(lines) - 1 - lines[::-1].index(command)
    return lines[index + 1].split("'s Address : ")[0]


def compose_in_log(app):
    memo = find(app, "text")
    click(memo)
    xdo("key", "ctrl+End")
    time.sleep(0.3)
    before = raw_log(app)
    compose()
    return before


def compose_in_node(app):
    node = first_node(app)
    click(node)
    time.sleep(0.3)
    xdo("key", "F2")
    time.sleep(0.5)
    compose()


def docked(app):
    host = find(app, "frame", "Form1")
    return host is not None and find(host, "frame", "Form2") is not None


def main():
    app = wait_for(application, 30)
    if not check(app is not None, "the program is on the accessibility bus"):
        return 1
    wait_for(lambda: find(app, "push button", "Dock"), 10)

    # What the input method commits when the focus leaves the editor for
    # another control in the same window.
    # The commit comes back over the session bus after the focus change: on
    # a loaded machine that takes longer than a fixed pause.
    # The keys of the first composition can still go by the input method
    # while it sets up the program's input context on a loaded machine:
    # nothing, or the first plain keys, reach the log. Such a composition is
    # tried again (twice at most); the check below still fails when no
    # attempt was composed.
    for attempt in range(1, 4):
        before = compose_in_log(app)
        click(first_node(app))
        expected_log = wait_for(lambda: typed_in_log(before, raw_log(app)), 10)
        print("log, focus left by a click on the tree (attempt %d): %r" % (attempt, expected_log), flush=True)
        if expected_log and not SYLLABLES.startswith(expected_log):
            break
    # Its commit differs from the keys typed: the keys went to the input
    # method and came back as its composition, not as plain typing.
    check(bool(expected_log) and expected_log != SYLLABLES,
          "the input method composed in the log and committed %r when the focus left" % expected_log)
    untouched = first_node(app).name
    compose_in_node(app)
    click(find(app, "text"))
    wait_for(lambda: first_node(app).name != untouched, 10)
    node = first_node(app)
    expected_node = node.name if node else None
    print("node, focus left by a click on the log: %r" % expected_node, flush=True)
    check(bool(expected_node) and expected_node != SYLLABLES,
          "the input method composed in a node and committed %r when the focus left" % expected_node)

    # Dock when floating, Float when docked: each case starts where the
    # one before left the panel.
    for how in ("atspi", "mouse"):
        for editor in ("log", "node"):
            for command in ("Dock", "Float"):
                where = "floating" if command == "Dock" else "docked"
                check(docked(app) == (command == "Float"), "the panel is %s before %s" % (where, command))
                if editor == "log":
                    before = compose_in_log(app)
                    check(raw_log(app) == before, "log %s: the composition is pending, not yet in the text" % where)
                else:
                    compose_in_node(app)
                reported = trigger(app, how, command)
                check(bool(reported), "%s pressed (%s) reports" % (command, how))
                if editor == "log":
                    text = typed_in_log(before, raw_log(app))
                    expected = expected_log
                else:
                    text = first_node_after(app, command) if reported else None
                    expected = expected_node
                # Nothing of the composition arrives late, after the report.
                time.sleep(0.5)
                tail = log_text(app)[-4:]
                check(len(tail) == 4 and tail[0] == command and all("'s Address : \t0x" in t for t in tail[1:]),
                      "the log ends with the %s report and nothing after it: %r" % (command, tail))
                print("%s, %s, %s by %s: %r" % (editor, where, command, how, text), flush=True)
                check(text == expected, "%s %s, %s by %s keeps what the input method committed: %r (expected %r)"
                      % (editor, where, command, how, text, expected))
    return 0


if __name__ == "__main__":
    status = main()
    from atspi_client import failures  # noqa: E402
    print("ime: %d failed" % failures, flush=True)
    sys.exit(1 if status or failures else 0)
