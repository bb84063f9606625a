// Colour and font tables, their registration, and their Qt equivalents.
#include "gui/Graphics.h"

#include "gui/internal/ControlPeer.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

#include <cstdlib>

const IdentValue kColorNames[8] = {
    {"clBlack", clBlack},     {"clWhite", clWhite},     {"clWindow", clWindow},   {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText}, {"clDefault", clDefault}, {"clNone", 0x1FFFFFFF},
};
const IdentValue kCharsetNames[2] = {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}};
// A set's table holds bit numbers: the reader sets bit 1 << value for each element.
const IdentValue kFontStyleNames[4] = {{"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3}};

void TFont::Assign(const TFont& other)
{
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    charset_ = other.charset_;
    style_ = other.style_;
    Changed();
}

static const bool registeredFont = RegisterClass<TFont, TPersistent>("TFont")
                                       .String("Name", &TFont::SetName)
                                       .Int("Height", &TFont::SetHeight, kPixelRange)
                                       .IdentOrInt("Color", &TFont::SetColor, kColorNames)
                                       .IdentOrInt("Charset", &TFont::SetCharset, kCharsetNames)
                                       .Set("Style", &TFont::SetStyle, kFontStyleNames);

QColor ToQColor(int color)
{
    if ((color & clSystemColor) == clSystemColor) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        case clBtnText:
            return palette.color(QPalette::ButtonText);
        case clBtnFace:
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font)
{
    QFont f(QString::fromUtf8(font.Name().c_str()));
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
