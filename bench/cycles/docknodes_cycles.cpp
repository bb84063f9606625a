// docknodes_cycles: the program's start-up and its Dock/Float commands under
// a measuring main. The program itself reads no argument and no environment
// variable, so the whole-process measurements run through this driver, built
// from the same units and embedded forms.
//
//   docknodes_cycles --cycles N     N Dock+Float cycles once both windows are
//                                   exposed; prints cycle_us=<mean>; with 0,
//                                   ends once they are exposed
//   docknodes_cycles --soak N       N cycles; prints the resident memory
//                                   before and after them
//   docknodes_cycles --log-only N   the same log lines as N cycles, without
//                                   moving the panel; prints the same figures
//   docknodes_cycles --log-widths N as --log-only, and the memo is given the
//                                   widths it has docked and floating, so the
//                                   lines are laid out as often and as wide
//                                   as in the soak
//   docknodes_cycles --cycles N --log-lines L
//                                   the log first filled to L lines, then a
//                                   few cycles to settle, then N timed ones;
//                                   also prints the CPU time per cycle and
//                                   the resident memory the lines added
//                                   (under callgrind only the N cycles are
//                                   counted: --collect-atstart=no)
//   docknodes_cycles --drift N      N cycles, then compares the floating
//                                   panel's frame rectangle as the X server
//                                   reports it with the one before the first
//                                   Dock; exits 3 when they differ
//
// A cycle is the baseline's: the Dock handler, the events it caused, the
// Float handler, and the wait until the floating panel is exposed again.
//
// Sections:
//   [Windows]  finding the forms' windows and waiting for their exposure
//   [Memory]   resident set size of this process
//   [Modes]    the timed cycles, the soak and its log-only counterpart, the
//              drift check
//   [main]     options and the program's start-up steps
#include "Unit1.h"
#include "Unit2.h"

#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/window/WindowSystem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMargins>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <malloc.h>
#include <valgrind/callgrind.h>

#include <ctime>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- [Windows]

bool Exposed(TForm* form)
{
    QWidget* widget = WidgetOf(form) ? WidgetOf(form)->window() : nullptr;
    return widget && widget->windowHandle() && widget->windowHandle()->isExposed();
}

// Lets the event loop run until the form's window is exposed, so a cycle
// includes the round trip through the X server and the window manager.
bool WaitUntilExposed(TForm* form, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!Exposed(form)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// ---------------------------------------------------------------- [Memory]

// Freed memory the allocator still holds is returned first, so the figure is
// what the process really keeps.
long ResidentKb()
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

// ---------------------------------------------------------------- [Modes]

int timeouts = 0;
// How long a cycle waits for the floating panel; the drift check, which runs
// on slow CI machines, waits longer, since a late window is not a drift.
int exposeTimeoutMs = 2000;

enum class Mode { Timed, Soak, LogOnly, LogWidths, Drift };

// The memo's width docked and floating, as a cycle leaves it.
struct MemoWidths {
    int docked = 0;
    int floating = 0;
};

void Cycle(MemoWidths* seen = nullptr)
{
    Form2->Button1Click(Form2->Button1);
    QCoreApplication::processEvents();
    if (seen)
        seen->docked = Form2->Memo1->Width();
    Form2->Button2Click(Form2->Button2);
    if (!WaitUntilExposed(Form2, exposeTimeoutMs))
        ++timeouts;
    if (seen)
        seen->floating = Form2->Memo1->Width();
}

// The lines one cycle appends, appended without moving the panel: "Dock",
// the node report, "Float", the node report (the report loop of Unit2.cpp).
// With widths, the memo first takes the width it has docked, then the one it
// has floating, before each group's lines, as a real cycle gives it.
void LogOnlyCycle(const MemoWidths* widths)
{
    TMemo* memo = Form2->Memo1;
    TStrings* lines = memo->Lines();
    TTreeNodes* items = Form2->TreeView1->Items();
    for (const char* command : {"Dock", "Float"}) {
        if (widths) {
            const int width = command[0] == 'D' ? widths->docked : widths->floating;
            memo->SetBounds(memo->Left(), memo->Top(), width, memo->Height());
        }
        lines->Add(command);
        AnsiString line;
        const int count = items->Count();
        for (int i = 0; i < count; ++i) {
            TTreeNode* node = items->Item(i);
            line = node->Text();
            const AnsiString address =
                IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node)), 8);
            line.cat_sprintf("'s Address : \t0x%s", address.c_str());
            lines->Add(line);
        }
        QCoreApplication::processEvents();
    }
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Lines as long as the report's, appended in one run as a long session's
// cycles would have left them.
void FillLog(int count)
{
    std::vector<AnsiString> lines;
    lines.reserve(static_cast<std::size_t>(count));
    char text[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "Node%d's Address : \t0x%016llX", i % 1000,
                      0x5555'5555'0000ULL + static_cast<unsigned long long>(i) * 48);
        lines.emplace_back(text);
    }
    Form2->Memo1->Lines()->AddLines(lines);
    QCoreApplication::processEvents();
}

