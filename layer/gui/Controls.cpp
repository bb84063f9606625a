// Controls and windowed controls over Qt widgets.
//
// Sections: registration, TControl, alignment and anchors,
// TWinControl, tab order and focus.
#include "gui/Controls.h"

#include "core/Arithmetic.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/QtConversions.h"
#include "gui/internal/platform/SystemColors.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <bit>

// ---- registration -------------------------------------------------------------------------------
const IdentValue kAlignNames[6] = {{"alNone", alNone}, {"alTop", alTop},     {"alBottom", alBottom},
                                   {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient}};
// A set's table holds bit numbers: the reader sets bit 1 << value for each element.
const IdentValue kAnchorNames[4] = {{"akLeft", std::countr_zero(std::uint32_t{akLeft})},
                                    {"akTop", std::countr_zero(std::uint32_t{akTop})},
                                    {"akRight", std::countr_zero(std::uint32_t{akRight})},
                                    {"akBottom", std::countr_zero(std::uint32_t{akBottom})}};

// The lookups from controls to their widgets live beside the controls: the
// internal side knows a control only by its address.
QWidget* WidgetOf(const TControl* control)
{
    // Null comes back for a null control, for one without a peer, and once the peer's widget
    // pointer is empty. Callers in this section therefore test the result before touching Qt.
    return control && control->Peer() ? control->Peer()->widget.data() : nullptr;
}

QWidget* ClientWidgetOf(const TControl* control)
{
    // The client pointer is handed out only while the widget pointer is still set. A null control
    // gives null, which SetParent relies on to detach a widget from its old parent.
    return control && control->Peer() && control->Peer()->widget ? control->Peer()->client : nullptr;
}

static const bool registeredControl =
    RegisterClass<TControl, TComponent>("TControl")
        .Int("Left", &TControl::SetLeft, kPixelRange)
        .Int("Top", &TControl::SetTop, kPixelRange)
        .Int("Width", &TControl::SetWidth, kPixelRange)
        .Int("Height", &TControl::SetHeight, kPixelRange)
        .Enum("Align", &TControl::SetAlign, kAlignNames)
        .Set("Anchors", &TControl::SetAnchors, kAnchorNames)
        .Bool("Visible", &TControl::SetVisible)
        .IdentOrInt("Color", &TControl::SetColor, kColorNames)
        .Object("Font", &TControl::Font)
        .Custom("DesignSize", [](TControl* c, const FormValue& v) {
            // A list of any other length, empty included, is rejected before the control is
            // changed, and the error gives the length found.
            const std::vector<int> size = ValueToIntList(v);
            if (size.size() != 2)
                throw EPropertyValueError("DesignSize needs two integers, found " + std::to_string(size.size()));
            c->SetDesignSize({size[0], size[1]});
        });
static const bool registeredWinControl =
    RegisterClass<TWinControl, TControl>("TWinControl").Int("TabOrder", &TWinControl::SetTabOrder);

namespace {
// Lays out a windowed control's children again whenever its client widget
// changes size, whoever changed it (the window manager, the user, a parent's
// alignment).
class ClientResizeWatcher : public QObject {
public:
    // The QObject parent is the client widget being watched, so Qt frees the watcher together with
    // it and nobody else has to own it.
    ClientResizeWatcher(TWinControl* control, QObject* parent) : QObject(parent), control_(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The resize is only observed: passing the event on to the base filter lets the widget
        // handle it as well.
        if (event->type() == QEvent::Resize)
            Dispatch([this] { control_->Realign(); });
        return QObject::eventFilter(watched, event);
    }

private:
    TWinControl* control_;
};
}  // namespace

// ---- TControl -----------------------------------------------------------------------------------
TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>())
{
    // A font change made directly on this control ends its tie to the parent's font. One arriving
    // through InheritFont is marked by the flag and keeps the tie.
    font_->OnChange = [this] {
        if (!inheritingFont_)
            parentFont_ = false;
        FontChanged();
    };
}

