// Where a floating window goes when the program puts it back at numbers
// kept from earlier: exactly there, off the screen's edge included, as long
// as the user can still grab it by its caption; otherwise onto the nearest
// monitor, moved as little as it takes. Pure arithmetic on rectangles in one
// unit (the toolkit's device-independent pixels), so that the rule is tested
// without a display.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <vector>

namespace Placement {

struct Monitor {
    // The monitor's rectangle on the screen.
    QRect geometry;
    // The part of it windows may cover (without panels and task bars); an
    // empty one means the whole monitor.
    QRect workArea;
};

// Where a frame's caption lies: `height` rows, below `border` rows of the
// frame's edge.
struct Caption {
    int height = 0;
    int border = 0;
    Caption(int height, int border = 0) : height(height), border(border) {}  // NOLINT: a plain height converts
};

// The caption of a window manager's frame whose widths are `extents`: the
// top strip without the edge above it, which window managers draw as
// thick as the edge of the other sides (the thinnest of them is taken).
Caption CaptionOf(const QMargins& extents);

// Whether enough of the caption of a window whose frame is `frame` lies on
// one monitor to grab it: at least a third of its width and all of its
// height. The caption's rows are those `caption` says (at least one row: a
// window without a window manager's frame is grabbed by its top).
bool IsReachable(const std::vector<Monitor>& monitors, const QRect& frame, Caption caption);

// The monitor a window whose frame is `frame` is nearest to: the one it
// overlaps most, else the one at the shortest distance; the earlier one
// on a tie. -1 when there is none.
int NearestMonitor(const std::vector<Monitor>& monitors, const QRect& frame);

// Where the frame goes: `wanted` itself when it is reachable (or there are
// no monitors to judge by, or it is empty); otherwise moved by the smallest
// move that puts it inside the nearest monitor's work area, and shrunk to
// that work area where it is wider or taller.
QRect Reachable(const std::vector<Monitor>& monitors, const QRect& wanted, Caption caption);

// At a scale s other than 1 the toolkit tells the window manager that the
// window grows in steps of round(s) device pixels from a base size of
// round(base * s), base being the window's base size in its own pixels;
// window managers keep to those steps, so a client of round(n * s) device
// pixels that the steps miss comes out a pixel short (at 1.75: 467 rows
// are 817 pixels, the steps from the default base give 816). The base size,
// in the toolkit's pixels, whose steps meet `client` exactly; 0 where the scale is 1 (every step is one pixel) or none meets it.
QSize ExactBaseSize(const QSize& client, double scale);

}  // namespace Placement
