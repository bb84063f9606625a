// The one way from Qt into the program's code.
#include "gui/internal/Dispatch.h"

#include "gui/Application.h"

void Dispatch(const std::function<void()>& call) noexcept
{
    try {
        call();
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}
