// A form's frame as an accessible window, with its drawn title bar while it
// is docked.
#pragma once

#include "gui/internal/frame/FormFrame.h"

#include <QAccessible>

namespace Accessibility {

// The frame's interface, for the toolkit's factory.
QAccessibleInterface* MakeFrameInterface(FormFrame* frame);

}  // namespace Accessibility
