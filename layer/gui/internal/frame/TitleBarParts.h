// The parts of a drawn title bar, written out once: each part with the
// style's sub-control that draws and places it, the style's icon for it, the
// system-menu command it stands for and its accessible name. Which parts and
// commands are enabled in a window state is decided here too, for the
// buttons, the menu and assistive technology alike.
#pragma once

#include "gui/internal/frame/FrameGeometry.h"

#include <QStyle>

#include <array>
#include <optional>

namespace Frame {

// The system menu's items, top to bottom.
enum class MenuItem { Restore, Move, Size, Minimize, Maximize, Close };

// The frame's border icons: without the system menu there is no icon and no
// button at all, as the buttons belong to that menu.
struct BorderIcons {
    bool systemMenu = true;
    bool minimize = true;
    bool maximize = true;
};

struct TitleBarPart {
    Part part;
    QStyle::SubControl control;
    // The style's icon for the part (the system menu's is the window icon).
    QStyle::StandardPixmap icon;
    // The menu command a press on the part gives; none for the icon, which
    // opens the menu itself.
    std::optional<MenuItem> command;
    // Untranslated, in the toolkit's framed child window's context.
    const char* name;
};

// The system-menu icon and the buttons, in the order a left-to-right bar
// shows them.
const std::array<TitleBarPart, 5>& TitleBarParts();
// The part's entry; null for a part that is no title-bar part.
const TitleBarPart* TitleBarPartOf(Part part);

// Whether a menu command can be given in a window state.
bool CommandEnabled(MenuItem item, State state, const BorderIcons& icons);
// Whether a part of the title bar does anything in a window state: the
// caption always, the icon with the system menu, a button as its command.
bool PartEnabled(Part part, State state, const BorderIcons& icons);

}  // namespace Frame
