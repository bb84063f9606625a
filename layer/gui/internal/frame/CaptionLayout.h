// Where everything of a drawn frame's caption bar lies, worked out once from
// the frame's state, size, style, font and direction: painting,
// hit-testing, the cursor, the frame's minimum and minimised sizes, the
// system menu's place and assistive technology all read this one value.
// Right to left, the style mirrors the bar (buttons at the left, the icon
// at the right); every width here is the same in both directions.
#pragma once

#include "gui/internal/frame/CaptionColors.h"
#include "gui/internal/frame/TitleBarParts.h"

#include <QFont>
#include <QIcon>
#include <QStyleOptionTitleBar>

#include <array>

class QWidget;

namespace Frame {

// What the caption is made from, besides the frame widget's style, palette,
// font and direction.
struct CaptionInput {
    int width = 0;  // the frame's outer width
    int border = 0;
    State state = State::Normal;
    BorderIcons icons;
    QString caption;
    QIcon icon;
    bool active = true;
};

struct CaptionLayout {
    // The title bar's style option with the caption's colours and without
    // hover or press; the rectangles below are the style's for it.
    QStyleOptionTitleBar option;
    // The bar, in the frame's coordinates; empty when the frame is too
    // small to show it.
    QRect bar;
    // In the order of TitleBarParts(); empty for a part the bar does not show.
    std::array<QRect, 5> parts;
    // The caption text, elided to its room, and where and how it is written.
    QFont textFont;
    QString text;
    QRect label;
    Qt::Alignment textAlignment;
    CaptionColors colors;
    // The border's inner line, kept apart from the window's colour.
    QColor borderLight;
    // The smallest outer width that shows the border, the icon, every
    // button of the state and a little of the text.
    int minimumWidth = 0;

    int height() const { return bar.height(); }
    // A title-bar part's rectangle (the whole bar for the caption).
    QRect rect(Part part) const;
    // The title-bar part under a point of the bar; Caption between the
    // parts, Outside off the bar.
    Part partAt(const QPoint& pos) const;
};

// The caption's font as the platform theme gives child-window title bars.
QFont TitleFont();
CaptionLayout LayoutCaption(const QWidget* frame, const CaptionInput& input);

}  // namespace Frame
