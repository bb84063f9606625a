#include "guarded_start.h"

#include "Unit1.h"
#include "Unit2.h"
#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records carry a one-byte tag and length-prefixed fields, so any text
// (including bytes above 0x7F and line breaks) arrives unchanged.
void WriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            _exit(90);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void WriteField(int fd, std::string_view text)
{
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    WriteAll(fd, &size, sizeof size);
    WriteAll(fd, text.data(), text.size());
}

bool ReadField(std::string_view& in, std::string& out)
{
    std::uint32_t size = 0;
    if (in.size() < sizeof size)
        return false;
    std::memcpy(&size, in.data(), sizeof size);
    in.remove_prefix(sizeof size);
    if (in.size() < size)
        return false;
    out.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

// Whether the host window was on the screen when a box came up.
bool hostShown = false;

}  // namespace

GuardedStartReport RunGuardedStartInChild(const std::function<void()>& prepare)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int out = fds[1];
        // A run that reaches the loop never returns on its own; the alarm
        // turns that into a failed case instead of a hung suite.
        alarm(60);
        prepare();
        Application->SetMessageBoxHook([out](const AnsiString& caption, const AnsiString& text) {
            WriteAll(out, "B", 1);
            WriteField(out, caption.str());
            WriteField(out, text.str());
            if (Form1 && Form1->Showing())
                hostShown = true;
        });
        const int returned = docknodes_main();
        // A window that was shown once has its platform window; one that
        // never was has none.
        QWidget* host = Form1 ? WidgetOf(Form1) : nullptr;
        hostShown = hostShown || (host && (host->isVisible() || host->windowHandle() != nullptr));
        WriteAll(out, "R", 1);
        WriteField(out, std::to_string(returned));
        WriteField(out, Form1 ? "1" : "0");
        WriteField(out, hostShown ? "1" : "0");
        WriteField(out, Form2 ? "1" : "0");
        WriteField(out, Application ? Application->Title().str() : std::string());
        close(out);
        // As the program does: leave main with its result, so the
        // application object's shutdown (registered with atexit) runs.
        std::exit(returned);
    }
    close(fds[1]);
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);

    GuardedStartReport report;
    int status = 0;
    waitpid(child, &status, 0);
    report.exitedNormally = WIFEXITED(status);
    report.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    report.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

    std::string_view in(data);
    while (!in.empty()) {
        const char tag = in.front();
        in.remove_prefix(1);
        if (tag == 'B') {
            ExceptionBox box;
            if (!ReadField(in, box.caption) || !ReadField(in, box.text))
                break;
            report.boxes.push_back(box);
        } else if (tag == 'R') {
            std::string returned, host, shown, panel, title;
            if (!ReadField(in, returned) || !ReadField(in, host) || !ReadField(in, shown) ||
                !ReadField(in, panel) || !ReadField(in, title))
                break;
            report.returned = std::stoi(returned);
            report.hostCreated = host == "1";
            report.hostEverShown = shown == "1";
            report.panelReferenceSet = panel == "1";
            report.title = title;
            report.complete = true;
        } else {
            break;
        }
    }
    return report;
}
