// How well one colour reads on another, measured as WCAG 2 does, and the
// least change to a colour that makes it read well enough.
#pragma once

#include <QColor>

// The contrast the program keeps between text and what lies under it, and
// between a line that must be seen and its background.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLineContrast = 3.0;
// A bevel's line beside the surface it edges: faint, as the light edge of a
// raised panel on a light window is, but there.
inline constexpr double kEdgeContrast = 1.1;

// The relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& color);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double ContrastRatio(const QColor& a, const QColor& b);
// `color` with its lightness moved away from `background` (darker on a
// light background, lighter on a dark one), hue and saturation kept, just
// far enough to reach `ratio` against it; unchanged when it does already.
// Where that direction ends short of the ratio the other is tried, and
// where neither reaches it, black or white, whichever contrasts more.
QColor LegibleAgainst(const QColor& color, const QColor& background, double ratio);
