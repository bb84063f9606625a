// The application object: the toolkit's application, the main form, the
// loop and its failure handling, the standard exception box.
//
// Sections: the global object, start-up, the loop, failures and the
// exception box, title.
#include "gui/Application.h"

#include "core/Names.h"

#include "gui/internal/accessibility/Accessibility.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/InputComposition.h"
#include "gui/internal/platform/ProgramResources.h"
#include "gui/internal/platform/QtConversions.h"
#include "gui/internal/platform/StartupLoader.h"
#include "gui/internal/platform/ToolkitTranslations.h"
#include "gui/internal/window/WindowSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QInputDevice>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPointingDevice>
#include <QStyle>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// ---- the global object --------------------------------------------------------------------------
TApplication* Application = new TApplication(nullptr);

namespace {
// Qt wants argc/argv to outlive the application; the program passes none of
// its own, so Qt reads no argument either. The one entry is the program's
// name, which Qt gives the windows as their class.
std::string programName;
int qtArgc = 1;
char* qtArgv[] = {nullptr, nullptr};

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
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The last part of a path: the program's file name from its executable's.
std::string FileName(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

struct TApplication::AppState {
    std::unique_ptr<QApplication> qt;
};

TApplication::TApplication(TComponent* AOwner)
    : TComponent(AOwner),
      // Closing the main form ends the run.
      TFormApplication([this] { Terminate(); }), executableName_(ExecutablePath()),
      app_(std::make_unique<AppState>())
{
    SetFailureHandler([this](std::exception_ptr failure) { HandleException(std::move(failure)); });
}

TApplication::~TApplication()
{
    SetFailureHandler(nullptr);
    DestroyComponents();
    app_->qt.reset();
}

// ---- start-up -----------------------------------------------------------------------------------
namespace {
// The one line for a failure with no box to show it in, and exit status 1.
[[noreturn]] void ReportNoDisplay(const AnsiString& text, bool runExitHandlers)
{
    const AnsiString caption = Application ? Application->Title() : TitleFromExecutable(programName);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), ExceptionBoxText(text).c_str());
    std::fflush(stderr);
    if (runExitHandlers)
        std::exit(1);
    std::_Exit(1);
}

// While the toolkit's application object is made, the toolkit's messages are
// held back. A platform plugin that cannot start (missing, or no server to
// connect to, as Wayland without a compositor) makes the toolkit print
// several lines and abort: the fatal message ends the process with the
// program's own line and status 1 instead. Otherwise the held messages go to
// the handler that was there before, in order, once the object exists.
class HeldToolkitMessages {
public:
    HeldToolkitMessages() { previous_ = qInstallMessageHandler(&Hold); }
    ~HeldToolkitMessages()
    {
        qInstallMessageHandler(previous_);
        for (const Message& m : messages_) {
            if (!previous_)
                break;
            const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
            previous_(m.type, context, m.text);
        }
        messages_.clear();
    }
    HeldToolkitMessages(const HeldToolkitMessages&) = delete;
    HeldToolkitMessages& operator=(const HeldToolkitMessages&) = delete;

private:
    struct Message {
        QtMsgType type;
        std::string category;
        QString text;
    };
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtFatalMsg) {
            // The toolkit is half made: its exit handlers must not run.
            const char* platform = std::getenv("QT_QPA_PLATFORM");
            ReportNoDisplay(std::string("cannot start the window system \"") + (platform ? platform : "xcb") +
                                "\": the program needs an X display, or XWayland in a Wayland session",
                            false);
        }
        messages_.push_back({type, context.category ? context.category : "", text});
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Message> messages_;
};

}  // namespace

void TApplication::Initialize(std::string_view name)
{
    if (app_->qt)
        return;
    programName = name.empty() ? FileName(executableName_.str()) : std::string(name);
    qtArgv[0] = programName.data();
    const std::string problem = WindowSystem::PrepareDisplay();
    if (!problem.empty()) {
        ScheduleShutDown();
        throw ENoDisplay(problem);
    }
    // The platform plugin's libraries and fontconfig load beside the
    // application object below, and are waited for on return: the first
    // form measures a font right after, and finds fontconfig loaded.
    StartupLoader loader(WindowSystem::WillUseX11());
    // Before the application object, which adds the toolkit's own interfaces.
    InstallAccessibility();
    {
        const HeldToolkitMessages held;
        app_->qt = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    // The toolkit keeps its input devices in a global list it creates on
    // first use, and the application deletes its devices from that list.
    // A platform that makes its mouse and keyboard only when the first event
    // needs them (offscreen) would create the list after the handler below
    // is registered, so it would be gone by the time the handler runs:
    // create both devices, and with them the list, first.
    QPointingDevice::primaryPointingDevice();
    QInputDevice::primaryKeyboard();
    // The same holds for the toolkit's registries of accessible objects (its
    // cache, and the list of accessibility plugins by class name): every
    // widget that is hidden or destroyed asks them for its interface, a
    // shown form's windows too when the handler destroys them, so they must
    // outlive the handler. The first query for a class the layer has no
    // interface of its own for makes them all.
    {
        QObject probe;
        QAccessible::queryAccessibleInterface(&probe);
    }
    // And for the toolkit's per-thread storage: the current GL context, which
    // every window asks for when it is destroyed, and the font cache, which
    // the first text measured fills (the first form measures its font right
    // after this anyway) and the application object empties when it goes.
    QOpenGLContext::currentContext();
    QFontMetrics(QGuiApplication::font()).height();
    ScheduleShutDown();
    // So that a form about to move knows what is still being composed.
    WatchCompositions();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ToQString(Title()));
    // The toolkit's own texts, and the frame's taken from them, in the
    // user's language.
    ToolkitTranslations::Install();
    // The style and palette are the desktop's, as in any Qt program: what
    // the platform theme gives (a desktop's own theme, the theme tool's), or
    // the style QT_STYLE_OVERRIDE names; where the platform gives none, Qt
    // takes Fusion and its palette. Neither is set here, so a theme switch
    // while the program runs reaches every window. Without themed controls
    // the classic style draws, in the same palette.
    if (!ManifestAsksForThemedControls())
        QApplication::setStyle(QStyleFactory::create("Windows"));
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

// ---- the loop -----------------------------------------------------------------------------------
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

// ---- failures and the exception box -------------------------------------------------------------
void TApplication::HandleException(std::exception_ptr failure) noexcept
{
    try {
        // Anything that is not one of the layer's exceptions shows as an
        // empty-message box.
        SortFailure(
            std::move(failure), [this](const Exception& e) { ShowException(e); },
            [this](const char*) { ShowException(Exception("")); });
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
    if (dynamic_cast<const ENoDisplay*>(&e))
        ReportNoDisplay(e.Message, true);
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

// ---- title --------------------------------------------------------------------------------------
AnsiString TitleFromExecutable(std::string_view path)
{
    std::string name = FileName(path);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = names::FoldCase(name[i]);
    return AnsiString(name);
}

AnsiString TApplication::Title() const
{
    // Should the executable not be found, the name the program gave stands in.
    return TitleFromExecutable(executableName_.str().empty() ? programName : executableName_.str());
}
