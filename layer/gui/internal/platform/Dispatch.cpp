// The one way from Qt into the program's code.
#include "gui/internal/platform/Dispatch.h"

#include "core/Exceptions.h"

#include <cstdio>
#include <utility>

namespace {
FailureHandler& InstalledHandler()
{
    static FailureHandler handler;
    return handler;
}

// With no application to show it, a failure still gets seen: one line on
// the standard error. An EAbort is dropped here too.
void ReportUnhandled(std::exception_ptr failure) noexcept
{
    try {
        const auto line = [](const char* what) {
            if (what)
                std::fprintf(stderr, "failure with no application to show it: %s\n", what);
            else
                std::fprintf(stderr, "failure with no application to show it\n");
        };
        SortFailure(
            failure, [&line](const Exception& e) { line(e.what()); }, line);
        std::fflush(stderr);
    } catch (...) {
        // Writing the line failed; nothing else can be done.
    }
}
}  // namespace

void SortFailure(std::exception_ptr failure, const std::function<void(const Exception&)>& onException,
                 const std::function<void(const char* what)>& onOther)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        // Dropped: an abort is the program's way of stopping a command.
    } catch (const Exception& e) {
        onException(e);
    } catch (const std::exception& e) {
        onOther(e.what());
    } catch (...) {
        onOther(nullptr);
    }
}

FailureHandler SetFailureHandler(FailureHandler handler)
{
    return std::exchange(InstalledHandler(), std::move(handler));
}

void Dispatch(const std::function<void()>& call) noexcept
{
    try {
        call();
    } catch (...) {
        // A copy: the handler may remove itself (the application going).
        const FailureHandler handler = InstalledHandler();
        if (!handler) {
            ReportUnhandled(std::current_exception());
            return;
        }
        try {
            handler(std::current_exception());
        } catch (...) {
            ReportUnhandled(std::current_exception());
        }
    }
}
