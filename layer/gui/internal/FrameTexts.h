// Every text a user sees on the frame a docked form draws for itself: the
// system menu's items and the names assistive technology reads for the
// title bar's parts. All of them pass through one translation function, so
// a translation of the program covers the whole frame at once.
#pragma once

#include "gui/internal/FrameGeometry.h"

#include <QString>

namespace frame {

// The system menu's items, top to bottom.
enum class MenuItem { Restore, Move, Size, Minimize, Maximize, Close };

// The system menu's item, with its mnemonic ("&Restore").
QString menuText(MenuItem item);
// The accessible name of a title-bar part; empty for any other part.
QString partName(Part part);

}  // namespace frame
