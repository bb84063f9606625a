// Integer arithmetic the layer shares.
#pragma once

#include <algorithm>
#include <cmath>

// The values an integer property takes; the reader refuses the others.
struct IntRange {
    int min;
    int max;
};
// Positions, sizes and font heights in pixels. The window system keeps
// coordinates in 16 bits, so nothing larger can be shown, and sums and
// scalings of such values stay far from int's limits.
inline constexpr IntRange kPixelRange{-32768, 32767};

// value * m / d, rounded to the nearest integer, without overflowing the
// intermediate product. Saturates at the pixel range, so no scale factor can
// carry a value past what the window system shows or overflow the sums made
// of it.
inline int MulDiv(int value, int m, int d)
{
    const double scaled = static_cast<double>(value) * m / d;
    return static_cast<int>(std::lround(std::clamp(scaled, double{kPixelRange.min}, double{kPixelRange.max})));
}
