// Forms: reading the layout, top-level and child windows, re-parenting,
// scaling for the screen, closing. Showing, hiding and placing a top-level
// window is TopLevelWindow's transaction; the form asks for it and keeps
// the numbers it is told back.
//
// Sections: registration, construction, bounds, showing and hiding,
// re-parenting, scaling.
#include "gui/Forms.h"

#include "core/Arithmetic.h"
#include "core/FormReader.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/InputComposition.h"
#include "gui/internal/platform/QtConversions.h"
#include "gui/internal/window/FormShell.h"
#include "gui/internal/window/TopLevelWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <bit>
#include <typeindex>
#include <utility>
#include <vector>

// ---- registration -------------------------------------------------------------------------------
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
}  // namespace

// ---- construction -------------------------------------------------------------------------------
struct TForm::FormState {
    FormFrame* frame = nullptr;
    // The form's life as a top-level window: its shell, the window
    // manager's frame, placing, showing and hiding.
    std::unique_ptr<TopLevelWindow> topLevel;
    bool reading = false;
    bool placed = false;  // shown at least once as a top-level window
    bool constructed = false;
    // The control that had the focus when the form left its parent, given
    // it back once the form's window shows.
    QPointer<QWidget> focusAfterShow;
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
    state_->topLevel->destroyShell();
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
    TopLevelWindow::Events events;
    events.closeRequested = [this] { Dispatch([this] { Close(); }); };
    events.ownerStateChanged = [this] { Dispatch([this] { FollowOwnerState(); }); };
    events.ownerActivated = [this] { StayAboveOwner(); };
    events.frameSettled = [this](const QRect& frame) { Dispatch([this, frame] { FrameSettled(frame); }); };
    events.shown = [this] { Dispatch([this] { TopLevelShown(); }); };
    state_->topLevel = std::make_unique<TopLevelWindow>(frame, this, std::move(events));
    QObject::connect(frame, &FormFrame::userGeometryChanged, frame,
                     [this](const QRect& r) { Dispatch([this, r] { BoundsChangedByUser(ToTRect(r)); }); });
    frame->installEventFilter(new WindowWatcher(
        [this](QEvent::Type type) {
            if (type == QEvent::Resize || type == QEvent::Show)
                Dispatch([this] { Realign(); });
        },
        frame));
}

// ---- bounds -------------------------------------------------------------------------------------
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
    const QMargins m = parent_ ? state_->frame->frameMargins() : state_->topLevel->extents();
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
        state_->topLevel->place(ToQRect(bounds_), Positioned());
    }
    Realign();
}

// Until the window manager has placed the window once, the stored position
// means nothing: it picks the first place itself.
bool TForm::Positioned() const
{
    return state_->placed || position_ == poDesigned;
}

// The window's frame has settled: its rectangle is the form's numbers.
void TForm::FrameSettled(const QRect& frame)
{
    if (parent_ || state_->reading)
        return;
    BoundsChangedByUser(ToTRect(frame));
}

// ---- showing and hiding -------------------------------------------------------------------------
void TForm::SetCaption(const AnsiString& caption)
{
    caption_ = caption;
    const QString text = ToQString(caption);
    state_->frame->setCaption(text);
    if (FormShell* shell = state_->topLevel->shell())
        shell->setWindowTitle(text);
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
    const QWidget* w = state_->topLevel->windowWidget();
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
    state_->topLevel->windowWidget()->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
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

TFormApplication* TForm::OwningApplication() const
{
    for (TComponent* owner = Owner(); owner; owner = owner->Owner())
        if (auto* application = dynamic_cast<TFormApplication*>(owner))
            return application;
    return nullptr;
}

// Whether this form is a top-level window owned by the main form.
bool TForm::IsOwnedWindow() const
{
    const TFormApplication* application = OwningApplication();
    return application && application->MainForm() && application->MainForm() != this;
}

// An owned form floats in its shell, made the first time it floats; any
// other form is a window of its own.
void TForm::MakeTopLevel()
{
    state_->frame->setDrawnFrame(false);
    TopLevelWindow& top = *state_->topLevel;
    if (IsOwnedWindow() || top.shell()) {
        const TFormApplication* application = OwningApplication();
        QWidget* owner = application && application->MainForm() ? WidgetOf(application->MainForm()) : nullptr;
        top.floatInShell(owner);
    } else {
        top.standAlone();
    }
}

void TForm::ShowTopLevel()
{
    FormFrame* f = state_->frame;
    TopLevelWindow& top = *state_->topLevel;
    if (top.shell() ? f->parentWidget() != top.shell() : (!f->isWindow() || IsOwnedWindow()))
        MakeTopLevel();
    Realign();
    // Shown again, the window goes back at its numbers as long as the user
    // can grab its caption there; otherwise onto the nearest monitor, and
    // the frame it settles in gives the form its numbers.
    top.show(ToQRect(bounds_), Positioned(), state_->placed, IsOwnedWindow());
}

// The window is on the screen: the focus goes into it.
void TForm::TopLevelShown()
{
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
    // The place the window manager chose for the window is the form's from
    // now on: shown again, the window goes back there rather than wherever
    // the manager would place a new window.
    state_->topLevel->hide();
}

void TForm::StayAboveOwner()
{
    if (!parent_)
        state_->topLevel->stayAboveOwner();
}

void TForm::FollowOwnerState()
{
    const TFormApplication* application = OwningApplication();
    const TForm* owner = application ? application->MainForm() : nullptr;
    if (!owner || owner == this)
        return;
    if (owner->WindowState() == wsMinimized) {
        if (!parent_ && Showing()) {
            HideTopLevel();
            state_->topLevel->setHiddenWithOwner(true);
        }
    } else if (state_->topLevel->hiddenWithOwner()) {
        state_->topLevel->setHiddenWithOwner(false);
        if (!parent_ && visible_)
            ShowTopLevel();
    }
}

void TForm::Close()
{
    if (const TFormApplication* application = OwningApplication(); application && application->MainForm() == this)
        application->MainFormClosed();
    else
        SetVisible(false);
}

// ---- re-parenting -------------------------------------------------------------------------------
void TForm::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    CheckParentIsOutside(parent, "a form cannot be docked into itself");
    CommitComposition(state_->frame);
    FormFrame* f = state_->frame;
    // Docked, the window is no longer a top-level window: its frame as it
    // is now is the form's, and its shell goes.
    if (!parent_ && parent)
        state_->topLevel->leave();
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

// ---- scaling ------------------------------------------------------------------------------------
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
