// A control's colours on its widget. A system colour (clBtnFace, clWindow,
// clWindowText, ...) names a role of the desktop's palette and is read when
// the widget paints, so a theme switch while the program runs repaints it
// in the new colours; an explicit colour is set on the widget and stays.
#pragma once

#include "gui/Graphics.h"

#include <QPalette>

#include <functional>
#include <optional>

class QObject;
class QWidget;

// Gives `widget` the control's background colour and font colour. A system
// colour that is what the widget shows by itself (clBtnFace behind a window
// or a button, clWindow behind an edit's text, clWindowText or clBtnText
// for any text) leaves the role to the palette the widget inherits; another
// system colour takes its role's colour now and again after every change of
// the application's palette; an explicit colour is set once.
void ApplyControlColors(QWidget* widget, TColor color, TColor fontColor);

// Calls `changed` after every change of `widget`'s palette, its own or the
// application's that it inherits, for as long as `owner` lives.
void WatchPalette(QWidget* widget, QObject* owner, std::function<void()> changed);
