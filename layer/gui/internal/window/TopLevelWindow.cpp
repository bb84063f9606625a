// A form as a top-level window under the window manager.
//
// Sections: watching windows, the shell, the window port: placing, reading
// the frame, showing and hiding.
#include "gui/internal/window/TopLevelWindow.h"

#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/SystemColors.h"
#include "gui/internal/window/FormShell.h"
#include "gui/internal/window/Placement.h"
#include "gui/internal/window/WindowManagerWays.h"
#include "gui/internal/window/WindowSystem.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

// ---- watching windows ---------------------------------------------------------------------------
WindowWatcher::WindowWatcher(std::function<void(QEvent::Type)> onChange, QObject* parent, bool activation)
    : QObject(parent), onChange_(std::move(onChange)), activation_(activation)
{
}

bool WindowWatcher::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Show:
        onChange_(event->type());
        break;
    case QEvent::WindowActivate:
        if (activation_)
            onChange_(event->type());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- the shell ----------------------------------------------------------------------------------
TopLevelWindow::TopLevelWindow(FormFrame* content, const TControl* control, Events events)
    : content_(content), control_(control), events_(std::move(events)), wm_(WindowSystem::HasWindowManager()),
      transaction_(*this, WindowTransaction::Told{[this](const QRect& frame) { events_.frameSettled(frame); },
                                                  [this] { events_.shown(); }})
{
    clock_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Dispatch([this] { transaction_.timerFired(); }); });
    // A form that is a window of its own learns its frame from its own
    // window's events; one in a shell from the shell's.
    content_->installEventFilter(new WindowWatcher(
        [this](QEvent::Type) {
            if (content_->isWindow() && !shell_)
                windowChanged();
        },
        content_));
}

TopLevelWindow::~TopLevelWindow()
{
    destroyShell();
}

void TopLevelWindow::destroyShell()
{
    delete shell_.data();
}

QWidget* TopLevelWindow::windowWidget() const
{
    return shell_ ? static_cast<QWidget*>(shell_) : content_;
}

void TopLevelWindow::windowChanged()
{
    Dispatch([this] { transaction_.windowChanged(); });
}

void TopLevelWindow::floatInShell(QWidget* owner)
{
    if (!shell_) {
        auto* shell = new FormShell(owner, events_.closeRequested);
        BindWidget(shell, control_);
        shell->setWindowTitle(content_->caption());
        keepSizeExact(shell, content_->size());
        shell->resize(content_->size());
        shell->installEventFilter(new WindowWatcher([this](QEvent::Type) { windowChanged(); }, shell));
        shell_ = shell;
        FormFrame* frame = content_;
        const auto face = [shell, frame] {
            WindowSystem::SetBackgroundColor(shell, frame->palette().color(frame->backgroundRole()));
        };
        face();
        WatchPalette(frame, shell, face);
    }
    shell_->setContent(content_);
    if (owner && followedOwner_ != owner) {
        followedOwner_ = owner;
        owner->installEventFilter(new WindowWatcher(
            [this](QEvent::Type type) {
                if (type == QEvent::WindowStateChange)
                    events_.ownerStateChanged();
                else if (type == QEvent::WindowActivate)
                    events_.ownerActivated();
            },
            shell_, true));
    }
}

void TopLevelWindow::standAlone()
{
    if (content_->isWindow())
        return;
    content_->setParent(nullptr, Qt::Window);
    skipTaskbarSent_ = false;
}

void TopLevelWindow::show(const QRect& outer, bool positioned, bool reachableCheck, bool owned)
{
    owned_ = owned;
    transaction_.show(outer, positioned, reachableCheck);
}

// ---- the window port: placing -------------------------------------------------------------------
void TopLevelWindow::place(const QRect& outer, const QRect& client, bool positioned)
{
    QWidget* w = windowWidget();
    if (client.width() > 0 && client.height() > 0)
        keepSizeExact(w, client.size());
    if (positioned) {
        w->setGeometry(client);
        // A window hidden and shown again keeps its native window, and
        // setGeometry to the place it already records does not reach it:
        // the frame position, the same place in other words, is passed on.
        // (A window made anew has no native window yet and gets its hint
        // from setGeometry.)
        QWindow* handle = w->windowHandle();
        if (WindowManagerWays::kFramePositionWhenHidden.on && handle && handle->handle() && !w->isVisible())
            handle->setFramePosition(outer.topLeft());
    } else {
        w->resize(client.size());
    }
    if (shell_)
        shell_->fit();
}

