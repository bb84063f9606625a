// The plain-Qt yardstick: the same two windows, controls and Dock/Float job
// as docknodes, written straight against Qt Widgets without our layer, so the
// benchmarks can report our layer's cost as a ratio against it.
//
// Sections:
//   [X11]         the skip-taskbar request the window manager needs
//   [Panel]       Form2: controls, self-drawn caption bar while docked, Dock/Float
//   [Host]        Form1: the empty main window with its dock site
//   [Measurement] waiting for both windows to be exposed, the --cycles loop,
//                 and the --floor-cycles loop (the window system alone)
//   [main]        options and start-up order (panel first, then host)

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>

#include <malloc.h>
#include <valgrind/callgrind.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

// ---------------------------------------------------------------- [X11]

// Qt 6.4 has no window flag for "no task-bar entry", and icewm lists
// transient windows, so the panel asks the window manager itself. Sent right
// after show(): setting the property before the first map makes icewm report
// the window 19 px too low, and every Float would drift it down.
void requestSkipTaskbar(QWidget* window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    auto intern = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    };
    static const xcb_atom_t netWmState = intern("_NET_WM_STATE");
    static const xcb_atom_t skipTaskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = netWmState;
    message.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    message.data.data32[1] = skipTaskbar;
    message.data.data32[3] = 1;  // the request comes from an ordinary application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// ---------------------------------------------------------------- [Panel]

constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

class Panel : public QWidget {
public:
    Panel(QWidget* host, QWidget* dockSite) : QWidget(host, kFloatingFlags), host_(host), dockSite_(dockSite)
    {
        setObjectName("Form2");
        setWindowTitle("Form2");

        // The controls sit in one content widget so that docking only has to
        // shift it below the caption bar; their rects are the form's numbers.
        content_ = new QWidget(this);

        tree_ = new QTreeWidget(content_);
        tree_->setObjectName("TreeView1");
        tree_->setGeometry(8, 8, 121, 369);
        tree_->setHeaderHidden(true);
        tree_->setIndentation(19);
        tree_->setRootIsDecorated(true);
        tree_->addTopLevelItem(new QTreeWidgetItem(QStringList{"First node"}));
        auto* second = new QTreeWidgetItem(QStringList{"Second node"});
        tree_->addTopLevelItem(second);
        second->addChild(new QTreeWidgetItem(QStringList{"Third node"}));
        tree_->expandAll();

        memo_ = new QPlainTextEdit(content_);
        memo_->setObjectName("Memo1");
        memo_->setGeometry(135, 8, 296, 369);
        memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo_->setPlainText("Memo1");

        auto* dockButton = new QPushButton("Dock", content_);
        dockButton->setObjectName("Button1");
        dockButton->setGeometry(64, 416, 75, 25);
        connect(dockButton, &QPushButton::clicked, this, &Panel::dock);

        auto* floatButton = new QPushButton("Float", content_);
        floatButton->setObjectName("Button2");
        floatButton->setGeometry(168, 416, 75, 25);
        connect(floatButton, &QPushButton::clicked, this, &Panel::floatAgain);

        memoRightMargin_ = kClientWidth - (135 + 296);
        resize(kClientWidth, kClientHeight);
        dockSite_->installEventFilter(this);
    }

    bool isDocked() const { return docked_; }

    void dock()
    {
        if (docked_)
            return;
        savedGeometry_ = geometry();
        docked_ = true;
        // setParent(host) would be a silent no-op: the host already is the
        // floating panel's parent (its owner). The dock site is a different widget.
        setParent(dockSite_, Qt::Widget);
        setGeometry(dockSite_->rect());
        show();
        appendEvent("Dock");
    }

    // A long session's log at once: lines as long as the report's, in one insertion.
    void fillLog(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QString::asprintf("\nNode%d's Address : \t0x%016llX", i % 1000,
                                      0x5555'5555'0000ULL + static_cast<unsigned long long>(i) * 48);
        QTextCursor end(memo_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        memo_->setTextCursor(end);
    }
    int logLines() const { return memo_->document()->blockCount(); }

    void floatAgain()
    {
        if (!docked_)
            return;
        docked_ = false;
        dragging_ = false;
        setParent(host_, kFloatingFlags);
        // Without an explicit geometry the window comes back with its client area
        // at the screen's origin.
        setGeometry(savedGeometry_);
        show();
        requestSkipTaskbar(this);
        appendEvent("Float");
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutContent(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (docked_ && watched == dockSite_ && event->type() == QEvent::Resize)
            setGeometry(dockSite_->rect());
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!docked_)
            return;
        QPainter painter(this);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = rect();
        frame.lineWidth = frameWidth();
        frame.state |= QStyle::State_Active;
        style()->drawPrimitive(QStyle::PE_FrameWindow, &frame, &painter, this);
        const QStyleOptionTitleBar bar = titleBarOption();
        style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, this);
    }

