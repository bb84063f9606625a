// Forms.
//
// A form reads its layout from the form resource named after its class in
// its constructor. As a top-level window it is owned by the application's
// main form (transient for it, no task-bar entry of its own, above it,
// hidden while it is minimised); given a parent it becomes a child window
// with a frame the layer draws itself.
//
// Sections: form types, the forms' application, TForm.
#pragma once

#include "core/Exceptions.h"
#include "gui/Controls.h"

#include <functional>
#include <string_view>
#include <typeinfo>
#include <utility>

class QRect;

// ---- form types ---------------------------------------------------------------------------------
enum TPosition : int { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TFormBorderStyle : int { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : std::uint32_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = std::uint32_t;
enum TWindowState : int { wsNormal, wsMinimized, wsMaximized };

// ---- the forms' application ---------------------------------------------------------------------
class TForm;

// The application as its forms see it: it knows the main form, which owns
// the others while they float, and ends the run when that one closes. A form
// finds it among its owners; a form that none owns is a window of its own.
class TFormApplication {
public:
    TForm* MainForm() const { return mainForm_; }
    // Called by the main form when it closes.
    void MainFormClosed() const
    {
        if (onMainFormClosed_)
            onMainFormClosed_();
    }

protected:
    explicit TFormApplication(std::function<void()> onMainFormClosed)
        : onMainFormClosed_(std::move(onMainFormClosed))
    {
    }
    virtual ~TFormApplication() = default;

    TForm* mainForm_ = nullptr;

private:
    std::function<void()> onMainFormClosed_;
};

// ---- TForm --------------------------------------------------------------------------------------
class TForm : public TWinControl {
public:
    // Reads the resource of `formClass` (the most derived class, which the
    // base cannot find through typeid while it is being constructed):
    //     TForm2::TForm2(TComponent* Owner) : TForm(Owner, typeid(TForm2)) {}
    TForm(TComponent* AOwner, const std::type_info& formClass);
    // A form with no resource.
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);

    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    // Kept so that resources setting it read; every form is sizeable.
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style) { borderStyle_ = style; }
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    // Kept so that resources setting it read; construction order is fixed.
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool value) { oldCreateOrder_ = value; }
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
    int TextHeight() const { return textHeight_; }
    void SetTextHeight(int height) { textHeight_ = height; }

    void SetParent(TWinControl* parent) override;
    void SetVisible(bool visible) override;
    // Hides the form; the main form's Close ends the run.
    void Close();
    // Whether the window is shown on the screen (not merely Visible).
    bool Showing() const;
    // The control that has the keyboard focus within the form, or nullptr.
    TWinControl* ActiveControl() const;

    // Runs once the most derived constructor has finished (CreateForm calls
    // it): a form whose resource marks it visible shows itself here.
    virtual void AfterConstruction();
    void Loaded() override;

protected:
    void ApplyBounds() override;

private:
    struct FormState;
    void InitWindow();
    // The application among this form's owners, or nullptr.
    TFormApplication* OwningApplication() const;
    void ScaleForScreen();
    bool Positioned() const;
    // Told by the top-level window: its frame has settled at `frame`; it is
    // on the screen now.
    void FrameSettled(const QRect& frame);
    void TopLevelShown();
    bool IsOwnedWindow() const;
    void MakeTopLevel();
    void ShowTopLevel();
    void HideTopLevel();
    // An owned floating form hides while the main form is minimised and
    // comes back with it; Visible stays as it is.
    void FollowOwnerState();
    // An owned floating form goes back in front of its owner when the
    // owner becomes active and the window manager stacked it below.
    void StayAboveOwner();
    // Frame widths around the client area (Left, Top, Right, Bottom): the
    // window manager's while top-level, our own while docked.
    TRect OuterMargins() const;

    AnsiString caption_;
    TPosition position_ = poDefaultPosOnly;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 13;
    std::unique_ptr<FormState> state_;
};
