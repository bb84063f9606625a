// Controls and windowed controls.
//
// A control's bounds (Left, Top, Width, Height) are its outer rectangle in
// its parent's client coordinates, or on the screen for a top-level window,
// frame included. Alignment and anchors keep children placed when their
// parent's client area changes size.
//
// Sections: types, TControl, TWinControl.
#pragma once

#include "core/Component.h"
#include "gui/Graphics.h"

#include <memory>
#include <vector>

// ---- types --------------------------------------------------------------------------------------
enum TAlign : int { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const IdentValue kAlignNames[6];

enum TAnchorKind : std::uint32_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = std::uint32_t;
extern const IdentValue kAnchorNames[4];

class TWinControl;
struct ControlPeer;  // the Qt side of a control; defined in gui/internal

// ---- TControl -----------------------------------------------------------------------------------
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    TRect BoundsRect() const { return bounds_; }
    // Sets the outer rectangle. Remembered as the control's own bounds, the
    // ones alNone restores and the anchors start from.
    void SetBounds(int left, int top, int width, int height);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    // The parent's client size the anchors were designed against.
    TPoint DesignSize() const { return designSize_; }
    void SetDesignSize(TPoint size) { designSize_ = size; }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    TFont* Font() const { return font_.get(); }
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // The client area's size; for plain controls the same as the bounds.
    virtual int ClientWidth() const { return Width(); }
    virtual int ClientHeight() const { return Height(); }

    // Scales position, size and font by m/d (form scaling at load time).
    virtual void ChangeScale(int m, int d);

    // The Qt side; nullptr for controls without one. Internal to the layer.
    ControlPeer* Peer() const { return peer_.get(); }

protected:
    // Takes over the control's Qt side (called once by each concrete control's
    // constructor).
    void AttachPeer(std::unique_ptr<ControlPeer> peer);
    // Throws EInvalidOperation with `reason` when `parent` is this control
    // or lies inside it.
    void CheckParentIsOutside(const TWinControl* parent, const char* reason) const;
    // Moves the Qt side to the new bounds; top-level forms override it.
    virtual void ApplyBounds();
    virtual void FontChanged();
    // Takes `font` as this control's own while it follows its parent's
    // font; a font set on the control itself stays.
    void InheritFont(const TFont& font);
    // Sets bounds_ without remembering them as the control's own (alignment).
    void SetAlignedBounds(const TRect& r);
    // Called by the Qt side when the window system or the user moved or
    // resized the control; records the new numbers as its own bounds.
    void BoundsChangedByUser(const TRect& r);
    // Records the distances the anchors keep, from the current bounds and
    // the parent's client size.
    void TakeAnchorDistances();

    friend class TWinControl;
    friend struct ControlPeer;

    TWinControl* parent_ = nullptr;
    TRect bounds_{0, 0, 0, 0};
    TRect ownBounds_{0, 0, 0, 0};  // what alNone restores
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    TPoint designSize_{};
    // Distances kept by the anchors: right and bottom edges from the
    // parent's client edges, taken whenever the bounds are set.
    int anchorRight_ = 0, anchorBottom_ = 0;
    bool visible_ = true;
    bool parentFont_ = true;  // follows the parent's font until set itself
    bool inheritingFont_ = false;
    std::unique_ptr<TFont> font_;
    TColor color_ = clBtnFace;
    std::unique_ptr<ControlPeer> peer_;
};

// ---- TWinControl --------------------------------------------------------------------------------
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    // The windowed children in tab order.
    std::vector<TWinControl*> TabList() const;

    bool Focused() const;
    bool CanFocus() const;
    void SetFocus();

    // Lays out the aligned and anchored children again for the current
    // client size. Called whenever the client area changes size.
    void Realign();

protected:
    friend class TControl;
    friend class TForm;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void ApplyTabOrder();

    std::vector<TControl*> controls_;  // in insertion order
    int tabOrder_ = -1;
};