    // Dragging the caption moves the docked panel inside the dock site; the
    // caption's buttons are painted only.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!docked_ || event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const QStyleOptionTitleBar bar = titleBarOption();
        const auto part =
            style()->hitTestComplexControl(QStyle::CC_TitleBar, &bar, event->position().toPoint(), this);
        if (part == QStyle::SC_TitleBarLabel) {
            dragging_ = true;
            dragOffset_ = event->position().toPoint();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!dragging_)
            return QWidget::mouseMoveEvent(event);
        move(parentWidget()->mapFromGlobal(event->globalPosition().toPoint()) - dragOffset_);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        dragging_ = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    static constexpr int kClientWidth = 439;
    static constexpr int kClientHeight = 467;

    int frameWidth() const { return style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this); }

    int titleBarHeight() const
    {
        QStyleOptionTitleBar probe;
        probe.initFrom(this);
        return style()->pixelMetric(QStyle::PM_TitleBarHeight, &probe, this);
    }

    // One place fills the caption's style option, so painting and hit-testing
    // agree on where each part is.
    QStyleOptionTitleBar titleBarOption() const
    {
        QStyleOptionTitleBar bar;
        bar.initFrom(this);
        bar.rect = QRect(0, 0, width(), titleBarHeight());
        bar.text = windowTitle();
        bar.icon = style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this);
        bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarMinButton |
                          QStyle::SC_TitleBarMaxButton | QStyle::SC_TitleBarCloseButton;
        bar.activeSubControls = QStyle::SC_None;
        bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
        bar.titleBarState = Qt::WindowNoState | QStyle::State_Active;
        bar.state |= QStyle::State_Active;
        bar.palette.setCurrentColorGroup(QPalette::Active);
        return bar;
    }

    void layoutContent()
    {
        QRect area = rect();
        if (docked_) {
            const int fw = frameWidth();
            area = QRect(fw, titleBarHeight(), width() - 2 * fw, height() - titleBarHeight() - fw);
        }
        content_->setGeometry(area);
        memo_->resize(qMax(0, area.width() - 135 - memoRightMargin_), memo_->height());
    }

    // The log lines the program writes: the event, then each node's address.
    void appendEvent(const char* what)
    {
        memo_->appendPlainText(QString::fromLatin1(what));
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            const QByteArray text = (*it)->text(0).toUtf8();
            memo_->appendPlainText(
                QString::asprintf("%s's Address : \t0x%016llX", text.constData(),
                                  static_cast<unsigned long long>(reinterpret_cast<quintptr>(*it))));
        }
    }

    QWidget* host_;
    QWidget* dockSite_;
    QWidget* content_;
    QTreeWidget* tree_;
    QPlainTextEdit* memo_;
    int memoRightMargin_ = 8;
    bool docked_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    QRect savedGeometry_;
};

// ---------------------------------------------------------------- [Host]

