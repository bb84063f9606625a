// Integer arithmetic the layer shares.
#pragma once

#include <cmath>

// value * m / d, rounded to the nearest integer, without overflowing the
// intermediate product.
inline int MulDiv(int value, int m, int d)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * m / d));
}
