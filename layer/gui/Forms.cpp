// Forms: reading the layout, top-level and child windows, re-parenting,
// scaling for the screen, closing.
//
// Sections: registration, window-system helpers, construction, bounds,
// showing and hiding, re-parenting, scaling.
#include "gui/Forms.h"

#include "core/Arithmetic.h"
#include "core/FormReader.h"
#include "gui/Application.h"
#include "gui/internal/ControlPeer.h"
#include "gui/internal/Dispatch.h"
#include "gui/internal/FormFrame.h"
#include "gui/internal/FormShell.h"
#include "gui/internal/QtConversions.h"
#include "gui/internal/WindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <bit>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

// ---- registration --------------------------------------------------------------------
static const IdentValue kPositionNames[] = {{"poDesigned", poDesigned},
                                            {"poDefault", poDefault},
                                            {"poDefaultPosOnly", poDefaultPosOnly},
                                            {"poDefaultSizeOnly", poDefaultSizeOnly},
                                            {"poScreenCenter", poScreenCenter}};
static const IdentValue kBorderStyleNames[] = {
    {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
    {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
// A set's table holds bit numbers: the reader sets bit 1 << value for each element.
static const IdentValue kBorderIconNames[] = {{"biSystemMenu", std::countr_zero(std::uint32_t{biSystemMenu})},
                                              {"biMinimize", std::countr_zero(std::uint32_t{biMinimize})},
                                              {"biMaximize", std::countr_zero(std::uint32_t{biMaximize})},
                                              {"biHelp", std::countr_zero(std::uint32_t{biHelp})}};
static const IdentValue kWindowStateNames[] = {
    {"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}};

static const bool registeredForm = RegisterFormClass<TForm, TWinControl>("TForm")
                                       .String("Caption", &TForm::SetCaption)
                                       .Int("ClientWidth", &TForm::SetClientWidth, kPixelRange)
                                       .Int("ClientHeight", &TForm::SetClientHeight, kPixelRange)
                                       .Enum("Position", &TForm::SetPosition, kPositionNames)
                                       .Enum("BorderStyle", &TForm::SetBorderStyle, kBorderStyleNames)
                                       .Set("BorderIcons", &TForm::SetBorderIcons, kBorderIconNames)
                                       .Enum("WindowState", &TForm::SetWindowState, kWindowStateNames)
                                       .Bool("OldCreateOrder", &TForm::SetOldCreateOrder)
                                       .Int("PixelsPerInch", &TForm::SetPixelsPerInch, kPixelRange)
                                       .Int("TextHeight", &TForm::SetTextHeight, kPixelRange);

namespace {
// The own rectangles of every control inside `control`, parents before
// their children.
void CollectDesignBounds(const TWinControl* control, std::vector<std::pair<TControl*, TRect>>& out)
{
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* c = control->Controls(i);
        out.emplace_back(c, c->BoundsRect());
        if (const auto* w = dynamic_cast<const TWinControl*>(c))
            CollectDesignBounds(w, out);
    }
}

// Passes on what the window manager and the user do to a window: a form
// keeps its numbers in step with its own window and realigns its children,
// and an owned form follows its owner's minimising.
class WindowWatcher : public QObject {
public:
    // `activation`: also tells when the window becomes the active one.
    WindowWatcher(std::function<void(QEvent::Type)> onChange, QObject* parent, bool activation = false)
        : QObject(parent), onChange_(std::move(onChange)), activation_(activation)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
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

private:
    std::function<void(QEvent::Type)> onChange_;
    bool activation_;
};
}  // namespace

// ---- construction ------------------------------------------------------------------------
struct TForm::FormState {
    FormFrame* frame = nullptr;
    // The top-level window an owned form floats in, made when it first
    // floats and kept until the form goes (see FormShell).
    QPointer<FormShell> shell;
    // The shell was hidden: until the window manager has withdrawn it, it
    // must not be shown again.
    bool withdrawing = false;
    // Polls for the withdrawal while a show waits for it.
    QTimer* withdrawalPoll = nullptr;
    QElapsedTimer withdrawalSince;

    // The widget that is the form's window while it floats.
    QWidget* window() const { return shell ? static_cast<QWidget*>(shell) : frame; }
    // The window manager's frame around the client area, as last seen; used
    // to turn outer bounds into a client size while the window is not mapped.
    QMargins wmExtents;
    // The same widths in the X server's pixels, which the layer needs to put
    // the window back on the very pixel it was read at (see ApplyBounds).
    QMargins wmDeviceExtents;
    // The frame's corner as last read, in the X server's pixels, and the
    // form's numbers it gave: a window put back at those numbers goes back
    // on that very pixel, which the numbers alone may not name (a corner at
    // 255 is 145.7 toolkit pixels at a scale of 1.75).
    QPoint deviceCorner;
    QPoint cornerRead;
    bool reading = false;
    bool placed = false;  // shown at least once as a top-level window
    bool constructed = false;
    bool skipTaskbarSent = false;
    // The main form's window this owned form follows, and whether it is
    // hidden now because that window is minimised.
    QPointer<QWidget> followedOwner;
    bool hiddenWithOwner = false;
    // The control that had the focus when the form left its parent, given
    // it back once the form's window shows.
    QPointer<QWidget> focusAfterShow;
    // A top-level placement the layer asked for and the window system has
    // not yet confirmed: until the window's frame is seen there (or the
    // window system had a second to get there), the form's numbers are the
    // ones asked for, not the half-updated ones Qt reports meanwhile.
    std::optional<QRect> pendingPlacement;
    QElapsedTimer pendingSince;
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner), state_(std::make_unique<FormState>())
{
    InitWindow();
}

TForm::TForm(TComponent* AOwner, const std::type_info& formClass)
    : TWinControl(AOwner), state_(std::make_unique<FormState>())
{
    InitWindow();
    const ClassInfo* info = registry::FindClass(std::type_index(formClass));
    if (!info)
        throw EComponentError(AnsiString("form class ") + formClass.name() + " is not registered");
    state_->reading = true;
    ReadComponentResource(this, *info);
    state_->reading = false;
}

TForm::~TForm()
{
    // Forms owned by this one as top-level windows are Qt children of its
    // window; let them go so that they die with their own owner only. The
    // frame's own pop-ups (its system menu) are windows too, but they are
    // the frame's and die with it.
    if (FormFrame* frame = state_->frame) {
        const QObjectList children = frame->children();
        for (QObject* child : children) {
            auto* w = qobject_cast<QWidget*>(child);
            TControl* control = w ? ControlOf(w) : nullptr;
            if (w && w->isWindow() && control && control != this) {
                w->hide();
                w->setParent(nullptr);
            }
        }
    }
    DestroyComponents();
    // The frame goes with the shell when it floats in it; the peer sees that.
    delete state_->shell.data();
}

void TForm::InitWindow()
{
    color_ = clBtnFace;
    // A form stays hidden until its resource says Visible or someone shows
    // it (the main form is shown by Run, after every form is created).
    visible_ = false;
    auto* frame = new FormFrame();
    state_->frame = frame;
    AttachPeer(std::make_unique<ControlPeer>(frame, frame->client()));
    frame->setIcon(QApplication::windowIcon());
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(frame, &FormFrame::closeRequested, frame, [this] { Dispatch([this] { Close(); }); });
    QObject::connect(frame, &FormFrame::userGeometryChanged, frame,
                     [this](const QRect& r) { Dispatch([this, r] { BoundsChangedByUser(ToTRect(r)); }); });
    frame->installEventFilter(new WindowWatcher(
        [this](QEvent::Type type) {
            Dispatch([this, type] {
                if (type == QEvent::Resize || type == QEvent::Show)
                    Realign();
                // A form in a shell learns its numbers from the shell's events.
                if (!parent_ && !state_->shell)
                    SyncTopLevelBounds();
            });
        },
        frame));
}

// ---- bounds ------------------------------------------------------------------------------------
int TForm::ClientWidth() const
{
    const FormFrame* f = state_->frame;
    const QMargins m = f->frameMargins();
    return std::max(0, f->width() - m.left() - m.right());
}

int TForm::ClientHeight() const
{
    const FormFrame* f = state_->frame;
    const QMargins m = f->frameMargins();
    return std::max(0, f->height() - m.top() - m.bottom());
}

TRect TForm::OuterMargins() const
{
    const QMargins m = parent_ ? state_->frame->frameMargins() : state_->wmExtents;
    return {m.left(), m.top(), m.right(), m.bottom()};
}

void TForm::SetClientWidth(int width)
{
    const TRect m = OuterMargins();
    TRect r = ownBounds_;
    r.Right = r.Left + width + m.Left + m.Right;
    SetBounds(r.Left, r.Top, r.Width(), Height() > 0 ? Height() : ClientHeight() + m.Top + m.Bottom);
}

void TForm::SetClientHeight(int height)
{
    const TRect m = OuterMargins();
    TRect r = ownBounds_;
    r.Bottom = r.Top + height + m.Top + m.Bottom;
    SetBounds(r.Left, r.Top, Width() > 0 ? Width() : ClientWidth() + m.Left + m.Right, r.Height());
}

void TForm::ApplyBounds()
{
    FormFrame* f = state_->frame;
    if (parent_) {
        // A minimised or maximised panel keeps its place; the numbers are
        // where it goes when restored (an aligned panel then fills the host
        // as it is by then).
        f->setGeometryInParent(ToQRect(bounds_));
    } else {
        // The client area is placed, not the frame: with the frame's widths
        // as last seen, the window lands exactly on the numbers. Asking for
        // the frame's place instead leaves the window system to add the
        // frame later, which now and then it does not, and the window then
        // creeps by its frame on every round trip.
        const QMargins m = state_->wmExtents;
        const QRect client = ToQRect(bounds_).marginsRemoved(m);
        QWidget* w = state_->window();
        if (state_->withdrawing) {
            // The window manager still holds the hidden window: it is placed
            // once it has let go (MapTopLevel); the content is sized now.
            if (client.width() > 0 && client.height() > 0)
                f->setGeometry(QRect(QPoint(), client.size()));
        } else if (state_->placed || position_ == poDesigned) {
            // Until the window manager has placed the window once, the
            // stored position means nothing: it picks the first place itself.
            w->setGeometry(client);
            // A window hidden and shown again keeps its native window, and
            // setGeometry to the place it already records does not reach
            // it: without a position hint the window manager would place it
            // anew. The window manager framed this window before, so its
            // frame position is the same place in other words, and that one
            // is passed on. (A window made anew has no native window yet and
            // gets its hint from setGeometry.)
            QWindow* window = w->windowHandle();
            if (window && window->handle() && !w->isVisible())
                window->setFramePosition(QPoint(bounds_.Left, bounds_.Top));
            if (w->isVisible())
                PlaceOnDevicePixel();
            if (WindowSystem::HasWindowManager()) {
                state_->pendingPlacement = ToQRect(bounds_);
                state_->pendingSince.start();
            }
        } else if (client.width() > 0 && client.height() > 0) {
            w->resize(client.size());
        }
        if (state_->shell)
            state_->shell->fit();
    }
    Realign();
}

// The toolkit places in its own pixels; where the window manager's frame is
// not a whole number of them, that is a pixel off the frame's old place.
// Once the frame's widths are known, this puts the client area on the exact
// pixel. A hidden window is placed right after it is shown again: the
// toolkit's show sends the window manager the place it knows, and that
// would win over one sent before.
void TForm::PlaceOnDevicePixel()
{
    QWidget* w = state_->window();
    // At one device pixel to one of the toolkit's, the toolkit's own place
    // is already the exact one.
    if (parent_ || state_->wmDeviceExtents.isNull() || w->devicePixelRatioF() == 1.0 ||
        !WindowSystem::HasWindowManager())
        return;
    const QPoint corner(bounds_.Left, bounds_.Top);
    if (corner == state_->cornerRead)
        WindowSystem::PlaceClient(w, state_->deviceCorner +
                                         QPoint(state_->wmDeviceExtents.left(), state_->wmDeviceExtents.top()));
    else
        WindowSystem::PlaceClient(
            w, WindowSystem::ToDeviceClientPosition(w->devicePixelRatioF(), corner, state_->wmDeviceExtents));
}

// Takes the window's frame rectangle as the form's numbers, once the window
// manager has told its frame size (before that Qt reports a frame of zero
// and the numbers would drift by the frame on every round trip).
void TForm::SyncTopLevelBounds()
{
    QWidget* w = state_->window();
    if (parent_ || !w->isVisible() || state_->reading)
        return;
    QRect frame;
    QMargins extents;
    QMargins deviceExtents;
    QPoint deviceCorner;
    if (WindowSystem::HasWindowManager()) {
        if (!WindowSystem::DeviceFrameRect(w, frame, extents))
            return;
        deviceExtents = extents;
        deviceCorner = frame.topLeft();
        WindowSystem::ToIndependentPixels(w->devicePixelRatioF(), frame, extents);
    } else {
        const QRect client = w->geometry();
        frame = w->frameGeometry();
        extents = QMargins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    }
    // Right after the layer placed the window, the window system may still
    // report where it was: the numbers asked for stand until it gets there.
    if (state_->pendingPlacement) {
        if (frame != *state_->pendingPlacement && state_->pendingSince.elapsed() < 1000)
            return;
        state_->pendingPlacement.reset();
    }
    state_->wmExtents = extents;
    state_->wmDeviceExtents = deviceExtents;
    state_->deviceCorner = deviceCorner;
    state_->cornerRead = frame.topLeft();
    BoundsChangedByUser(ToTRect(frame));
}

// ---- showing and hiding ---------------------------------------------------------------------------
void TForm::SetCaption(const AnsiString& caption)
{
    caption_ = caption;
    const QString text = ToQString(caption);
    state_->frame->setCaption(text);
    if (state_->shell)
        state_->shell->setWindowTitle(text);
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    borderIcons_ = icons;
    state_->frame->setBorderIcons(icons & biSystemMenu, icons & biMinimize, icons & biMaximize);
}

// The drawn frame's state as the form reports it. A switch, not a cast: the
// two enumerations are free to differ in order.
static TWindowState windowStateOf(FormFrame::FrameState state)
{
    switch (state) {
    case FormFrame::FrameState::Minimized:
        return wsMinimized;
    case FormFrame::FrameState::Maximized:
        return wsMaximized;
    case FormFrame::FrameState::Normal:
        break;
    }
    return wsNormal;
}

TWindowState TForm::WindowState() const
{
    if (parent_)
        return windowStateOf(state_->frame->frameState());
    const QWidget* w = state_->window();
    if (w->isMinimized())
        return wsMinimized;
    return w->isMaximized() ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    FormFrame* f = state_->frame;
    if (state_->reading)
        return;
    if (parent_) {
        if (state == wsMinimized)
            f->showMinimizedInParent();
        else if (state == wsMaximized)
            f->showMaximizedInParent();
        else
            f->showNormalInParent();
        return;
    }
    state_->window()->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                                     : state == wsMaximized ? Qt::WindowMaximized
                                                            : Qt::WindowNoState);
}

bool TForm::Showing() const
{
    return state_->frame->isVisible();
}

TWinControl* TForm::ActiveControl() const
{
    QWidget* focus = state_->frame->focusWidget();
    for (TControl* c = focus ? ControlOf(focus) : nullptr; c; c = c->Parent())
        if (c->Parent() == this || (c != this && c->Owner() == this))
            return dynamic_cast<TWinControl*>(c);
    return nullptr;
}

void TForm::AfterConstruction()
{
    state_->constructed = true;
    if (visible_)
        SetVisible(true);
}

void TForm::SetVisible(bool visible)
{
    visible_ = visible;
    if (state_->reading)
        return;  // shown once the whole form is built
    if (!visible) {
        if (parent_)
            state_->frame->hide();
        else
            HideTopLevel();
        return;
    }
    if (parent_) {
        state_->frame->show();
        return;
    }
    ShowTopLevel();
}

// Whether this form is a top-level window owned by the main form.
bool TForm::IsOwnedWindow() const
{
    return Application && Application->MainForm() && Application->MainForm() != this;
}

// An owned form floats in its shell, made the first time it floats; any
// other form is a window of its own.
void TForm::MakeTopLevel()
{
    FormFrame* f = state_->frame;
    f->setDrawnFrame(false);
    if (IsOwnedWindow() || state_->shell) {
        QWidget* owner = Application && Application->MainForm() ? WidgetOf(Application->MainForm()) : nullptr;
        if (!state_->shell) {
            auto* shell = new FormShell(owner, [this] { Dispatch([this] { Close(); }); });
            BindWidget(shell, this);
            shell->setWindowTitle(f->caption());
            shell->resize(f->size());
            shell->installEventFilter(new WindowWatcher(
                [this](QEvent::Type) {
                    Dispatch([this] {
                        if (!parent_)
                            SyncTopLevelBounds();
                    });
                },
                shell));
            state_->shell = shell;
            WindowSystem::SetBackgroundColor(shell, ToQColor(color_));
        }
        state_->shell->setContent(f);
        if (owner && state_->followedOwner != owner) {
            state_->followedOwner = owner;
            owner->installEventFilter(new WindowWatcher(
                [this](QEvent::Type type) {
                    if (type == QEvent::WindowStateChange)
                        Dispatch([this] { FollowOwnerState(); });
                    else if (type == QEvent::WindowActivate)
                        StayAboveOwner();
                },
                state_->shell, true));
        }
    } else if (!f->isWindow()) {
        f->setParent(nullptr, Qt::Window);
        state_->skipTaskbarSent = false;
    }
}

void TForm::ShowTopLevel()
{
    FormFrame* f = state_->frame;
    if (state_->shell ? f->parentWidget() != state_->shell : (!f->isWindow() || IsOwnedWindow()))
        MakeTopLevel();
    // A window shown again right after it was hidden waits until the window
    // manager has withdrawn it: mapped while the manager still unmanages it,
    // it may never be mapped again. By the time a user floats the panel the
    // manager has nearly always finished, so this seldom waits at all.
    if (state_->withdrawing && !WindowSystem::IsWithdrawn(state_->window())) {
        if (!state_->withdrawalPoll) {
            state_->withdrawalPoll = new QTimer(state_->window());
            state_->withdrawalPoll->setInterval(5);
            QObject::connect(state_->withdrawalPoll, &QTimer::timeout, state_->window(),
                             [this] { Dispatch([this] { AwaitWithdrawal(); }); });
        }
        state_->withdrawalSince.start();
        state_->withdrawalPoll->start();
        return;
    }
    MapTopLevel();
}

// Polled while a show waits for the window manager to let the window go;
// after a second the window is shown anyway.
void TForm::AwaitWithdrawal()
{
    if (!state_->withdrawing || parent_ || !visible_) {
        state_->withdrawalPoll->stop();
        return;
    }
    if (!WindowSystem::IsWithdrawn(state_->window()) && state_->withdrawalSince.elapsed() < 1000)
        return;
    state_->withdrawalPoll->stop();
    MapTopLevel();
}

void TForm::MapTopLevel()
{
    QWidget* w = state_->window();
    if (state_->withdrawalPoll)
        state_->withdrawalPoll->stop();
    state_->withdrawing = false;
    ApplyBounds();
    // A window the window manager iconified along with the main form would
    // be mapped iconic again.
    if (w->windowState() & Qt::WindowMinimized)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    PlaceOnDevicePixel();
    // Without a window manager the platform itself may place the window
    // while showing it, with no move event reaching the widget (offscreen
    // pushes a window at (0,0) inside the screen that way): take the numbers
    // it has now, or the bounds keep a place the window never had. Under a
    // window manager the window is not mapped yet and its frame is still the
    // old one; the manager's own events bring the numbers later.
    if (!WindowSystem::HasWindowManager())
        SyncTopLevelBounds();
    if (WindowSystem::HasWindowManager()) {
        w->raise();
        w->activateWindow();
    }
    if (IsOwnedWindow() && !state_->skipTaskbarSent) {
        WindowSystem::SkipTaskbar(w);
        state_->skipTaskbarSent = true;
    }
    if (state_->focusAfterShow) {
        state_->focusAfterShow->setFocus();
        state_->focusAfterShow = nullptr;
    }
    if (!state_->placed) {
        state_->placed = true;
        const std::vector<TWinControl*> tabs = TabList();
        for (TWinControl* c : tabs)
            if (c->CanFocus()) {
                c->SetFocus();
                break;
            }
    }
}

// Hides the floating window; Visible is left to the caller.
void TForm::HideTopLevel()
{
    QWidget* w = state_->window();
    if (!w->isVisible())
        return;
    // The place the window manager chose for the window is the form's from
    // now on: shown again, the window goes back there rather than wherever
    // the manager would place a new window.
    SyncTopLevelBounds();
    w->hide();
    // The window manager withdraws the window now, and with it the window
    // state the program asked for; both are waited for and asked for again
    // when the window comes back.
    state_->withdrawing = WindowSystem::HasWindowManager();
    state_->skipTaskbarSent = false;
}

// The floating window goes back in front of its owner when the owner
// becomes active and the window manager stacked the owner over it. A
// window manager keeps an owned window above its owner by itself, but one
// that met the owned window before the owner was managed (the panel is
// shown before the host at start) may not know it is owned. Raising it
// only then matters: some managers give the focus to a window that asks
// to be raised, and the owner must keep it.
void TForm::StayAboveOwner()
{
    FormShell* shell = state_->shell;
    if (parent_ || !shell || !shell->isVisible() || (shell->windowState() & Qt::WindowMinimized) ||
        !WindowSystem::HasWindowManager())
        return;
    if (WindowSystem::IsStackedBelow(shell, shell->parentWidget() ? shell->parentWidget()->window() : nullptr))
        shell->raise();
}

void TForm::FollowOwnerState()
{
    const TForm* owner = Application ? Application->MainForm() : nullptr;
    if (!owner || owner == this)
        return;
    if (owner->WindowState() == wsMinimized) {
        if (!parent_ && Showing()) {
            HideTopLevel();
            state_->hiddenWithOwner = true;
        }
    } else if (state_->hiddenWithOwner) {
        state_->hiddenWithOwner = false;
        if (!parent_ && visible_)
            ShowTopLevel();
    }
}

void TForm::Close()
{
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        SetVisible(false);
}

// ---- re-parenting ---------------------------------------------------------------------------------
void TForm::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    CheckParentIsOutside(parent, "a form cannot be docked into itself");
    FormFrame* f = state_->frame;
    SyncTopLevelBounds();
    // Qt drops the focus of a widget that changes windows; the control that
    // had it gets it back afterwards, and a window the user moved the focus
    // through by keyboard shows it as the old one did (the style draws the
    // focus rectangle only in such a window).
    TWinControl* focused = ActiveControl();
    const bool keyboardFocus = f->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_) {
        parent_->InsertControl(this);
        if (state_->shell)
            HideTopLevel();
        f->setDrawnFrame(true);
        f->setParent(ClientWidgetOf(parent_), Qt::Widget);
        ApplyBounds();
        f->setVisible(visible_);
    } else {
        MakeTopLevel();
        if (visible_ && state_->constructed)
            ShowTopLevel();
        else
            ApplyBounds();
    }
    if (parent_ && align_ != alNone)
        parent_->Realign();
    Realign();
    if (keyboardFocus)
        f->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    if (focused && focused->CanFocus()) {
        if (!parent_ && !Showing())
            state_->focusAfterShow = WidgetOf(focused);
        else
            focused->SetFocus();
    }
}

void TForm::Loaded()
{
    TWinControl::Loaded();
    ScaleForScreen();
}

// ---- scaling ------------------------------------------------------------------------------------------
// The layout was made for PixelsPerInch and a font TextHeight pixels high.
// The font follows the screen's density; when its text height then differs,
// the client size and every control follow the text height.
void TForm::ScaleForScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
    if (ppi > 0 && pixelsPerInch_ > 0 && ppi != pixelsPerInch_)
        Font()->SetHeight(MulDiv(Font()->Height(), ppi, pixelsPerInch_));
    const int height = QFontMetrics(ToQFont(*Font())).height();
    if (textHeight_ <= 0 || height == textHeight_)
        return;
    // Every control is scaled from its design rectangle, taken before
    // anything moves: growing the client realigns the anchored controls,
    // and scaling what that left would count the growth twice.
    std::vector<std::pair<TControl*, TRect>> design;
    CollectDesignBounds(this, design);
    const int cw = ClientWidth(), ch = ClientHeight();
    SetClientWidth(MulDiv(cw, height, textHeight_));
    SetClientHeight(MulDiv(ch, height, textHeight_));
    // Parents come before their children, so each control's anchors are
    // taken against its parent's final client size.
    // An aligned control's own rectangle is not moved by the realigning,
    // so only the others are put back first.
    for (const auto& [control, r] : design) {
        if (control->Align() == alNone)
            control->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        control->ChangeScale(height, textHeight_);
    }
}
