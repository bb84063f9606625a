// What the layer asks of the window system beyond Qt's own API: whether
// there is a display to start on, and standard window-manager hints on X11.
// The hints are no-ops on other platforms (offscreen tests).
#pragma once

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
// True on X11 with a window manager running (one owns the WM_S0 selection).
bool HasWindowManager();
// Asks the window manager to leave the mapped window off the task bar
// (_NET_WM_STATE_SKIP_TASKBAR through the standard client message).
void SkipTaskbar(QWidget* window);
// The mapped window's frame rectangle on the screen and the frame's widths,
// read from the X server itself (_NET_FRAME_EXTENTS and the client
// window's place) rather than from Qt's cache, which mixes old and new
// values for a moment after every move. False when not known (not X11, not
// mapped, no window manager frame yet).
bool FrameRect(QWidget* window, QRect& frame, QMargins& extents);
// Whether the window manager has finished withdrawing a window the program
// hid: its WM_STATE is gone or Withdrawn and the root is its parent again.
// Mapping it again before that races the window manager, which may then
// never map it. True when there is nothing to wait for (no window manager,
// not X11, no native window).
bool IsWithdrawn(QWidget* window);
// Has the X server fill the window with `color` where the program has not
// painted yet, instead of leaving it black: a window mapped again shows its
// background colour in the moment before the toolkit paints it.
void SetBackgroundColor(QWidget* window, const QColor& color);
}  // namespace WindowSystem
