// Conversions between the layer's values and Qt's.
#pragma once

#include "core/AnsiString.h"
#include "gui/Graphics.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>

// The palette role a system colour names, or none for an explicit colour.
std::optional<QPalette::ColorRole> SystemColorRole(TColor color);

// A layer colour as a Qt colour, a system colour as the application's
// palette has it now.
QColor ToQColor(int color);
// The Qt font for a layer font: its em in pixels, scaled by nothing.
QFont ToQFont(const TFont& font);
// Text values hold UTF-8.
inline QString ToQString(const AnsiString& text)
{
    return QString::fromUtf8(text.c_str(), text.Length());
}
inline AnsiString FromQString(const QString& text)
{
    return AnsiString(text.toUtf8().toStdString());
}
inline QRect ToQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}
inline TRect ToTRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