void TopLevelWindow::sizeContent(const QSize& client)
{
    keepSizeExact(windowWidget(), client);
    content_->setGeometry(QRect(QPoint(), client));
    if (shell_)
        shell_->fit();
}

// The window manager keeps to the toolkit's size steps, which at a
// fractional scale miss some sizes: the base they start from is chosen so
// that they meet this one (kExactSizeSteps, Placement::ExactBaseSize).
void TopLevelWindow::keepSizeExact(QWidget* window, const QSize& client)
{
    if constexpr (!WindowManagerWays::kExactSizeSteps.on)
        return;
    const QSize base = Placement::ExactBaseSize(client, window->devicePixelRatioF());
    if (window->baseSize() != base)
        window->setBaseSize(base);
    // The widget hands its base size to a native window only when it
    // changes, not to one made later.
    if (QWindow* handle = window->windowHandle(); handle && handle->baseSize() != base)
        handle->setBaseSize(base);
}

// The toolkit places in its own pixels; where the window manager's frame is
// not a whole number of them, that is a pixel off the frame's old place.
// Once the frame's widths are known, this puts the client area on the exact
// pixel (kDevicePixel). A hidden window is placed right after it is shown
// again: the toolkit's show sends the window manager the place it knows,
// and that would win over one sent before.
void TopLevelWindow::placeOnDevicePixel(const QRect& outer, const Reading& last)
{
    if constexpr (!WindowManagerWays::kDevicePixel.on)
        return;
    const QPoint corner = outer.topLeft();
    QWidget* w = windowWidget();
    // At one device pixel to one of the toolkit's, the toolkit's own place
    // is already the exact one.
    const WindowSystem::MonitorScale at = WindowSystem::ScaleAtPoint(corner);
    if (last.deviceExtents.isNull() || (at.ratio == 1.0 && w->devicePixelRatioF() == 1.0))
        return;
    const QPoint deviceClient = last.deviceCorner + QPoint(last.deviceExtents.left(), last.deviceExtents.top());
    if (outer == last.frame)
        WindowSystem::PlaceClient(w, deviceClient, last.deviceClientSize);
    else if (corner == last.frame.topLeft())
        WindowSystem::PlaceClient(w, deviceClient);
    else
        WindowSystem::PlaceClient(w, WindowSystem::ToDeviceClientPosition(at, corner, last.deviceExtents));
}

void TopLevelWindow::putBack(const QRect& wanted, const QMargins& deviceExtents)
{
    WindowSystem::PlaceClient(windowWidget(),
                              WindowSystem::ToDeviceClientPosition(WindowSystem::ScaleAtPoint(wanted.topLeft()),
                                                                   wanted.topLeft(), deviceExtents));
}

// The numbers a window is shown again at were taken earlier, on monitors
// that may be gone now, or come from a move inside the host. The caption is
// the window manager's top frame strip as last seen, without the edge above
// it (Placement::CaptionOf).
QRect TopLevelWindow::reachable(const QRect& outer, const QMargins& extents) const
{
    std::vector<Placement::Monitor> monitors;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        monitors.push_back({screen->geometry(), screen->availableGeometry()});
    return Placement::Reachable(monitors, outer, Placement::CaptionOf(extents));
}

// ---- the window port: reading the frame ---------------------------------------------------------
bool TopLevelWindow::isVisible() const
{
    return windowWidget()->isVisible();
}

// Only once the window manager has told its frame size: before that Qt
// reports a frame of zero and the numbers would drift by the frame on every
// round trip.
std::optional<WindowPort::Reading> TopLevelWindow::readFrame()
{
    QWidget* w = windowWidget();
    if (!w->isVisible())
        return std::nullopt;
    Reading read;
    if (wm_) {
        if (!WindowSystem::DeviceFrameRect(w, read.frame, read.extents))
            return std::nullopt;
        read.deviceExtents = read.extents;
        read.deviceCorner = read.frame.topLeft();
        read.deviceClientSize = read.frame.marginsRemoved(read.extents).size();
        WindowSystem::ToIndependentPixels(WindowSystem::ScaleAtDevicePoint(read.deviceCorner),
                                          w->devicePixelRatioF(), read.frame, read.extents);
    } else {
        const QRect client = w->geometry();
        read.frame = w->frameGeometry();
        read.extents = QMargins(client.left() - read.frame.left(), client.top() - read.frame.top(),
                                read.frame.right() - client.right(), read.frame.bottom() - client.bottom());
    }
    return read;
}

