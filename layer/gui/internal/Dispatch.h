// The one way from Qt into the program's code. Every slot, event filter or
// virtual override that runs program code (an OnClick handler, a command)
// calls it through Dispatch, which catches every failure and hands it to the
// application object: an EAbort is dropped, an Exception is shown in the
// standard box, anything else is shown as an empty-message box. No C++
// exception ever crosses a Qt frame.
#pragma once

#include <functional>

void Dispatch(const std::function<void()>& call) noexcept;
