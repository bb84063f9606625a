// X11 window-manager hints through Xlib on Qt's own display connection.
#include "gui/internal/WindowSystem.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
Display* XDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
}  // namespace

bool WindowSystem::HasWindowManager()
{
    // Asked once: the answer costs a round trip to the X server, and a
    // window manager that comes or goes during the run changes nothing the
    // layer has already decided.
    static const bool running = [] {
        Display* display = XDisplay();
        if (!display)
            return false;
        const Atom selection = XInternAtom(display, "WM_S0", False);
        return XGetSelectionOwner(display, selection) != None;
    }();
    return running;
}

void WindowSystem::SkipTaskbar(QWidget* window)
{
    Display* display = XDisplay();
    if (!display || !window || !window->windowHandle())
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window->windowHandle()->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // from a normal application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool WindowSystem::FrameRect(QWidget* window, QRect& frame, QMargins& extents)
{
    Display* display = XDisplay();
    if (!display || !window || !window->windowHandle() || !window->isVisible())
        return false;
    const auto id = static_cast<Window>(window->windowHandle()->winId());
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    if (XGetWindowProperty(display, id, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) != Success)
        return false;
    const bool haveExtents = data && type == XA_CARDINAL && format == 32 && count == 4;
    long e[4] = {};
    if (haveExtents)
        for (int i = 0; i < 4; ++i)
            e[i] = reinterpret_cast<long*>(data)[i];
    if (data)
        XFree(data);
    XWindowAttributes attributes;
    if (!haveExtents || !XGetWindowAttributes(display, id, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, id, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    // _NET_FRAME_EXTENTS is left, right, top, bottom.
    extents = QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
    frame = QRect(x - extents.left(), y - extents.top(), attributes.width + extents.left() + extents.right(),
                  attributes.height + extents.top() + extents.bottom());
    return true;
}
