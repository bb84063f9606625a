// The colours of the docked frame's caption, taken from the palette and
// kept legible in every colour scheme.
#pragma once

#include <QColor>
#include <QPalette>

struct CaptionColors {
    QColor fill;
    QColor text;
};

// Active, the selection's colours (Highlight under HighlightedText), as
// desktops colour the active window's title; inactive, the palette's shade
// for window edges (Dark) under whichever of WindowText and Window reads
// better on it. The text keeps its colour and the fill moves away from it
// until the two reach kTextContrast, also where a style shades the fill a
// seventh lighter (a gradient over the caption).
CaptionColors CaptionColorsFor(const QPalette& palette, bool active);

// How much lighter than the fill a style may shade part of the caption.
inline constexpr int kCaptionShadeFactor = 114;
