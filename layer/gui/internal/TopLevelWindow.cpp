// A form as a top-level window under the window manager.
//
// Sections: watching windows, the shell, placing, reading the frame,
// showing and hiding.
#include "gui/internal/TopLevelWindow.h"

#include "gui/internal/ControlPeer.h"
#include "gui/internal/FormFrame.h"
#include "gui/internal/FormShell.h"
#include "gui/internal/Placement.h"
#include "gui/internal/SystemColors.h"
#include "gui/internal/WindowSystem.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

// ---- watching windows -------------------------------------------------------------------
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

// ---- the shell ---------------------------------------------------------------------------
TopLevelWindow::TopLevelWindow(FormFrame* content, const TControl* control, Events events)
    : content_(content), control_(control), events_(std::move(events))
{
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

void TopLevelWindow::floatInShell(QWidget* owner)
{
    if (!shell_) {
        auto* shell = new FormShell(owner, events_.closeRequested);
        BindWidget(shell, control_);
        shell->setWindowTitle(content_->caption());
        keepSizeExact(shell, content_->size());
        shell->resize(content_->size());
        shell->installEventFilter(new WindowWatcher([this](QEvent::Type) { events_.shellChanged(); }, shell));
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

// ---- placing -----------------------------------------------------------------------------
void TopLevelWindow::placeOuter(const QRect& outer, bool positioned)
{
    // The client area is placed, not the frame: with the frame's widths
    // as last seen, the window lands exactly on the numbers. Asking for
    // the frame's place instead leaves the window system to add the
    // frame later, which now and then it does not, and the window then
    // creeps by its frame on every round trip.
    const QRect client = outer.marginsRemoved(wmExtents_);
    QWidget* w = windowWidget();
    if (client.width() > 0 && client.height() > 0)
        keepSizeExact(w, client.size());
    if (withdrawing_) {
        // The window manager still holds the hidden window: it is placed
        // once it has let go (show); the content is sized now.
        if (client.width() > 0 && client.height() > 0)
            content_->setGeometry(QRect(QPoint(), client.size()));
    } else if (positioned) {
        w->setGeometry(client);
        // A window hidden and shown again keeps its native window, and
        // setGeometry to the place it already records does not reach
        // it: without a position hint the window manager would place it
        // anew. The window manager framed this window before, so its
        // frame position is the same place in other words, and that one
        // is passed on. (A window made anew has no native window yet and
        // gets its hint from setGeometry.)
        QWindow* handle = w->windowHandle();
        if (handle && handle->handle() && !w->isVisible())
            handle->setFramePosition(outer.topLeft());
        if (w->isVisible())
            placeOnDevicePixel(outer);
        if (WindowSystem::HasWindowManager()) {
            pendingPlacement_ = outer;
            pendingSince_.start();
            mayPutBack_ = !w->isVisible();
        }
    } else if (client.width() > 0 && client.height() > 0) {
        w->resize(client.size());
    }
    if (shell_)
        shell_->fit();
}

// The window manager keeps to the toolkit's size steps, which at a
// fractional scale miss some sizes: the base they start from is chosen so
// that they meet this one (see Placement::ExactBaseSize).
void TopLevelWindow::keepSizeExact(QWidget* window, const QSize& client)
{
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
// pixel. A hidden window is placed right after it is shown again: the
// toolkit's show sends the window manager the place it knows, and that
// would win over one sent before.
void TopLevelWindow::placeOnDevicePixel(const QRect& outer)
{
    const QPoint corner = outer.topLeft();
    QWidget* w = windowWidget();
    // At one device pixel to one of the toolkit's, the toolkit's own place
    // is already the exact one.
    const WindowSystem::MonitorScale at = WindowSystem::ScaleAtPoint(corner);
    if (wmDeviceExtents_.isNull() || (at.ratio == 1.0 && w->devicePixelRatioF() == 1.0) ||
        !WindowSystem::HasWindowManager())
        return;
    const QPoint deviceClient = deviceCorner_ + QPoint(wmDeviceExtents_.left(), wmDeviceExtents_.top());
    if (outer == frameRead_)
        WindowSystem::PlaceClient(w, deviceClient, deviceClientSize_);
    else if (corner == frameRead_.topLeft())
        WindowSystem::PlaceClient(w, deviceClient);
    else
        WindowSystem::PlaceClient(w, WindowSystem::ToDeviceClientPosition(at, corner, wmDeviceExtents_));
}

// The numbers a window is shown again at were taken earlier, on monitors
// that may be gone now, or come from a move inside the host. The caption is
// the window manager's top frame strip as last seen, without the edge above it.
QRect TopLevelWindow::reachable(const QRect& outer) const
{
    std::vector<Placement::Monitor> monitors;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        monitors.push_back({screen->geometry(), screen->availableGeometry()});
    return Placement::Reachable(monitors, outer, Placement::CaptionOf(wmExtents_));
}

// ---- reading the frame ------------------------------------------------------------------
// Only once the window manager has told its frame size: before that Qt
// reports a frame of zero and the numbers would drift by the frame on every
// round trip.
std::optional<QRect> TopLevelWindow::readFrame()
{
    QWidget* w = windowWidget();
    if (!w->isVisible())
        return std::nullopt;
    QRect frame;
    QMargins extents;
    QMargins deviceExtents;
    QPoint deviceCorner;
    QSize deviceClientSize;
    if (WindowSystem::HasWindowManager()) {
        if (!WindowSystem::DeviceFrameRect(w, frame, extents)) {
            // Shown but not framed yet: the window manager's last move may
            // have reached the toolkit before its frame did, and no event
            // may follow. Looked at again shortly, until the frame is there.
            if (w->isVisible() && frameRetries_ < kFrameRetries) {
                ++frameRetries_;
                QTimer::singleShot(kFrameRetryInterval, content_, [this] { events_.shellChanged(); });
            }
            return std::nullopt;
        }
        frameRetries_ = 0;
        if (!framed_) {
            framed_ = true;
            tellOwnedWindowsTheirOwner();
        }
        deviceExtents = extents;
        deviceCorner = frame.topLeft();
        deviceClientSize = frame.marginsRemoved(extents).size();
        WindowSystem::ToIndependentPixels(WindowSystem::ScaleAtDevicePoint(deviceCorner), w->devicePixelRatioF(),
                                          frame, extents);
    } else {
        const QRect client = w->geometry();
        frame = w->frameGeometry();
        extents = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    // Right after the layer placed the window, the window system may still
    // report where it was: the numbers asked for stand until it gets there.
    if (pendingPlacement_) {
        const QRect wanted = *pendingPlacement_;
        const bool early = pendingSince_.elapsed() < kPlacementGrace.count();
        // The window is mapped and framed, but not where it was put: the
        // window manager placed it itself. Put back once, it stays (the
        // managers honour a move the program asks for once the window is
        // theirs).
        if (frame != wanted && frame.size() == wanted.size() && mayPutBack_ && early) {
            mayPutBack_ = false;
            WindowSystem::PlaceClient(
                w, WindowSystem::ToDeviceClientPosition(WindowSystem::ScaleAtPoint(wanted.topLeft()),
                                                        wanted.topLeft(), deviceExtents));
            pendingSince_.start();
            return std::nullopt;
        }
        if (frame != wanted && early)
            return std::nullopt;
        pendingPlacement_.reset();
        mayPutBack_ = false;
    }
    wmExtents_ = extents;
    wmDeviceExtents_ = deviceExtents;
    deviceCorner_ = deviceCorner;
    deviceClientSize_ = deviceClientSize;
    frameRead_ = frame;
    return frame;
}

// The windows this one owns may have been shown before it (the panel is
// shown while it is created, before the loop shows the host): a window
// manager met them when their owner was not yet managed, and keeps them
// above it only if told again. Called when this window's frame is first
// read: the manager has framed it, so it has finished taking the window on
// and finds the owner it is told now.
void TopLevelWindow::tellOwnedWindowsTheirOwner()
{
    const QList<FormShell*> owned = windowWidget()->findChildren<FormShell*>(Qt::FindDirectChildrenOnly);
    for (FormShell* shell : owned)
        if (shell->isVisible())
            WindowSystem::RenewTransientFor(shell);
}

// ---- showing and hiding -----------------------------------------------------------------
bool TopLevelWindow::startAwaitingWithdrawal()
{
    if (!withdrawing_ || WindowSystem::IsWithdrawn(windowWidget()))
        return false;
    if (!withdrawalPoll_) {
        withdrawalPoll_ = new QTimer(windowWidget());
        withdrawalPoll_->setInterval(kWithdrawalPollInterval);
        QObject::connect(withdrawalPoll_, &QTimer::timeout, windowWidget(),
                         [this] { events_.withdrawalPolled(); });
    }
    withdrawalSince_.start();
    withdrawalPoll_->start();
    return true;
}

bool TopLevelWindow::withdrawalOver() const
{
    return WindowSystem::IsWithdrawn(windowWidget()) || withdrawalSince_.elapsed() >= kWithdrawalWait.count();
}

void TopLevelWindow::stopWithdrawalPoll()
{
    if (withdrawalPoll_)
        withdrawalPoll_->stop();
}

void TopLevelWindow::endWithdrawal()
{
    stopWithdrawalPoll();
    withdrawing_ = false;
}

void TopLevelWindow::map()
{
    QWidget* w = windowWidget();
    // A window the window manager iconified along with the main form would
    // be mapped iconic again.
    if (w->windowState() & Qt::WindowMinimized)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    // An owned window is an ordinary one to the window manager, not a
    // utility window (see WindowSystem::SetNormalWindowType): named so
    // while hidden, before the manager takes it on again, and right after
    // the show that made its native window.
    const bool owned = shell_ && w == shell_;
    const bool made = w->windowHandle() && w->windowHandle()->handle();
    if (owned && made)
        WindowSystem::SetNormalWindowType(w);
    w->show();
    if (owned && !made)
        WindowSystem::SetNormalWindowType(w);
    // A window shown for the first time has just got its native window,
    // and the window manager its size steps from the default base: the
    // exact base goes after them, and the size is asked for again.
    // At a ratio of 1 every step is one pixel.
    QWindow* handle = w->windowHandle();
    const double scale = w->devicePixelRatioF();
    if (scale != 1.0 && handle && handle->handle() && handle->baseSize() != w->baseSize()) {
        handle->setBaseSize(w->baseSize());
        WindowSystem::ResizeClient(w, QSize(qRound(w->width() * scale), qRound(w->height() * scale)));
    }
}

void TopLevelWindow::bringForward(bool owned)
{
    QWidget* w = windowWidget();
    if (WindowSystem::HasWindowManager()) {
        w->raise();
        w->activateWindow();
    }
    if (owned && !skipTaskbarSent_) {
        WindowSystem::SkipTaskbar(w);
        skipTaskbarSent_ = true;
    }
}

void TopLevelWindow::withdraw()
{
    windowWidget()->hide();
    // The window manager withdraws the window now, and with it the window
    // state the program asked for; both are waited for and asked for again
    // when the window comes back.
    withdrawing_ = WindowSystem::HasWindowManager();
    skipTaskbarSent_ = false;
}

// The floating window goes back in front of its owner when the owner
// becomes active and the window manager stacked the owner over it. A
// window manager keeps an owned window above its owner by itself, but one
// that met the owned window before the owner was managed (the panel is
// shown before the host at start) may not know it is owned. Raising it
// only then matters: some managers give the focus to a window that asks
// to be raised, and the owner must keep it.
void TopLevelWindow::stayAboveOwner()
{
    FormShell* shell = shell_;
    if (!shell || !shell->isVisible() || (shell->windowState() & Qt::WindowMinimized) ||
        !WindowSystem::HasWindowManager())
        return;
    if (WindowSystem::IsStackedBelow(shell, shell->parentWidget() ? shell->parentWidget()->window() : nullptr))
        shell->raise();
}
