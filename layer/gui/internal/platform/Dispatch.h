// The one way from Qt into the program's code. Every slot, event filter or
// virtual override that runs program code (an OnClick handler, a command)
// calls it through Dispatch, which catches every failure and hands it to the
// failure handler the application installed when it was made: an EAbort is
// dropped, an Exception is shown in the standard box, anything else is shown
// as an empty-message box. No C++ exception ever crosses a Qt frame.
#pragma once

#include <exception>
#include <functional>

class Exception;

using FailureHandler = std::function<void(std::exception_ptr)>;

void Dispatch(const std::function<void()>& call) noexcept;

// Installs the handler Dispatch gives failures to and returns the one it
// replaces; an empty one removes it. With none installed (no application
// object), a failure other than an EAbort is written to the standard error
// as one line and the loop goes on.
FailureHandler SetFailureHandler(FailureHandler handler);

// Sorts a failure the one way the layer sorts them all: an EAbort is
// dropped, one of the layer's exceptions goes to `onException`, anything
// else to `onOther` with its what() text, or nullptr when it is not a
// standard exception at all. Whatever the two throw passes on.
void SortFailure(std::exception_ptr failure, const std::function<void(const Exception&)>& onException,
                 const std::function<void(const char* what)>& onOther);
