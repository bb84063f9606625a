// The value types: rectangles, points, colours and fonts.
#pragma once

#include "core/AnsiString.h"
#include "core/Component.h"
#include "core/Registry.h"

#include <cstdint>
#include <functional>

// A rectangle in pixels; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A colour: 0x00BBGGRR for an explicit colour; a system colour (the current
// style's palette entry) has the high byte 0xFF and its index below.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clDefault = 0x20000000;

// The identifiers a form resource may use for a colour.
extern const IdentValue kColorNames[8];

enum TFontCharset : int { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1 };
extern const IdentValue kCharsetNames[2];

enum TFontStyle : std::uint32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint32_t;
extern const IdentValue kFontStyleNames[4];

// A control's font. Height is in pixels and negative for the em size (-11 is
// an 11-pixel em); the face is the named one or the nearest installed.
class TFont : public TPersistent {
public:
    const AnsiString& Name() const { return name_; }
    void SetName(const AnsiString& name)
    {
        name_ = name;
        Changed();
    }
    int Height() const { return height_; }
    void SetHeight(int height)
    {
        height_ = height;
        Changed();
    }
    TColor Color() const { return color_; }
    void SetColor(TColor color)
    {
        color_ = color;
        Changed();
    }
    int Charset() const { return charset_; }
    void SetCharset(int charset) { charset_ = charset; }
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style)
    {
        style_ = style;
        Changed();
    }

    void Assign(const TFont& other);
    // Called after every change that affects how text looks.
    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    AnsiString name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    int charset_ = DEFAULT_CHARSET;
    TFontStyles style_ = 0;
};
