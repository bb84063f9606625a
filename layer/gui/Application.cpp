// The application object: the toolkit's application, the main form, the
// loop and its failure handling, the standard exception box.
//
// Sections: the global object, start-up, the loop, failures and the
// exception box, title.
#include "gui/Application.h"

#include "gui/internal/Accessibility.h"
#include "gui/internal/ProgramResources.h"
#include "gui/internal/QtConversions.h"
#include "gui/internal/WindowSystem.h"

#include <QApplication>
#include <QInputDevice>
#include <QMessageBox>
#include <QPointingDevice>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

// ---- the global object --------------------------------------------------------------------------
TApplication* Application = new TApplication(nullptr);

namespace {
// Qt wants argc/argv to outlive the application; the program passes none of
// its own, so Qt reads no argument either.
int qtArgc = 1;
char qtProgramName[] = "docknodes";
char* qtArgv[] = {qtProgramName, nullptr};

// Destroys the application object, and with it the forms (last created
// first) and then the toolkit. It must run before the toolkit's own
// globals go away, and the toolkit creates some of them lazily (caches made
// by the first paint): exit handlers run in the reverse order of their
// registration, so it is registered again after each stretch of toolkit
// work (start-up, the loop, an exception box), and the latest registration
// runs first. Running it twice does nothing.
void ShutDownApplication()
{
    delete Application;
    Application = nullptr;
}

void ScheduleShutDown()
{
    std::atexit(ShutDownApplication);
}
}  // namespace

void DestroyApplication()
{
    ShutDownApplication();
}

namespace {
std::string ExecutablePath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string("docknodes");
}
}  // namespace

struct TApplication::AppState {
    std::unique_ptr<QApplication> qt;
};

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner), executableName_(ExecutablePath()), app_(std::make_unique<AppState>())
{
}

TApplication::~TApplication()
{
    DestroyComponents();
    app_->qt.reset();
}

// ---- start-up -------------------------------------------------------------------------------------
void TApplication::Initialize()
{
    if (app_->qt)
        return;
    const std::string problem = WindowSystem::PrepareDisplay();
    if (!problem.empty()) {
        ScheduleShutDown();
        throw Exception(problem);
    }
    // Before the application object, which adds the toolkit's own interfaces.
    InstallAccessibility();
    app_->qt = std::make_unique<QApplication>(qtArgc, qtArgv);
    // The toolkit keeps its input devices in a global list it creates on
    // first use, and the application deletes its devices from that list.
    // A platform that makes its mouse and keyboard only when the first event
    // needs them (offscreen) would create the list after the handler below
    // is registered, so it would be gone by the time the handler runs:
    // create both devices, and with them the list, first.
    QPointingDevice::primaryPointingDevice();
    QInputDevice::primaryKeyboard();
    ScheduleShutDown();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ToQString(Title()));
    QApplication::setStyle(QStyleFactory::create(ManifestAsksForThemedControls() ? "Fusion" : "Windows"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    // A new control's font is the toolkit's default as well: what the toolkit
    // shows on its own (menus, message boxes) matches the forms, and a memo's
    // document, laid out once in the default font while it is made, needs no
    // face beyond the forms' (matching a face costs a start-up millisecond).
    QApplication::setFont(ToQFont(TFont()));
    QApplication::setWindowIcon(ApplicationIcon());
}

void TApplication::ComponentRemoved(TComponent* component)
{
    if (component == mainForm_)
        mainForm_ = nullptr;
}

// ---- the loop ----------------------------------------------------------------------------------------
void TApplication::Run()
{
    if (!mainForm_ || !app_->qt)
        return;
    // Linux has no start-up show command: the main form shows normally.
    mainForm_->Show();
    if (!terminated_)
        QApplication::exec();
    // The run is over: the forms go now, the last created first, and the
    // toolkit after them, while the thread's own storage (which Qt's
    // windows still use as they close) is alive; at exit it would already
    // be gone. The application object itself goes at exit.
    DestroyComponents();
    app_->qt.reset();
}

void TApplication::Terminate()
{
    terminated_ = true;
    // exit() ends every running loop at once, a nested one (a modal box)
    // included; quit() only asks, and is lost when no loop is running.
    if (app_->qt)
        QApplication::exit(0);
}

// ---- failures and the exception box --------------------------------------------------------------
void TApplication::HandleException(std::exception_ptr failure) noexcept
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const EAbort&) {
            // Dropped silently: an abort is the program's way of stopping a command.
        } catch (const Exception& e) {
            ShowException(e);
        } catch (...) {
            ShowException(Exception(""));
        }
    } catch (...) {
        // Showing the box failed (out of memory); nothing else can be done.
    }
}

AnsiString ExceptionBoxText(const AnsiString& message)
{
    const std::string& text = message.str();
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void TApplication::ShowException(const Exception& e)
{
    const AnsiString caption = Title();
    const AnsiString text = ExceptionBoxText(e.Message);
    if (messageBoxHook_) {
        messageBoxHook_(caption, text);
        return;
    }
    if (!app_->qt) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    ScheduleShutDown();
}

// ---- title --------------------------------------------------------------------------------------------
AnsiString TitleFromExecutable(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return AnsiString(name);
}

AnsiString TApplication::Title() const
{
    return TitleFromExecutable(executableName_.str());
}
