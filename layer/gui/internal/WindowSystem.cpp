// X11 window-manager hints through Xlib and xcb on Qt's own display connection.
#include "gui/internal/WindowSystem.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
// Gives Qt's own Xlib connection, or null when Qt runs on another platform plugin or offers no X11
// interface. Callers take null as "nothing to do here". The connection belongs to Qt, so it must
// not be closed.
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
        // False makes the server create the atom if no client has named it yet, so the query below
        // has a valid atom and just finds no owner.
        const Atom selection = XInternAtom(display, "WM_S0", False);
        return XGetSelectionOwner(display, selection) != None;
    }();
    return running;
}

void WindowSystem::SkipTaskbar(QWidget* window)
{
    Display* display = XDisplay();
    // A widget has no window handle until its native window is made, and so no id to put in the
    // message.
    if (!display || !window || !window->windowHandle())
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window->windowHandle()->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    // Format 32 means the payload is read from the long array `l`, whatever the size of a long.
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    // The message has room for two states; zero says that only the one above changes.
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // from a normal application
    // Sent to the root window, where a window manager listens for these requests; the window meant
    // is named inside the event.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only puts the request in Xlib's buffer, where it could wait until something else
    // flushes it.
    XFlush(display);
}

// `frame` and `extents` are written only after all checks have passed, so on false the caller's
// values are unchanged.
bool WindowSystem::FrameRect(QWidget* window, QRect& frame, QMargins& extents)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window || !window->windowHandle() ||
        !window->isVisible())
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // Interned on the first call that gets this far and kept. The length sent leaves out the
    // terminating null: 19 bytes in the array, 18 in the name.
    static const xcb_atom_t frameExtents = [c] {
        constexpr char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    // The first screen's root, read from the connection's setup data without asking the server.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // All four questions go out at once and share one round trip.
    const auto propertyCookie = xcb_get_property(c, 0, id, frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    const auto geometryCookie = xcb_get_geometry(c, id);
    const auto placeCookie = xcb_translate_coordinates(c, id, root, 0, 0);
    // All four replies are collected before any is checked, so an early return leaves none waiting
    // on the connection. xcb allocates replies with malloc, hence std::free; a request that failed
    // gives null.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, propertyCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
        xcb_translate_coordinates_reply(c, placeCookie, nullptr), &std::free);
    // A window without the property answers with type None and fails here. The length is in bytes:
    // four values of 4 bytes make 16.
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        xcb_get_property_value_length(property.get()) != 4 * 4)
        return false;
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !place)
        return false;
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // _NET_FRAME_EXTENTS is left, right, top, bottom.
    extents = QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
    // `place` is the client area's corner on the root. A 400x300 client at (105, 130) with widths
    // left 5, right 5, top 30, bottom 5 gives a frame at (100, 100) of 410x335.
    frame = QRect(place->dst_x - extents.left(), place->dst_y - extents.top(),
                  geometry->width + extents.left() + extents.right(), geometry->height + extents.top() + extents.bottom());
    return true;
}
