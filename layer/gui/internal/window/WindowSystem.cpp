// The display probe, and X11 window-manager hints through xcb on Qt's own
// display connection.
#include "gui/internal/window/WindowSystem.h"

#include "gui/internal/window/WindowManagerWays.h"

#include <QColor>
#include <QGuiApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {
// A reply of the X server, which xcb hands over to be freed with free().
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Qt's own connection, or none when the platform is not X11.
xcb_connection_t* Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t Root(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// An atom's number costs a round trip the first time; the server keeps it
// for as long as it runs, so each is asked for once.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
}  // namespace

namespace {
// Whether the window manager says it sets _NET_FRAME_EXTENTS (in
// _NET_SUPPORTED). Asked once: the manager is the one of the whole run.
bool ManagerSetsFrameExtents(xcb_connection_t* c)
{
    static const bool sets = [c] {
        const xcb_atom_t supported = InternAtom(c, "_NET_SUPPORTED");
        const xcb_atom_t frameExtents = InternAtom(c, "_NET_FRAME_EXTENTS");
        const Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            c, xcb_get_property(c, 0, Root(c), supported, XCB_ATOM_ATOM, 0, 1024), nullptr));
        if (!list || list->type != XCB_ATOM_ATOM || list->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / 4;
        return std::find(atoms, atoms + count, frameExtents) != atoms + count;
    }();
    return sets;
}

// The rectangle, border included, of the window the manager reparented
// `window` into: its ancestor that is a child of the root. Nothing while
// the window is not reparented (the root is its parent).
std::optional<QRect> FrameWindowRect(xcb_connection_t* c, xcb_window_t window)
{
    xcb_window_t at = window;
    // Managers nest a frame a few windows deep at most; the bound keeps a
    // tree that changes while it is walked from holding the walk.
    for (int depth = 0; depth < 8; ++depth) {
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root) {
            if (at == window)
                return std::nullopt;
            const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, at), nullptr));
            if (!g)
                return std::nullopt;
            return QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        }
        at = tree->parent;
    }
    return std::nullopt;
}
}  // namespace

std::string WindowSystem::PrepareDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!platform || !*platform) {
        if (wayland && display && *display)
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        platform = std::getenv("QT_QPA_PLATFORM");
    }
    if (!WillUseX11())
        return {};
    if (!display || !*display)
        return "no X display to show windows on: DISPLAY is not set (in a Wayland session, XWayland provides one)";
    // A bare connection is the cheapest try: only the set-up round trip,
    // none of the requests a full client library sends after it.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(probe) != 0;
    xcb_disconnect(probe);
    if (failed)
        return std::string("cannot open the X display \"") + display + "\"";
    return {};
}

bool WindowSystem::WillUseX11()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
}

bool WindowSystem::HasWindowManager()
{
    // Asked once: the answer costs a round trip to the X server, and a
    // window manager that comes or goes during the run changes nothing the
    // layer has already decided.
    static const bool running = [] {
        xcb_connection_t* c = Connection();
        if (!c)
            return false;
        const xcb_atom_t selection = InternAtom(c, "WM_S0");
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
        return owner && owner->owner != XCB_WINDOW_NONE;
    }();
    return running;
}

void WindowSystem::SkipTaskbar(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle())
        return;
    static const xcb_atom_t state = InternAtom(c, "_NET_WM_STATE");
    static const xcb_atom_t skipTaskbar = InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->windowHandle()->winId());
    event.type = state;
    event.data.data32[0] = 1;  // add
    event.data.data32[1] = skipTaskbar;
    event.data.data32[3] = 1;  // from a normal application
    xcb_send_event(c, 0, Root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void WindowSystem::SetNormalWindowType(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->windowHandle()->handle())
        return;
    static const xcb_atom_t type = InternAtom(c, "_NET_WM_WINDOW_TYPE");
    static const xcb_atom_t normal = InternAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, type, XCB_ATOM_ATOM, 32, 1, &normal);
    xcb_flush(c);
}

