// Colour and font tables and their registration.
#include "gui/Graphics.h"

// Maps the identifiers a form resource may use for colours, charsets and font styles to numbers,
// and hands these tables to the registration that ties each font property name to its TFont
// setter.
const IdentValue kColorNames[8] = {
    {"clBlack", clBlack},     {"clWhite", clWhite},     {"clWindow", clWindow},   {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText}, {"clDefault", clDefault}, {"clNone", 0x1FFFFFFF},
};
const IdentValue kCharsetNames[2] = {{"ANSI_CHARSET", ANSI_CHARSET}, {"DEFAULT_CHARSET", DEFAULT_CHARSET}};
// A set's table holds bit numbers: the reader sets bit 1 << value for each element.
const IdentValue kFontStyleNames[4] = {{"fsBold", 0}, {"fsItalic", 1}, {"fsUnderline", 2}, {"fsStrikeOut", 3}};

// Copies the fields directly instead of through the setters, so OnChange runs once, after the last
// field is in place; the target keeps its own OnChange.
void TFont::Assign(const TFont& other)
{
    name_ = other.name_;
    height_ = other.height_;
    color_ = other.color_;
    charset_ = other.charset_;
    style_ = other.style_;
    // Runs even when nothing differed.
    Changed();
}

// Must stay below the tables, since a file's initialisers run in order.
static const bool registeredFont = RegisterClass<TFont, TPersistent>("TFont")
                                       .String("Name", &TFont::SetName)
                                       .Int("Height", &TFont::SetHeight, kPixelRange)
                                       .IdentOrInt("Color", &TFont::SetColor, kColorNames)
                                       .IdentOrInt("Charset", &TFont::SetCharset, kCharsetNames)
                                       .Set("Style", &TFont::SetStyle, kFontStyleNames);
