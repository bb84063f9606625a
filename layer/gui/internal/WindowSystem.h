// What the layer asks of the window system beyond Qt's own API: standard
// window-manager hints on X11. Every call is a no-op on other platforms
// (offscreen tests, XWayland-less sessions).
#pragma once

class QWidget;

namespace WindowSystem {
// True on X11 with a window manager running (one owns the WM_S0 selection).
bool HasWindowManager();
// Asks the window manager to leave the mapped window off the task bar
// (_NET_WM_STATE_SKIP_TASKBAR through the standard client message).
void SkipTaskbar(QWidget* window);
}  // namespace WindowSystem