TControl::~TControl()
{
    // A parent destroyed earlier has already cleared parent_, so this runs only while the parent's
    // list still holds this control and would otherwise keep a dangling pointer.
    if (parent_)
        parent_->RemoveControl(this);
    // The handler captures this control, so it is cut off before the members it uses are
    // destroyed.
    font_->OnChange = nullptr;
}

void TControl::AttachPeer(std::unique_ptr<ControlPeer> peer)
{
    peer_ = std::move(peer);
    if (!peer_->widget)
        return;
    BindWidget(peer_->widget, this);
    // During construction the cast sees only the classes built so far. A windowed control must
    // therefore attach its peer from the constructor of TWinControl or a descendant, as TTreeView
    // does; any earlier and no watcher is installed.
    if (auto* windowed = dynamic_cast<TWinControl*>(this))
        peer_->client->installEventFilter(new ClientResizeWatcher(windowed, peer_->client));
    peer_->widget->setFont(ToQFont(*font_));
    // An explicitly hidden child does not appear along with its parent in Qt, so the widget stays
    // out of sight until SetParent or SetVisible shows it.
    peer_->widget->hide();
}

void TControl::SetParentComponent(TComponent* parent)
{
    // A parent component that is not a windowed control is ignored, and the control stays where it
    // was.
    if (auto* windowed = dynamic_cast<TWinControl*>(parent))
        SetParent(windowed);
}

void TControl::CheckParentIsOutside(const TWinControl* parent, const char* reason) const
{
    // Walks from the proposed parent up to the top. If A holds B, making B the parent of A visits
    // B, then A, and throws; a null parent passes at once.
    for (const TWinControl* p = parent; p; p = p->Parent())
        if (p == this)
            throw EInvalidOperation(reason);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    // Checked before anything changes, so a refused parent leaves the control fully in its old
    // place.
    CheckParentIsOutside(parent, "a control cannot be its own parent");
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    // The widget moves first: the new parent's tab order needs it there.
    if (QWidget* w = WidgetOf(this)) {
        w->setParent(ClientWidgetOf(parent_));
        ApplyBounds();
        // Qt hides a widget when its parent changes, so the wanted visibility has to be set again
        // here. Without a parent the widget stays hidden whatever visible_ says.
        w->setVisible(visible_ && parent_);
    }
    if (parent_)
        parent_->InsertControl(this);
    if (parent_)
        InheritFont(*parent_->Font());
    // The old distances were measured against another parent, so they are taken anew from the new
    // one's client size.
    TakeAnchorDistances();
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes count as zero: left 10 with width -5 gives a right edge of 10.
    const TRect r{left, top, left + std::max(0, width), top + std::max(0, height)};
    // ownBounds_ keeps what was asked for, while bounds_ holds what is shown and may be replaced
    // by the parent's layout just below.
    ownBounds_ = r;
    bounds_ = r;
    ApplyBounds();
    TakeAnchorDistances();
    if (parent_ && align_ != alNone)
        parent_->Realign();
}

void TControl::SetAlignedBounds(const TRect& r)
{
    if (r == bounds_)
        return;
    // ownBounds_ and the anchor distances are left alone, so SetAlign(alNone) can restore the
    // former and repeated layouts do not drift from the latter.
    bounds_ = r;
    ApplyBounds();
}

void TControl::BoundsChangedByUser(const TRect& r)
{
    // Unlike SetBounds, this only records the new place: it neither moves the widget nor realigns
    // the parent.
    ownBounds_ = r;
    bounds_ = r;
    TakeAnchorDistances();
}

void TControl::ApplyBounds()
{
    QWidget* w = WidgetOf(this);
    if (!w)
        return;
    const QRect r(bounds_.Left, bounds_.Top, bounds_.Width(), bounds_.Height());
    // Re-parenting and realigning set many controls to the place they
    // already have; Qt would still run its geometry code and, for a hidden
    // widget, queue a resize that relays out the widget when it is shown.
    // A widget never placed keeps Qt's default size and is always set, or
    // Qt would size it to its contents when it is first shown.
    if (w->geometry() == r && w->testAttribute(Qt::WA_Moved) && w->testAttribute(Qt::WA_Resized))
        return;
    w->setGeometry(r);
}

