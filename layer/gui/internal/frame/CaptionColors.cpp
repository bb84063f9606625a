// Caption colours from a palette.
#include "gui/internal/frame/CaptionColors.h"

#include "gui/internal/platform/Contrast.h"

#include <algorithm>

namespace {
double WorstContrast(const QColor& text, const QColor& fill)
{
    return std::min(ContrastRatio(text, fill), ContrastRatio(text, fill.lighter(kCaptionShadeFactor)));
}
}  // namespace

CaptionColors CaptionColorsFor(const QPalette& palette, bool active)
{
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    QColor fill, text;
    if (active) {
        fill = palette.color(group, QPalette::Highlight);
        text = palette.color(group, QPalette::HighlightedText);
    } else {
        fill = palette.color(group, QPalette::Dark);
        const QColor windowText = palette.color(group, QPalette::WindowText);
        const QColor window = palette.color(group, QPalette::Window);
        text = ContrastRatio(windowText, fill) >= ContrastRatio(window, fill) ? windowText : window;
    }
    // The ratio asked of the plain fill grows until its lighter shade
    // reaches the contrast too; a darker shade needs no more, as text
    // lighter than the fill only gains from it and darker text has the
    // lighter shade as its best case.
    QColor legible = LegibleAgainst(fill, text, kTextContrast);
    for (double ratio = kTextContrast; WorstContrast(text, legible) < kTextContrast && ratio < 21; ratio += 0.25)
        legible = LegibleAgainst(fill, text, ratio + 0.25);
    return {legible, text};
}
