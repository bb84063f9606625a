// The one way from Qt into the program's code. Every slot, event filter or
// virtual override that runs program code (an OnClick handler, a command)
// calls it through Dispatch, which catches every failure and hands it to the
// failure handler the application installed when it was made: an EAbort is
// dropped, an Exception is shown in the standard box, anything else is shown
// as an empty-message box. No C++ exception ever crosses a Qt frame.
#pragma once

#include <exception>
#include <functional>

using FailureHandler = std::function<void(std::exception_ptr)>;

void Dispatch(const std::function<void()>& call) noexcept;

// Installs the handler Dispatch gives failures to and returns the one it
// replaces; an empty one removes it. With none installed (no application
// object), a failure other than an EAbort is written to the standard error
// as one line and the loop goes on.
FailureHandler SetFailureHandler(FailureHandler handler);
