// Colours and fonts as Qt sees them.
#include "gui/internal/platform/QtConversions.h"

#include <QApplication>

#include <algorithm>

std::optional<QPalette::ColorRole> SystemColorRole(TColor color)
{
    if ((color & clSystemColor) != clSystemColor)
        return std::nullopt;
    switch (color) {
    case clWindow:
        return QPalette::Base;
    case clWindowText:
        return QPalette::WindowText;
    case clBtnText:
        return QPalette::ButtonText;
    case clBtnFace:
    default:
        return QPalette::Window;
    }
}

QColor ToQColor(int color)
{
    if (const auto role = SystemColorRole(color))
        return QApplication::palette().color(*role);
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font)
{
    QFont f(ToQString(font.Name()));
    // A negative height is the em in pixels; a positive one is the cell
    // height, of which the em is about four fifths.
    const int height = font.Height();
    f.setPixelSize(std::max(1, height < 0 ? -height : height * 4 / 5));
    f.setBold(font.Style() & fsBold);
    f.setItalic(font.Style() & fsItalic);
    f.setUnderline(font.Style() & fsUnderline);
    f.setStrikeOut(font.Style() & fsStrikeOut);
    return f;
}