// The windows this one owns may have been shown before it (the panel is
// shown while it is created, before the loop shows the host): a window
// manager met them when their owner was not yet managed, and keeps them
// above it only if told again (kRenewOwner). Called when this window's
// frame is first read: the manager has framed it, so it has finished taking
// the window on and finds the owner it is told now.
void TopLevelWindow::firstFramed()
{
    if constexpr (WindowManagerWays::kRenewOwner.on)
        tellOwnedWindowsTheirOwner();
}

void TopLevelWindow::tellOwnedWindowsTheirOwner()
{
    const QList<FormShell*> owned = windowWidget()->findChildren<FormShell*>(Qt::FindDirectChildrenOnly);
    for (FormShell* shell : owned)
        if (shell->isVisible())
            WindowSystem::RenewTransientFor(shell);
}

// ---- the window port: showing and hiding --------------------------------------------------------
bool TopLevelWindow::isWithdrawn() const
{
    return WindowSystem::IsWithdrawn(windowWidget());
}

void TopLevelWindow::map()
{
    QWidget* w = windowWidget();
    // A window the window manager iconified along with the main form would
    // be mapped iconic again.
    if (WindowManagerWays::kClearMinimisedOnMap.on && (w->windowState() & Qt::WindowMinimized))
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    // An owned window is an ordinary one to the window manager, not a
    // utility window (kNormalWindowType, WindowSystem::SetNormalWindowType):
    // named so while hidden, before the manager takes it on again, and right
    // after the show that made its native window.
    const bool owned = WindowManagerWays::kNormalWindowType.on && shell_ && w == shell_;
    const bool made = w->windowHandle() && w->windowHandle()->handle();
    if (owned && made)
        WindowSystem::SetNormalWindowType(w);
    w->show();
    if (owned && !made)
        WindowSystem::SetNormalWindowType(w);
    // A window shown for the first time has just got its native window,
    // and the window manager its size steps from the default base: the
    // exact base goes after them, and the size is asked for again
    // (kExactSizeSteps). At a ratio of 1 every step is one pixel.
    QWindow* handle = w->windowHandle();
    const double scale = w->devicePixelRatioF();
    if (WindowManagerWays::kExactSizeSteps.on && scale != 1.0 && handle && handle->handle() &&
        handle->baseSize() != w->baseSize()) {
        handle->setBaseSize(w->baseSize());
        WindowSystem::ResizeClient(w, QSize(qRound(w->width() * scale), qRound(w->height() * scale)));
    }
}

void TopLevelWindow::bringForward()
{
    QWidget* w = windowWidget();
    if (wm_) {
        w->raise();
        w->activateWindow();
    }
    if (owned_ && !skipTaskbarSent_) {
        WindowSystem::SkipTaskbar(w);
        skipTaskbarSent_ = true;
    }
}

void TopLevelWindow::withdraw()
{
    windowWidget()->hide();
    // The window manager withdraws the window now, and with it the window
    // state the program asked for; it is asked for again when the window
    // comes back (kSkipTaskbarEachShow).
    if constexpr (WindowManagerWays::kSkipTaskbarEachShow.on)
        skipTaskbarSent_ = false;
}

void TopLevelWindow::startTimer(std::chrono::milliseconds interval)
{
    timer_.start(interval);
}

void TopLevelWindow::stopTimer()
{
    timer_.stop();
}

std::chrono::milliseconds TopLevelWindow::now() const
{
    return std::chrono::milliseconds(clock_.elapsed());
}

// The floating window goes back in front of its owner when the owner
// becomes active and the window manager stacked the owner over it
// (kStayAboveOwner). A window manager keeps an owned window above its
// owner by itself, but one that met the owned window before the owner was
// managed (the panel is shown before the host at start) may not know it is
// owned. Raising it only then matters: some managers give the focus to a
// window that asks to be raised, and the owner must keep it.
void TopLevelWindow::stayAboveOwner()
{
    FormShell* shell = shell_;
    if (!WindowManagerWays::kStayAboveOwner.on || !shell || !shell->isVisible() ||
        (shell->windowState() & Qt::WindowMinimized) || !wm_)
        return;
    if (WindowSystem::IsStackedBelow(shell, shell->parentWidget() ? shell->parentWidget()->window() : nullptr))
        shell->raise();
}
