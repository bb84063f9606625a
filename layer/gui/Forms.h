// Forms and the application object.
//
// A form reads its layout from the form resource named after its class in
// its constructor. As a top-level window it is owned by the application's
// main form (transient for it, no task-bar entry of its own, above it,
// hidden while it is minimised); given a parent it becomes a child window
// with a frame the layer draws itself.
//
// Sections: form types, TForm, TApplication.
#pragma once

#include "core/Exceptions.h"
#include "gui/Controls.h"

#include <functional>
#include <string_view>
#include <typeinfo>

// ---- form types ------------------------------------------------------------------
enum TPosition : int { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter };
enum TFormBorderStyle : int { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : std::uint32_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = std::uint32_t;
enum TWindowState : int { wsNormal, wsMinimized, wsMaximized };

class TApplication;

// ---- TForm -----------------------------------------------------------------------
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
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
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
    friend class TApplication;
    struct FormState;
    void InitWindow();
    void ScaleForScreen();
    void SyncTopLevelBounds();
    bool IsOwnedWindow() const;
    void MakeTopLevel();
    void ShowTopLevel();
    // Hides the window but leaves Visible as it is (main form minimised).
    void HideWindowOnly();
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
    int designClientWidth_ = -1, designClientHeight_ = -1;
    std::unique_ptr<FormState> state_;
};

// ---- TApplication -------------------------------------------------------------------
// What the standard exception box shows; tests replace it to watch the box.
using MessageBoxHook = std::function<void(const AnsiString& caption, const AnsiString& text)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Creates the toolkit's application; throws an Exception with one clear
    // line when there is no display to show windows on.
    void Initialize();
    bool MainFormOnTaskBar = false;

    // Builds a form owned by the application and stores it in `reference`
    // before its constructor runs; empties the reference again and frees the
    // half-built form when the constructor throws. The first form created
    // becomes the main form.
    template <class T>
    void CreateForm(T** reference);

    // Shows the main form normally and runs the loop until Terminate or the
    // main form closes.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    AnsiString Title() const;

    // The standard exception box: modal, critical icon, one OK button,
    // caption Title(), text the message with a "." appended when its last
    // byte sorts after ".". Other windows are disabled while it shows.
    void ShowException(const Exception& e);
    // What the loop does with a failure escaping a handler.
    void HandleException(std::exception_ptr failure) noexcept;

    // Test seam: replaces the box; an empty hook restores the real one.
    void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }

    // Called by the main form when it is minimised or restored: owned
    // floating forms hide with it and come back with it.
    void MainFormStateChanged();

private:
    friend class TForm;
    void FormCreated(TForm* form);
    void FormDestroyed(TForm* form);
    AnsiString executableName_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool running_ = false;
    MessageBoxHook messageBoxHook_;
    struct AppState;
    std::unique_ptr<AppState> app_;
};

extern TApplication* Application;

// Destroys the application object now: its forms, last created first, then
// the toolkit. The program never calls it: it runs by itself at exit. A host
// that runs the layer inside its own main (a test runner) calls it before
// returning, after the last toolkit work.
void DestroyApplication();

// The title rule: the executable's file name without its directory, cut at
// the first ".", every character after the first in lower case.
AnsiString TitleFromExecutable(std::string_view path);
// The box text rule: a "." appended when the message is not empty and its
// last byte sorts after "." (bytes compared unsigned).
AnsiString ExceptionBoxText(const AnsiString& message);

template <class T>
void TApplication::CreateForm(T** reference)
{
    static_assert(std::is_base_of_v<TForm, T>);
    void* storage = ::operator new(sizeof(T));
    *reference = static_cast<T*>(storage);
    T* form = nullptr;
    try {
        form = new (storage) T(this);
    } catch (...) {
        // The language has already destroyed the constructed bases (which
        // left this owner's list); only the storage is left.
        *reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    FormCreated(form);
    form->AfterConstruction();
}