bool WindowSystem::DeviceFrameRect(QWidget* window, QRect& frame, QMargins& extents)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->isVisible())
        return false;
    static const xcb_atom_t frameExtents = InternAtom(c, "_NET_FRAME_EXTENTS");
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const xcb_window_t root = Root(c);
    // All four questions go out at once and share one round trip.
    const auto propertyCookie = xcb_get_property(c, 0, id, frameExtents, XCB_ATOM_CARDINAL, 0, 4);
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    const auto geometryCookie = xcb_get_geometry(c, id);
    const auto placeCookie = xcb_translate_coordinates(c, id, root, 0, 0);
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(c, propertyCookie, nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, placeCookie, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry || !place)
        return false;
    if (!property || property->type != XCB_ATOM_CARDINAL || property->format != 32 ||
        xcb_get_property_value_length(property.get()) != 4 * 4) {
        // A manager that sets no frame extents at all still frames the
        // window (kFrameFromParent); one that does has not framed it yet.
        if (!WindowManagerWays::kFrameFromParent.on || ManagerSetsFrameExtents(c))
            return false;
        const std::optional<QRect> outer = FrameWindowRect(c, id);
        if (!outer)
            return false;
        frame = *outer;
        extents = QMargins(place->dst_x - frame.left(), place->dst_y - frame.top(),
                           frame.right() - (place->dst_x + geometry->width - 1),
                           frame.bottom() - (place->dst_y + geometry->height - 1));
        return true;
    }
    const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    // _NET_FRAME_EXTENTS is left, right, top, bottom.
    extents =
        QMargins(static_cast<int>(e[0]), static_cast<int>(e[2]), static_cast<int>(e[1]), static_cast<int>(e[3]));
    frame = QRect(place->dst_x - extents.left(), place->dst_y - extents.top(),
                  geometry->width + extents.left() + extents.right(),
                  geometry->height + extents.top() + extents.bottom());
    return true;
}

// The one place where the window system's pixels become the layer's: every
// rectangle the layer keeps is in the toolkit's device-independent pixels,
// which the toolkit itself scales to the screen (QT_SCALE_FACTOR, or a font
// DPI that implies a scale).
namespace {
// The monitor holding `point`, or the nearest one; `rectOf` gives a
// monitor's rectangle in the unit of `point`.
template <typename RectOf>
const QScreen* MonitorAt(QPoint point, RectOf rectOf)
{
    const QScreen* nearest = nullptr;
    long long best = 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect r = rectOf(screen);
        const long long dx = point.x() < r.left() ? r.left() - point.x() : std::max(0, point.x() - r.right());
        const long long dy = point.y() < r.top() ? r.top() - point.y() : std::max(0, point.y() - r.bottom());
        const long long distance = dx * dx + dy * dy;
        if (!nearest || distance < best) {
            nearest = screen;
            best = distance;
        }
    }
    return nearest;
}

WindowSystem::MonitorScale ScaleOf(const QScreen* screen)
{
    if (!screen)
        return {};
    // The toolkit keeps a monitor's corner where it is and scales its size.
    return {screen->devicePixelRatio(), screen->geometry().topLeft()};
}
}  // namespace

WindowSystem::MonitorScale WindowSystem::ScaleAtDevicePoint(QPoint point)
{
    return ScaleOf(MonitorAt(point, [](const QScreen* screen) {
        const QRect r = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        return QRect(r.topLeft(), QSize(qRound(r.width() * ratio), qRound(r.height() * ratio)));
    }));
}

WindowSystem::MonitorScale WindowSystem::ScaleAtPoint(QPoint point)
{
    return ScaleOf(MonitorAt(point, [](const QScreen* screen) { return screen->geometry(); }));
}

void WindowSystem::ToIndependentPixels(const MonitorScale& at, double windowRatio, QRect& frame, QMargins& extents)
{
    if (at.ratio == 1.0 && windowRatio == 1.0)
        return;
    // The frame's corner and the client area's size are converted, and the
    // frame's widths added back in the new unit: the corner is what
    // ToDeviceClientPosition places, and the client size is what the toolkit
    // scales back, so a window the layer placed reads back exactly where it
    // was put, cycle after cycle.
    const auto scaled = [windowRatio](int v) { return qRound(v / windowRatio); };
    const QRect client = frame.marginsRemoved(extents);
    extents =
        QMargins(scaled(extents.left()), scaled(extents.top()), scaled(extents.right()), scaled(extents.bottom()));
    const QSize size(scaled(client.width()) + extents.left() + extents.right(),
                     scaled(client.height()) + extents.top() + extents.bottom());
    const QPoint corner(at.origin.x() + qRound((frame.left() - at.origin.x()) / at.ratio),
                        at.origin.y() + qRound((frame.top() - at.origin.y()) / at.ratio));
    frame = QRect(corner, size);
}

