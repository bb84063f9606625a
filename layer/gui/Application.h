// The application object: the toolkit's application, the forms it owns, the
// main form, the loop and the standard exception box.
//
// Sections: TApplication, shutting down, the box's rules.
#pragma once

#include "core/Exceptions.h"
#include "gui/Forms.h"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

// ---- TApplication -------------------------------------------------------------------------------
// What Initialize throws when there is no window system to show windows on:
// no usable X display. No box can show it, so ShowException writes its one
// line to the standard error and ends the process with status 1, where a
// script or a desktop launcher sees the failure.
class ENoDisplay : public Exception {
public:
    using Exception::Exception;
};

// What the standard exception box shows; tests replace it to watch the box.
using MessageBoxHook = std::function<void(const AnsiString& caption, const AnsiString& text)>;

class TApplication : public TComponent, public TFormApplication {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Creates the toolkit's application; throws ENoDisplay with one clear
    // line when there is no display to show windows on. A platform that
    // cannot start (its plugin missing, or no server to connect to) ends the
    // process with that one line and status 1 instead of the toolkit's abort.
    // `programName` names the program to the window system (its windows'
    // class); empty takes the executable's file name.
    void Initialize(std::string_view programName = {});
    // The main form always carries the program's task-bar button and owns
    // the other forms while they float; kept so that start-up reads as the
    // program sets it.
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

    AnsiString Title() const;

    // The standard exception box: modal, critical icon, one OK button,
    // caption Title(), text the message with a "." appended when its last
    // byte sorts after ".". Other windows are disabled while it shows. An
    // ENoDisplay is no box: "caption: text" on the standard error, exit 1.
    void ShowException(const Exception& e);
    // What the loop does with a failure escaping a handler.
    void HandleException(std::exception_ptr failure) noexcept;

    // Test seam: replaces the box; an empty hook restores the real one.
    void SetMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }

protected:
    void ComponentRemoved(TComponent* component) override;

private:
    AnsiString executableName_;
    bool terminated_ = false;
    MessageBoxHook messageBoxHook_;
    struct AppState;
    std::unique_ptr<AppState> app_;
};

extern TApplication* Application;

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
    if (!mainForm_)
        mainForm_ = form;
    form->AfterConstruction();
}

// ---- shutting down ------------------------------------------------------------------------------
// Destroys the application object now: its forms, last created first, then
// the toolkit. The program never calls it: it runs by itself at exit. A host
// that runs the layer inside its own main (a test runner) calls it before
// returning, after the last toolkit work.
void DestroyApplication();

// ---- the box's rules ----------------------------------------------------------------------------
// The title rule: the executable's file name without its directory, cut at
// the first ".", every character after the first in lower case.
AnsiString TitleFromExecutable(std::string_view path);
// The box text rule: a "." appended when the message is not empty and its
// last byte sorts after "." (bytes compared unsigned).
AnsiString ExceptionBoxText(const AnsiString& message);
