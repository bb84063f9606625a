// The program brought up in the test process as main.cpp brings it up, up
// to the loop, and the helpers its tests share.
//
// Sections: reading the program's state, acting as the user, the fixture.
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "gui/Application.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

class QWidget;

void PrintTo(const TRect& r, std::ostream* os);

// ---- reading the program's state ---------------------------------------------
// The tree in one string: siblings joined by ", ", the children of an
// expanded node in "[...]" after it, those of a collapsed node in "<...>".
// The program's tree reads "First node, Second node [Third node]".
std::string TreeShape(const TTreeView* tree);
// The memo's lines, one string each.
std::vector<std::string> LogLines(const TMemo* memo);
// The names of a windowed control's children in TabList order.
std::vector<std::string> TabListNames(const TWinControl* control);
// The names of `parent`'s children in the order Qt's focus chain visits
// their widgets, starting at `first`'s widget and going once around.
std::vector<std::string> FocusChainNames(const TWinControl* parent, const TWinControl* first);
// The names of the controls that get the focus when Tab is pressed `presses`
// times, starting with the focus on `first` in its activated window.
std::vector<std::string> TabKeyNames(const TWinControl* first, int presses);
// The name of the control that has the focus in the window holding
// `control`, once that window is the active one.
std::string FocusedControlName(const TControl* control);

// A design number as the layer scales it: by the form's real text height
// over the 13 pixels the forms were made with, rounded.
int TextHeightOf(const TForm* form);
int ScaledForText(int designValue, const TForm* form);
// A design rectangle scaled edge by edge.
TRect ScaledForText(int left, int top, int width, int height, const TForm* form);

// ---- acting as the user ----------------------------------------------------------
// Runs queued work (the memo's held-back lines, window-system events).
void ProcessEvents();
// A left click on the control's own widget, with its window activated
// first, as a window manager activates a window that is clicked into.
void ClickAsUser(const TControl* control);

// ---- the fixture -------------------------------------------------------------------
// Form1 and Form2 created the way main.cpp creates them, then the host
// shown the way Application->Run shows it before it enters the loop. Every
// exception box is recorded instead of shown.
class ProgramTest : public ::testing::Test {
protected:
    struct Box {
        std::string caption, text;
    };

    void SetUp() override;
    void TearDown() override;

    std::vector<Box> boxes_;
    // The windows' state right after CreateForm(&Form2), before the host shows.
    bool panelShowingAfterCreation_ = false;
    bool hostShowingAfterCreation_ = true;
};
