// The application object: the toolkit's application, the main form, the
// loop and its failure handling, the standard exception box.
//
// Sections: the global object, start-up, resources (style, icon), the loop,
// failures and the exception box, title.
#include "gui/Forms.h"

#include "core/Resources.h"
#include "gui/internal/ControlPeer.h"
#include "gui/internal/Dispatch.h"
#include "gui/internal/FormFrame.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QInputDevice>
#include <QMessageBox>
#include <QPixmap>
#include <QPointingDevice>
#include <QStyleFactory>
#include <QXmlStreamReader>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::vector<TForm*> hiddenWithMainForm;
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
static QIcon IconFromResource();
static bool ManifestAsksForThemedControls();

void TApplication::Initialize()
{
    if (app_->qt)
        return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (!platform || !*platform) {
        // The layer places top-level windows itself, which Wayland does not
        // allow: under Wayland it runs through XWayland.
        if (wayland && display && *display)
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        platform = std::getenv("QT_QPA_PLATFORM");
    }
    if (!platform || !*platform || std::strncmp(platform, "xcb", 3) == 0) {
        if (!display || !*display) {
            ScheduleShutDown();
            throw Exception("no display to show windows on: DISPLAY is not set");
        }
        // The toolkit aborts when it cannot connect, so the layer tries first.
        // A bare connection is the cheapest try: only the set-up round trip,
        // none of the requests a full client library sends after it.
        xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
        const bool failed = xcb_connection_has_error(probe) != 0;
        xcb_disconnect(probe);
        if (failed) {
            ScheduleShutDown();
            throw Exception(AnsiString("cannot open the display \"") + display + "\"");
        }
    }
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
    QApplication::setApplicationName(QString::fromUtf8(Title().c_str()));
    QApplication::setStyle(QStyleFactory::create(ManifestAsksForThemedControls() ? "Fusion" : "Windows"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    // A new control's font is the toolkit's default as well: what the toolkit
    // shows on its own (menus, message boxes) matches the forms, and a memo's
    // document, laid out once in the default font while it is made, needs no
    // face beyond the forms' (matching a face costs a start-up millisecond).
    QApplication::setFont(ToQFont(TFont()));
    QApplication::setWindowIcon(IconFromResource());
}

void TApplication::FormCreated(TForm* form)
{
    if (!mainForm_)
        mainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
    auto& hidden = app_->hiddenWithMainForm;
    hidden.erase(std::remove(hidden.begin(), hidden.end(), form), hidden.end());
}

// ---- resources (style, icon) -----------------------------------------------------------------------
// The manifest's dependency on the common controls in version 6 selects the
// themed style; without it the program gets the classic look.
static bool ManifestAsksForThemedControls()
{
    const auto manifest = FindResource("MANIFEST");
    if (!manifest)
        return false;
    QXmlStreamReader xml(
        QByteArray(reinterpret_cast<const char*>(manifest->data()), static_cast<qsizetype>(manifest->size())));
    bool inDependency = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("dependentAssembly"))
            inDependency = true;
        else if (xml.isEndElement() && xml.name() == QLatin1String("dependentAssembly"))
            inDependency = false;
        else if (inDependency && xml.isStartElement() && xml.name() == QLatin1String("assemblyIdentity")) {
            const auto attributes = xml.attributes();
            if (attributes.value("name") == QLatin1String("Microsoft.Windows.Common-Controls") &&
                attributes.value("version").startsWith(QLatin1String("6.")))
                return true;
        }
    }
    return false;
}

static std::uint32_t ReadLE(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Decodes the first image of an icon file: PNG inside, or a 32-bit
// bottom-up bitmap with its alpha channel.
static QImage DecodeIcon(std::span<const std::uint8_t> ico)
{
    if (ico.size() < 22 || ReadLE(ico.data(), 2) != 0 || ReadLE(ico.data() + 2, 2) != 1 ||
        ReadLE(ico.data() + 4, 2) < 1)
        return {};
    const std::uint32_t size = ReadLE(ico.data() + 14, 4), offset = ReadLE(ico.data() + 18, 4);
    if (offset > ico.size() || size > ico.size() - offset)
        return {};
    const std::uint8_t* image = ico.data() + offset;
    if (size >= 8 && std::memcmp(image, "\x89PNG", 4) == 0)
        return QImage::fromData(image, static_cast<int>(size), "PNG");
    if (size < 40 || ReadLE(image, 4) < 40 || ReadLE(image + 14, 2) != 32)
        return {};
    const int width = static_cast<int>(ReadLE(image + 4, 4));
    const int height = static_cast<int>(ReadLE(image + 8, 4)) / 2;  // colour plus mask
    const std::uint32_t header = ReadLE(image, 4);
    if (width <= 0 || height <= 0 || width > 256 || height > 256 ||
        header + std::uint64_t(width) * height * 4 > size)
        return {};
    QImage result(width, height, QImage::Format_ARGB32);
    const std::uint8_t* pixels = image + header;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + std::size_t(height - 1 - y) * width * 4;
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
    }
    return result;
}

static QIcon IconFromResource()
{
    const auto ico = FindResource("MAINICON");
    if (!ico)
        return {};
    const QImage image = DecodeIcon(*ico);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// ---- the loop ----------------------------------------------------------------------------------------
void TApplication::Run()
{
    if (!mainForm_ || !app_->qt)
        return;
    running_ = true;
    // Linux has no start-up show command: the main form shows normally.
    mainForm_->Show();
    if (!terminated_)
        QApplication::exec();
    running_ = false;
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

void TApplication::MainFormStateChanged()
{
    if (!mainForm_)
        return;
    if (mainForm_->WindowState() == wsMinimized) {
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* form = dynamic_cast<TForm*>(Components(i));
            if (form && form != mainForm_ && !form->Parent() && form->Showing()) {
                form->HideWindowOnly();
                app_->hiddenWithMainForm.push_back(form);
            }
        }
    } else if (!app_->hiddenWithMainForm.empty()) {
        std::vector<TForm*> forms;
        forms.swap(app_->hiddenWithMainForm);
        for (TForm* form : forms) {
            // Still ours, still floating and still meant to be seen?
            bool owned = false;
            for (int i = 0; i < ComponentCount(); ++i)
                owned = owned || Components(i) == form;
            if (owned && !form->Parent() && form->Visible())
                form->ShowTopLevel();
        }
    }
}

// ---- failures and the exception box --------------------------------------------------------------
void Dispatch(const std::function<void()>& call) noexcept
{
    try {
        call();
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}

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
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption.c_str()), QString::fromUtf8(text.c_str()),
                    QMessageBox::Ok);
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