void TControl::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (align_ == alNone) {
        // Ending the alignment gives the control back its own bounds.
        bounds_ = ownBounds_;
        ApplyBounds();
        TakeAnchorDistances();
    } else if (parent_) {
        parent_->Realign();
    }
}

void TControl::SetAnchors(TAnchors anchors)
{
    anchors_ = anchors;
    // Measuring now means new anchors move nothing at once; later layouts keep the distances found
    // at this moment.
    TakeAnchorDistances();
}

void TControl::TakeAnchorDistances()
{
    if (!parent_)
        return;
    // In a client area 400 wide, a right edge at 380 gives 20; when the area grows to 500, Realign
    // puts a right-anchored edge at 480.
    anchorRight_ = parent_->ClientWidth() - bounds_.Right;
    anchorBottom_ = parent_->ClientHeight() - bounds_.Bottom;
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    if (QWidget* w = WidgetOf(this))
        w->setVisible(visible_ && parent_);
}

void TControl::SetColor(TColor color)
{
    color_ = color;
    if (QWidget* w = WidgetOf(this))
        ApplyControlColors(w, color_, font_->Color());
}

void TControl::FontChanged()
{
    if (QWidget* w = WidgetOf(this)) {
        w->setFont(ToQFont(*font_));
        ApplyControlColors(w, color_, font_->Color());
    }
    if (auto* windowed = dynamic_cast<TWinControl*>(this)) {
        // The font travels down the tree level by level: each child still tied to its parent takes
        // it and runs its own FontChanged, while a child with its own font stops it there.
        for (TControl* child : windowed->controls_)
            child->InheritFont(*font_);
    }
}

void TControl::InheritFont(const TFont& font)
{
    if (!parentFont_)
        return;
    // Without this mark the change handler would take the inherited font for the control's own,
    // and the first inheritance would also be the last.
    inheritingFont_ = true;
    font_->Assign(font);
    inheritingFont_ = false;
}

void TControl::ChangeScale(int m, int d)
{
    if (m == d)
        return;
    const TRect b = ownBounds_;
    // Edges are scaled, not sizes, so two controls that share an edge still meet after rounding.
    // The size is then the difference of the scaled edges.
    const int left = MulDiv(b.Left, m, d), top = MulDiv(b.Top, m, d);
    SetBounds(left, top, MulDiv(b.Right, m, d) - left, MulDiv(b.Bottom, m, d) - top);
}

// ---- alignment and anchors ----------------------------------------------------------------------
void TWinControl::Realign()
{
    const int width = ClientWidth(), height = ClientHeight();
    // Aligned children cut strips off this rectangle in list order. In 300 by 200, an alTop of
    // height 30 followed by an alLeft of width 50 leaves {50, 30, 300, 200}; in the reverse order
    // the left one would get the full height.
    TRect free{0, 0, width, height};
    for (TControl* c : controls_) {
        const int w = c->Width(), h = c->Height();
        switch (c->align_) {
        case alClient:
            break;  // takes what is left, below
        case alTop:
            c->SetAlignedBounds({free.Left, free.Top, free.Right, free.Top + h});
            free.Top += h;
            break;
        case alBottom:
            c->SetAlignedBounds({free.Left, free.Bottom - h, free.Right, free.Bottom});
            free.Bottom -= h;
            break;
        case alLeft:
            c->SetAlignedBounds({free.Left, free.Top, free.Left + w, free.Bottom});
            free.Left += w;
            break;
        case alRight:
            c->SetAlignedBounds({free.Right - w, free.Top, free.Right, free.Bottom});
            free.Right -= w;
            break;
        case alNone: {
            // Anchors keep the distances to the edges they name.
            TRect r = c->bounds_;
            // With both sides anchored the control stretches; with only the right it moves. Bounds
            // 100 to 180 in a width of 200 become 100 to 240 or 160 to 240 when the width grows to
            // 260.
            if (c->anchors_ & akRight) {
                if (c->anchors_ & akLeft)
                    r.Right = std::max(r.Left, width - c->anchorRight_);
                else
                    r = {width - c->anchorRight_ - r.Width(), r.Top, width - c->anchorRight_, r.Bottom};
            }
            if (c->anchors_ & akBottom) {
                if (c->anchors_ & akTop)
                    r.Bottom = std::max(r.Top, height - c->anchorBottom_);
                else
                    r = {r.Left, height - c->anchorBottom_ - r.Height(), r.Right, height - c->anchorBottom_};
            }
            if (r != c->bounds_) {
                // The anchored place becomes the control's own, but the distances are not retaken.
                // A control squeezed to zero width therefore regains its size when the parent
                // grows back.
                c->ownBounds_ = r;
                c->SetAlignedBounds(r);
            }
            break;
        }
        }
    }
    // A second pass, because siblings later in the list may still shrink the free area. Several
    // alClient children all get the same rectangle.
    for (TControl* c : controls_)
        if (c->align_ == alClient)
            c->SetAlignedBounds(free);
}

