// Registration of the test-only classes, beside nothing else so that every
// test file sees the same table.
#include "TestClasses.h"

// Fills the registry with the test classes as a side effect of initialising the constants below,
// whose bool values nobody here reads. Each chain names a class with its direct base, then ties
// names used in form data to setters, sub-object getters, fields or handlers. The identifier
// tables come first because the chains refer to them.
std::string gLoadedLog;

namespace {

// The numbers follow the order of TTestAlign, so alClient is 2 like TTestAlign::Client; reorder
// both together.
const IdentValue kAligns[] = {{"alNone", 0}, {"alTop", 1}, {"alClient", 2}};
// Ordinals, not masks: akLeft is 0, which as a mask would select nothing.
const IdentValue kAnchors[] = {{"akLeft", 0}, {"akTop", 1}, {"akRight", 2}, {"akBottom", 3}};
const IdentValue kColors[] = {{"clBlack", 0}, {"clRed", 0xFF}};
const IdentValue kFontStyles[] = {{"fsBold", 0}, {"fsItalic", 1}};

const bool registeredFont = RegisterClass<TTestFont, TPersistent>("TTestFont")
                                .String("Name", &TTestFont::SetName)
                                .Int("Size", &TTestFont::SetSize)
                                .Set("Style", &TTestFont::SetStyle, kFontStyles)
                                .IdentOrInt("Color", &TTestFont::SetColor, kColors);

// Font and Lines are registered through getters because the widget owns those objects.
const bool registeredWidget =
    RegisterClass<TTestWidget, TComponent>("TTestWidget")
        .String("Caption", &TTestWidget::SetCaption)
        .Int("Count", &TTestWidget::SetCount)
        .Bool("Enabled", &TTestWidget::SetEnabled)
        .Enum("Align", &TTestWidget::SetAlign, kAligns)
        .Set("Anchors", &TTestWidget::SetAnchors, kAnchors)
        .IdentOrInt("Color", &TTestWidget::SetColor, kColors)
        .Object("Font", &TTestWidget::Font)
        .Object("Lines", &TTestWidget::Lines)
        .Event("OnClick", &TTestWidget::SetOnClick)
        .Custom("Bounds", [](TTestWidget* w, const FormValue& v) { w->bounds = ValueToIntList(v); });

const bool registeredButton = RegisterClass<TTestButton, TTestWidget>("TTestButton");

const bool registeredFormBase = RegisterClass<TTestFormBase, TComponent>("TTestFormBase")
                                    .String("Caption", &TTestFormBase::SetCaption)
                                    .Event("OnCreate", &TTestFormBase::SetOnCreate);

const bool registeredForm = RegisterFormClass<TTestForm, TTestFormBase>("TTestForm")
                                .Field("Memo1", &TTestForm::Memo1)
                                .Field("Button1", &TTestForm::Button1)
                                .Method("Button1Click", &TTestForm::Button1Click)
                                .Method("FormCreate", &TTestForm::FormCreate);

}  // namespace
