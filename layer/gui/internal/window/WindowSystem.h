// What the layer asks of the window system beyond Qt's own API: whether
// there is a display to start on, and standard window-manager hints on X11.
// The hints are no-ops on other platforms (offscreen tests).
#pragma once

#include <QPoint>
#include <QSize>

#include <string>

class QColor;
class QMargins;
class QRect;
class QWidget;

namespace WindowSystem {
// Runs before the toolkit starts, which aborts the process when it cannot
// connect: picks the X11 platform under Wayland (the layer places top-level
// windows itself, which Wayland does not allow), and tries the display.
// Returns one line saying what is wrong, or an empty string when the
// toolkit can start.
std::string PrepareDisplay();
// Whether the toolkit will start its X11 platform: asked for by name, or
// left to the toolkit, whose choice is X11 (PrepareDisplay names it in a
// Wayland session).
bool WillUseX11();
// True on X11 with a window manager running (one owns the WM_S0 selection).
bool HasWindowManager();
// Whether the window manager stacks the mapped `window` below the mapped
// `other` (_NET_CLIENT_LIST_STACKING); false when either is not listed or
// the manager keeps no such list.
bool IsStackedBelow(QWidget* window, QWidget* other);
// Asks the window manager to leave the mapped window off the task bar
// (_NET_WM_STATE_SKIP_TASKBAR through the standard client message).
void SkipTaskbar(QWidget* window);
// Names the window an ordinary one (_NET_WM_WINDOW_TYPE_NORMAL alone) in
// place of the utility type the toolkit gives an owned tool window. Kept
// above its owner and hidden with it all the same (it stays transient for
// it), it keeps its minimise button under managers that give a utility
// window none while its owner shows (KWin). Read when the window manager
// takes the window on: set while it is hidden, or right after its first show.
void SetNormalWindowType(QWidget* window);
// The mapped window's frame rectangle on the screen and the frame's widths,
// read from the X server itself (_NET_FRAME_EXTENTS and the client
// window's place) rather than from Qt's cache, which mixes old and new
// values for a moment after every move. Where the window manager sets no
// _NET_FRAME_EXTENTS at all (i3), the frame is the window it reparented the
// client into. False when not known (not X11, not mapped, no window manager
// frame yet). The answer is in the X server's own
// pixels; ToIndependentPixels turns it into the toolkit's device-independent
// pixels, the unit of every rectangle the layer keeps.
bool DeviceFrameRect(QWidget* window, QRect& frame, QMargins& extents);
// How the toolkit maps one monitor's pixels to its own: `ratio` of the X
// server's pixels to one of its own, counted from `origin`, the monitor's
// corner, which is the same place in both units. With one factor for every
// monitor (QT_SCALE_FACTOR, a font DPI) the origin is the screen's corner;
// with a factor per monitor (QT_SCREEN_SCALE_FACTORS) each monitor is
// mapped around its own corner.
struct MonitorScale {
    double ratio = 1.0;
    QPoint origin;
};
// The scale of the monitor that holds `point`, given in the X server's
// pixels or in the toolkit's own; the nearest monitor's when none holds it.
MonitorScale ScaleAtDevicePoint(QPoint point);
MonitorScale ScaleAtPoint(QPoint point);
// Turns a frame rectangle and widths in the X server's pixels into the
// toolkit's device-independent pixels: the frame's corner at the scale of
// the monitor it is on (`at`), the sizes at the window's own ratio.
void ToIndependentPixels(const MonitorScale& at, double windowRatio, QRect& frame, QMargins& extents);
// The way back for a place: where, in the X server's pixels, the client area
// of a frame whose corner is `frameTopLeft` (device-independent, on a
// monitor of scale `at`) lies, given the frame's widths in the X server's
// pixels. A frame read with ToIndependentPixels and placed here lands on the
// very pixel it was read at.
QPoint ToDeviceClientPosition(const MonitorScale& at, QPoint frameTopLeft, const QMargins& deviceExtents);
// Moves the window's client area to `devicePosition` in the X server's
// pixels, and sizes it to `deviceSize` when one is given. The toolkit can
// only place and size in its own pixels, which at a fractional frame width
// misses the frame's old place by a pixel, and on a monitor of scale 2 has
// no odd sizes (a window moved there from a monitor of scale 1 keeps its).
void PlaceClient(QWidget* window, QPoint devicePosition, QSize deviceSize = QSize());
// Asks the window manager for a client area of `deviceSize` device pixels,
// the place left as it is.
void ResizeClient(QWidget* window, QSize deviceSize);
// Whether the window manager has finished withdrawing a window the program
// hid: its WM_STATE is gone or Withdrawn and the root is its parent again.
// Mapping it again before that races the window manager, which may then
// never map it. True when there is nothing to wait for (not X11, no native
// window); asked only while there is a window manager.
bool IsWithdrawn(QWidget* window);
// Writes the mapped window's WM_TRANSIENT_FOR again, unchanged, so that the
// window manager reads it again. A manager that met the window before its
// owner was managed (openbox; the panel is shown before the host at start)
// found no window to keep it above then, and does not look again by itself.
// Sent once the owner is framed (the manager has finished taking it on),
// it is read with the owner there to find.
void RenewTransientFor(QWidget* window);
// Has the X server fill the window with `color` where the program has not
// painted yet, instead of leaving it black: a window mapped again shows its
// background colour in the moment before the toolkit paints it.
void SetBackgroundColor(QWidget* window, const QColor& color);
}  // namespace WindowSystem