// ---- TWinControl --------------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // The owned components go first, while this control still stands, so
    // each leaves its parent's list properly.
    DestroyComponents();
    // Children owned by someone else (a form docked here) are let go: they
    // become parentless instead of dying with this control's widget.
    while (!controls_.empty()) {
        TControl* child = controls_.back();
        controls_.pop_back();
        // Cleared directly, since SetParent would call back into the list being emptied. The
        // child's destructor then no longer reaches for this control.
        child->parent_ = nullptr;
        if (QWidget* w = WidgetOf(child)) {
            w->hide();
            // Qt deletes child widgets with their parent, so the widget must be detached before
            // this control's own goes.
            w->setParent(nullptr);
        }
    }
}

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    if (auto* windowed = dynamic_cast<TWinControl*>(control)) {
        // A negative order means none was given yet. The control is already in the list and counts
        // itself, so the third windowed child gets 2; children without windows are not counted.
        if (windowed->tabOrder_ < 0) {
            int count = 0;
            for (TControl* c : controls_)
                count += dynamic_cast<TWinControl*>(c) != nullptr;
            windowed->tabOrder_ = count - 1;
        }
        ApplyTabOrder();
    }
}

void TWinControl::RemoveControl(TControl* control)
{
    // The child's parent_ is untouched here; SetParent overwrites it right after.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

// ---- tab order and focus ------------------------------------------------------------------------
void TWinControl::SetTabOrder(int order)
{
    // Siblings are not renumbered, so two may hold the same order; TabList settles the tie.
    tabOrder_ = order;
    if (parent_)
        parent_->ApplyTabOrder();
}

std::vector<TWinControl*> TWinControl::TabList() const
{
    std::vector<TWinControl*> list;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            list.push_back(w);
    // The sort is stable, so controls with equal orders keep the sequence in which they were
    // inserted.
    std::stable_sort(list.begin(), list.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->tabOrder_ < b->tabOrder_; });
    return list;
}

void TWinControl::ApplyTabOrder()
{
    const std::vector<TWinControl*> list = TabList();
    QWidget* previous = nullptr;
    for (TWinControl* c : list) {
        QWidget* w = WidgetOf(c);
        if (!w || w->focusPolicy() == Qt::NoFocus)
            continue;
        // Qt links widgets in pairs, so the list is chained front to back: A to B, then B to C. A
        // skipped control leaves previous alone, and the chain closes over it.
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

bool TWinControl::Focused() const
{
    const QWidget* w = WidgetOf(this);
    return w && w->hasFocus();
}

bool TWinControl::CanFocus() const
{
    const QWidget* w = WidgetOf(this);
    // Qt's visibility and enabled state take the ancestors into account, so a control on a hidden
    // or disabled form cannot take the focus.
    return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

void TWinControl::SetFocus()
{
    if (QWidget* w = WidgetOf(this))
        w->setFocus(Qt::OtherFocusReason);
}