// The log at a given length: filled, settled by a few cycles (the first
// width change after the fill may lay out what the fill added), then timed
// in wall and CPU time; callgrind counts only the timed cycles.
void RunAtLength(int cycles, int logLines)
{
    constexpr int kSettle = 4;
    const long rssEmpty = ResidentKb();
    FillLog(logLines);
    for (int i = 0; i < kSettle; ++i)
        Cycle();
    const long rssFilled = ResidentKb();
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = CpuSeconds();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < cycles; ++i)
        Cycle();
    CALLGRIND_TOGGLE_COLLECT;
    const double cpu = CpuSeconds() - cpu0;
    const double meanUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / cycles;
    std::printf("log_lines=%d memo_lines=%d cycle_us=%.1f cycle_cpu_us=%.1f rss_empty_kb=%ld rss_filled_kb=%ld "
                "bytes_per_line=%.0f\n",
                logLines, Form2->Memo1->Lines()->Count(), meanUs, cpu * 1e6 / cycles, rssEmpty, rssFilled,
                logLines > 0 ? static_cast<double>(rssFilled - rssEmpty) * 1024.0 / logLines : 0.0);
}

void RunTimed(int cycles)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i)
        Cycle();
    const double meanUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0 / cycles;
    std::printf("cycle_us=%.1f\n", meanUs);
}

// A few cycles first, so one-time costs (the docked frame's first paint,
// style caches) are not counted as growth. The warm-up also reads the memo's
// widths docked and floating.
void RunMemory(int cycles, Mode mode)
{
    constexpr int kWarmUp = 20;
    MemoWidths widths;
    for (int i = 0; i < kWarmUp; ++i)
        Cycle(&widths);
    const long before = ResidentKb();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < cycles; ++i) {
        if (mode == Mode::Soak)
            Cycle();
        else
            LogOnlyCycle(mode == Mode::LogWidths ? &widths : nullptr);
    }
    QCoreApplication::processEvents();
    const long after = ResidentKb();
    const char* name = mode == Mode::Soak ? "soak" : mode == Mode::LogOnly ? "log-only" : "log-widths";
    std::printf(
        "mode=%s cycles=%d memo_lines=%d memo_widths=%d,%d rss_before_kb=%ld rss_after_kb=%ld growth_kb=%ld "
        "seconds=%.1f\n",
        name, cycles, Form2->Memo1->Lines()->Count(), widths.docked, widths.floating, before, after,
        after - before, static_cast<double>(clock.elapsed()) / 1000.0);
}

