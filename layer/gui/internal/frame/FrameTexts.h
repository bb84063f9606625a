// Every text a user sees on the frame a docked form draws for itself: the
// system menu's items, the title-bar buttons' tool tips and the names
// assistive technology reads for the title bar's parts. They are the very
// strings the toolkit uses for its own framed child window, and pass through
// one translation function in that window's context, so the toolkit's
// installed translations (ToolkitTranslations) cover the whole frame.
#pragma once

#include "gui/internal/frame/TitleBarParts.h"

#include <QString>

namespace Frame {

// The system menu's item, with its mnemonic ("&Restore").
QString MenuText(MenuItem item);
// The accessible name of a title-bar part; empty for any other part.
QString PartName(Part part);
// The tool tip of a title-bar button (its name); empty for any other part,
// the system-menu icon included.
QString PartToolTip(Part part);

}  // namespace Frame
