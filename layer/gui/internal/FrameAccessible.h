// A form's frame as an accessible window, with its drawn title bar while it
// is docked.
#pragma once

#include "gui/internal/FormFrame.h"

#include <QAccessible>

namespace accessible {

// The frame's interface, for the toolkit's factory.
QAccessibleInterface* makeFrameInterface(FormFrame* frame);
// The frame's title bar while it draws one, else null.
QAccessibleInterface* titleBarInterface(FormFrame* frame);
// The object of one of the title bar's buttons, made on first use.
QAccessibleInterface* titleButtonInterface(FormFrame* frame, FormFrame::Part part);

}  // namespace accessible