// The panel's frame rectangle read from the X server, once the window
// manager has left it alone for a while: right after mapping, icewm may still
// move the frame, and a figure taken then would be a false drift.
bool SettledFrame(QRect& frame, int timeoutMs)
{
    constexpr int kQuietMs = 300;
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    QRect last;
    bool seen = false;
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QRect now;
        QMargins extents;
        if (!WindowSystem::DeviceFrameRect(WidgetOf(Form2)->window(), now, extents)) {
            seen = false;
            quiet.restart();
            continue;
        }
        if (!seen || now != last) {
            last = now;
            seen = true;
            quiet.restart();
        } else if (quiet.elapsed() >= kQuietMs) {
            frame = last;
            return true;
        }
    }
    return false;
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Exactly the frame rectangle, not the form's numbers: the numbers follow
// the window, so only the X server's figure shows a window that creeps.
int RunDrift(int cycles)
{
    exposeTimeoutMs = 20000;
    QRect before, after;
    if (!WindowSystem::HasWindowManager() || !SettledFrame(before, 10000)) {
        std::fprintf(stderr, "docknodes_cycles: no frame rectangle for the floating panel (no window manager?)\n");
        return 2;
    }
    for (int i = 0; i < cycles; ++i)
        Cycle();
    if (!SettledFrame(after, 10000)) {
        std::fprintf(stderr, "docknodes_cycles: the panel's frame never settled after %d cycles\n", cycles);
        return 2;
    }
    std::printf("drift cycles=%d before=%s after=%s form=%d,%d %dx%d\n", cycles, Describe(before).c_str(),
                Describe(after).c_str(), Form2->Left(), Form2->Top(), Form2->Width(), Form2->Height());
    return before == after ? 0 : 3;
}

}  // namespace

// ---------------------------------------------------------------- [main]

int main(int argc, char** argv)
{
    Mode mode = Mode::Timed;
    int cycles = 0;
    int logLines = -1;
    bool badOption = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--log-lines") {
            logLines = std::atoi(argv[i + 1]);
            badOption = badOption || logLines < 0;
            continue;
        }
        cycles = std::atoi(argv[i + 1]);
        if (option == "--cycles")
            mode = Mode::Timed;
        else if (option == "--soak")
            mode = Mode::Soak;
        else if (option == "--log-only")
            mode = Mode::LogOnly;
        else if (option == "--log-widths")
            mode = Mode::LogWidths;
        else if (option == "--drift")
            mode = Mode::Drift;
        else
            cycles = -1;
    }
    // --cycles 0 ends the run once both windows are exposed: the start-up
    // alone, for instruction counts.
    const int expectedArgs = logLines >= 0 ? 5 : 3;
    if (argc != expectedArgs || badOption || cycles < 0 || (cycles == 0 && mode != Mode::Timed) ||
        (logLines >= 0 && (mode != Mode::Timed || cycles == 0))) {
        std::fprintf(
            stderr,
            "usage: docknodes_cycles --cycles N [--log-lines L] | --soak N | --log-only N | --log-widths N "
            "| --drift N\n");
        return 1;
    }

    // The program's start-up steps (app/main.cpp); the measurement is queued
    // before Run, so it starts once the loop runs and the main form is shown.
    int status = 0;
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(&Form1);
        Application->CreateForm(&Form2);
        QTimer::singleShot(0, [&] {
            if (!WaitUntilExposed(Form1, 10000) || !WaitUntilExposed(Form2, 10000)) {
                std::fprintf(stderr, "docknodes_cycles: the windows were never exposed\n");
                std::exit(2);
            }
            if (mode == Mode::Timed) {
                if (logLines >= 0)
                    RunAtLength(cycles, logLines);
                else if (cycles > 0)
                    RunTimed(cycles);
            } else if (mode == Mode::Drift) {
                status = RunDrift(cycles);
            } else {
                RunMemory(cycles, mode);
            }
            if (timeouts)
                std::fprintf(stderr, "docknodes_cycles: %d cycles timed out waiting for the panel\n", timeouts);
            std::fflush(stdout);
            Application->Terminate();
            // Terminate's quit asks every window to close first and, after
            // some runs of cycles, the loop goes on; exit ends it outright.
            QCoreApplication::exit(0);
        });
        Application->Run();
        // The forms are destroyed here, while Qt is whole. Left to the
        // layer's exit handler, they crash (offscreen) or hang (xcb) after a
        // Dock/Float: Qt's thread storage behind QOpenGLContext is first
        // used by the cycles, so it is torn down before that handler runs.
        delete Application;
        Application = nullptr;
    } catch (Exception& exception) {
        std::fprintf(stderr, "docknodes_cycles: %s\n", exception.Message.c_str());
        return 1;
    }
    if (status)
        return status;
    return timeouts ? 2 : 0;
}