// Form1 is empty; its client area is a plain widget the panel docks into.
class Host : public QWidget {
public:
    Host()
    {
        setObjectName("Form1");
        setWindowTitle("Form1");
        dockSite_ = new QWidget(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(dockSite_);
        resize(409, 531);
    }
    QWidget* dockSite() const { return dockSite_; }

private:
    QWidget* dockSite_;
};

// ---------------------------------------------------------------- [Measurement]

// Calls back once, when every watched window has been exposed; a window
// manager may map the two in either order.
class ExposeWatcher : public QObject {
public:
    ExposeWatcher(std::initializer_list<QWidget*> windows, std::function<void()> onAllExposed)
        : onAllExposed_(std::move(onAllExposed))
    {
        for (QWidget* w : windows) {
            windows_.push_back(w->windowHandle());
            w->windowHandle()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !fired_) {
            bool all = true;
            for (QWindow* w : windows_)
                all = all && w->isExposed();
            if (all) {
                fired_ = true;
                QTimer::singleShot(0, this, onAllExposed_);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QWindow*> windows_;
    std::function<void()> onAllExposed_;
    bool fired_ = false;
};

// Lets the event loop run until the window is exposed again, so one cycle
// includes the round trip through the X server and the window manager.
bool waitUntilExposed(QWidget* window, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!(window->windowHandle() && window->windowHandle()->isExposed())) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// One cycle: the Dock button's handler, the events it caused, the Float
// button's handler, and the wait until the floating panel is on screen.
void runCycles(Panel& panel, int cycles)
{
    QElapsedTimer clock;
    clock.start();
    int timeouts = 0;
    for (int i = 0; i < cycles; ++i) {
        panel.dock();
        QCoreApplication::processEvents();
        panel.floatAgain();
        if (!waitUntilExposed(&panel, 2000))
            ++timeouts;
    }
    const double meanUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / cycles;
    std::printf("cycle_us=%.1f\n", meanUs);
    if (timeouts)
        std::fprintf(stderr, "baseline: %d cycles timed out waiting for the panel\n", timeouts);
    std::fflush(stdout);
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long residentKb()
{
    malloc_trim(0);
    long kb = -1;
    char line[256];
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
                break;
        std::fclose(status);
    }
    return kb;
}

// The same cycles with the log at a given length, as docknodes_cycles
// --log-lines runs them: filled, four cycles to settle, then timed in wall
// and CPU time; callgrind (--collect-atstart=no) counts only the timed ones.
void runAtLength(Panel& panel, int cycles, int logLines)
{
    const long rssEmpty = residentKb();
    panel.fillLog(logLines);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) {
        panel.dock();
        QCoreApplication::processEvents();
        panel.floatAgain();
        waitUntilExposed(&panel, 2000);
    }
    const long rssFilled = residentKb();
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    int timeouts = 0;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < cycles; ++i) {
        panel.dock();
        QCoreApplication::processEvents();
        panel.floatAgain();
        if (!waitUntilExposed(&panel, 2000))
            ++timeouts;
    }
    CALLGRIND_TOGGLE_COLLECT;
    const double cpu = cpuSeconds() - cpu0;
    const double meanUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / cycles;
    std::printf("log_lines=%d memo_lines=%d cycle_us=%.1f cycle_cpu_us=%.1f rss_empty_kb=%ld rss_filled_kb=%ld "
                "bytes_per_line=%.0f\n",
                logLines, panel.logLines(), meanUs, cpu * 1e6 / cycles, rssEmpty, rssFilled,
                logLines > 0 ? static_cast<double>(rssFilled - rssEmpty) * 1024.0 / logLines : 0.0);
    if (timeouts)
        std::fprintf(stderr, "baseline: %d cycles timed out waiting for the panel\n", timeouts);
    std::fflush(stdout);
}

// The window system's share of a cycle: a bare tool window of the panel's
// size, transient for the host like the floating panel, is made, shown and
// waited for, then destroyed, with no control in it, nothing re-parented,
// laid out or logged. Each cycle's window is a new one, as each Float's is:
// the X server creates and maps it, the window manager frames it, Qt fills
// it once; destroying it unmaps it as a Dock does.
void runFloorCycles(Host& host, QWidget& panel, int cycles)
{
    const QRect place = panel.geometry();
    QElapsedTimer clock;
    clock.start();
    int timeouts = 0;
    for (int i = 0; i < cycles; ++i) {
        auto* window = new QWidget(&host, kFloatingFlags);
        window->setGeometry(place);
        window->show();
        requestSkipTaskbar(window);
        if (!waitUntilExposed(window, 2000))
            ++timeouts;
        delete window;
        QCoreApplication::processEvents();
    }
    const double meanUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / cycles;
    std::printf("floor_cycle_us=%.1f\n", meanUs);
    if (timeouts)
        std::fprintf(stderr, "baseline: %d floor cycles timed out waiting for the window\n", timeouts);
    std::fflush(stdout);
}

struct Options {
    int cycles = 0;
    int floorCycles = 0;
    int logLines = -1;
    bool quitWhenMapped = false;
};

// Options come from argv or, for scripts that cannot change the command line,
// from DOCKNODES_CYCLES and DOCKNODES_QUIT_WHEN_MAPPED.
Options parseOptions(const QStringList& args)
{
    Options options;
    options.cycles = qEnvironmentVariableIntValue("DOCKNODES_CYCLES");
    options.quitWhenMapped = qEnvironmentVariableIsSet("DOCKNODES_QUIT_WHEN_MAPPED");
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--cycles" && i + 1 < args.size())
            options.cycles = args[++i].toInt();
        else if (args[i].startsWith("--cycles="))
            options.cycles = args[i].mid(9).toInt();
        else if (args[i] == "--floor-cycles" && i + 1 < args.size())
            options.floorCycles = args[++i].toInt();
        else if (args[i] == "--log-lines" && i + 1 < args.size())
            options.logLines = args[++i].toInt();
        else if (args[i] == "--quit-when-mapped")
            options.quitWhenMapped = true;
    }
    return options;
}

}  // namespace

// ---------------------------------------------------------------- [main]

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());

    QFont font("Tahoma");
    font.setPixelSize(11);
    QApplication::setFont(font);
    // The program's icon on both windows, as docknodes shows it: the window
    // manager reads and scales it for each frame and task-bar button. Read as
    // a PNG with format detection off, as docknodes decodes its own: detection
    // would load every image plugin to ask it about the file first.
    QImageReader iconReader(QStringLiteral(DOCKNODES_ICON), "png");
    iconReader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(iconReader.read())));

    Host host;
    Panel panel(&host, host.dockSite());

    // The panel is shown first, then the host, as the program does.
    panel.show();
    requestSkipTaskbar(&panel);
    host.show();

    ExposeWatcher watcher({&panel, &host}, [&] {
        if (options.floorCycles > 0) {
            runFloorCycles(host, panel, options.floorCycles);
            QCoreApplication::quit();
        } else if (options.cycles > 0 && options.logLines >= 0) {
            runAtLength(panel, options.cycles, options.logLines);
            QCoreApplication::quit();
        } else if (options.cycles > 0) {
            runCycles(panel, options.cycles);
            QCoreApplication::quit();
        } else if (options.quitWhenMapped) {
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