QPoint WindowSystem::ToDeviceClientPosition(const MonitorScale& at, QPoint frameTopLeft,
                                            const QMargins& deviceExtents)
{
    return QPoint(at.origin.x() + qRound((frameTopLeft.x() - at.origin.x()) * at.ratio) + deviceExtents.left(),
                  at.origin.y() + qRound((frameTopLeft.y() - at.origin.y()) * at.ratio) + deviceExtents.top());
}

void WindowSystem::PlaceClient(QWidget* window, QPoint devicePosition, QSize deviceSize)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->windowHandle()->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    // The toolkit asks for the client's own place (static gravity), so the
    // window manager keeps the client where it is put and frames it around.
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(devicePosition.x()), static_cast<std::uint32_t>(devicePosition.y()),
        static_cast<std::uint32_t>(deviceSize.width()), static_cast<std::uint32_t>(deviceSize.height())};
    std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    if (deviceSize.isValid() && !deviceSize.isEmpty())
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_configure_window(c, id, mask, values);
    xcb_flush(c);
}

void WindowSystem::ResizeClient(QWidget* window, QSize deviceSize)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->windowHandle()->handle() || deviceSize.isEmpty())
        return;
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const std::uint32_t values[] = {static_cast<std::uint32_t>(deviceSize.width()),
                                    static_cast<std::uint32_t>(deviceSize.height())};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(c);
}

bool WindowSystem::IsWithdrawn(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->windowHandle()->handle())
        return true;
    static const xcb_atom_t wmState = InternAtom(c, "WM_STATE");
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto stateCookie = xcb_get_property(c, 0, id, wmState, wmState, 0, 2);
    const auto treeCookie = xcb_query_tree(c, id);
    Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, stateCookie, nullptr));
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    if (!tree)
        return true;  // the window is gone: nothing to race
    bool withdrawn = true;
    if (state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4)
        withdrawn = *static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) == 0;
    return withdrawn && tree->parent == tree->root;
}

void WindowSystem::SetBackgroundColor(QWidget* window, const QColor& color)
{
    xcb_connection_t* c = Connection();
    if (!c || !window)
        return;
    // The windows use the screen's true-colour visual, whose pixels are
    // 0xRRGGBB.
    const std::uint32_t pixel =
        (std::uint32_t(color.red()) << 16) | (std::uint32_t(color.green()) << 8) | std::uint32_t(color.blue());
    // createWinId() (nothing when the window exists), not winId(): winId()
    // marks the window native, and Qt then makes every sibling of a native
    // widget native too, here the owner's client area, which would get an X
    // window of its own.
    window->createWinId();
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(window->internalWinId()), XCB_CW_BACK_PIXEL, &pixel);
}

bool WindowSystem::IsStackedBelow(QWidget* window, QWidget* other)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !other || !window->windowHandle() || !other->windowHandle() ||
        !window->windowHandle()->handle() || !other->windowHandle()->handle())
        return false;
    static const xcb_atom_t stacking = InternAtom(c, "_NET_CLIENT_LIST_STACKING");
    const xcb_window_t root = Root(c);
    Reply<xcb_get_property_reply_t> list(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!list || list->type != XCB_ATOM_WINDOW || list->format != 32)
        return false;
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    const auto otherId = static_cast<xcb_window_t>(other->windowHandle()->winId());
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    int at = -1;
    int otherAt = -1;
    for (int i = 0; i < count; ++i) {
        if (windows[i] == id)
            at = i;
        else if (windows[i] == otherId)
            otherAt = i;
    }
    // Bottom to top: a lower index is further down.
    return at >= 0 && otherAt >= 0 && at < otherAt;
}

void WindowSystem::RenewTransientFor(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->windowHandle() || !window->windowHandle()->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!owner || owner->type != XCB_ATOM_WINDOW || owner->format != 32 ||
        xcb_get_property_value_length(owner.get()) < 4)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        xcb_get_property_value(owner.get()));
    xcb_flush(c);
}
