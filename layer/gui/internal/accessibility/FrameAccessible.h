// A form's frame as an accessible window, with its drawn title bar while it
// is docked.
#pragma once

#include "gui/internal/frame/FormFrame.h"

#include <QAccessible>

namespace accessible {

// The frame's interface, for the toolkit's factory.
QAccessibleInterface* makeFrameInterface(FormFrame* frame);

}  // namespace accessible
