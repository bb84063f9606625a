// Contrast ratios and legible colours.
#include "gui/internal/platform/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The colour with its HSL lightness set to `lightness`. Every channel grows
// with the lightness, so luminance does too: the search below may halve.
QColor WithLightness(const QColor& color, double lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), float(lightness)).toRgb();
}

// The lightness between `from` and `to` nearest to `from` that reaches the
// ratio, when `to` reaches it at all.
bool SearchLightness(const QColor& color, const QColor& background, double ratio, double to, QColor& found)
{
    const QColor end = WithLightness(color, to);
    if (ContrastRatio(end, background) < ratio)
        return false;
    double near = color.toHsl().lightnessF(), far = to;
    for (int i = 0; i < 24; ++i) {
        const double middle = (near + far) / 2;
        if (ContrastRatio(WithLightness(color, middle), background) >= ratio)
            far = middle;
        else
            near = middle;
    }
    found = WithLightness(color, far);
    // The 8-bit rounding of the result may fall a hair short: one more step.
    while (ContrastRatio(found, background) < ratio && far != to) {
        far += to > far ? std::min(1.0 / 255, to - far) : -std::min(1.0 / 255, far - to);
        found = WithLightness(color, far);
    }
    return ContrastRatio(found, background) >= ratio;
}
}  // namespace

double RelativeLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor LegibleAgainst(const QColor& color, const QColor& background, double ratio)
{
    if (ContrastRatio(color, background) >= ratio)
        return color;
    // Black and white contrast equally with a luminance of about 0.18:
    // above it darkening goes further, below it lightening does.
    const bool darken = RelativeLuminance(background) > std::sqrt(1.05 * 0.05) - 0.05;
    QColor found;
    if (SearchLightness(color, background, ratio, darken ? 0.0 : 1.0, found) ||
        SearchLightness(color, background, ratio, darken ? 1.0 : 0.0, found))
        return found;
    const QColor black(Qt::black), white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}
