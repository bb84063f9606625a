// Pixel values in a form: the reader takes what the window system can show
// and refuses the rest with its usual message, so no property setter or
// scaling step sees a value whose sums overflow (the sanitizer build runs
// these with the largest accepted values).
#include "core/FormReader.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

FormValue Integer(std::int64_t value)
{
    FormValue v;
    v.kind = ValueKind::Int32;
    v.integer = value;
    return v;
}

// Reads a TForm "Form1" whose only property is `name` = `value`, with a
// button that has the same property when `onButton` is set.
void ReadForm(const std::string& name, std::int64_t value, bool onButton)
{
    FormObject root;
    root.className = "TForm";
    root.name = "Form1";
    if (onButton) {
        FormObject button;
        button.className = "TButton";
        button.name = "Button1";
        button.properties = {{name, Integer(value)}};
        root.children = {button};
    } else {
        root.properties = {{name, Integer(value)}};
    }
    TForm form(nullptr);
    ReadComponentFromStream(&form, *registry::ClassOf<TForm>(), WriteFormStream(root), "LIMITS");
}

TEST(FormLimits, PixelValuesOutsideTheWindowSystemsRangeAreRefused)
{
    // "TPF0", "TForm" and "Form1" take 16 bytes; the value's tag follows the
    // property's name.
    struct Case {
        const char* name;
        std::int64_t value;
        const char* message;
    };
    const Case cases[] = {
        {"Width", INT_MAX,
         "LIMITS at byte 22: Form1: property 'Width': integer 2147483647 is out of range -32768..32767"},
        {"Left", 32768, "LIMITS at byte 21: Form1: property 'Left': integer 32768 is out of range -32768..32767"},
        {"Top", INT_MIN,
         "LIMITS at byte 20: Form1: property 'Top': integer -2147483648 is out of range -32768..32767"},
        {"Height", -32769,
         "LIMITS at byte 23: Form1: property 'Height': integer -32769 is out of range -32768..32767"},
        {"Font.Height", INT_MAX,
         "LIMITS at byte 28: Form1: property 'Font.Height': integer 2147483647 is out of range -32768..32767"},
        {"Font.Height", INT_MIN,
         "LIMITS at byte 28: Form1: property 'Font.Height': integer -2147483648 is out of range -32768..32767"},
        {"ClientWidth", 40000,
         "LIMITS at byte 28: Form1: property 'ClientWidth': integer 40000 is out of range -32768..32767"},
        {"TextHeight", INT_MAX,
         "LIMITS at byte 27: Form1: property 'TextHeight': integer 2147483647 is out of range -32768..32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        try {
            ReadForm(c.name, c.value, false);
            ADD_FAILURE() << "no error";
        } catch (const EFormResourceError& e) {
            EXPECT_EQ(e.Message.str(), c.message);
        }
    }
}

// The extremes themselves build, on the form and on a control, and the
// scaling that follows the font does not carry them past the range.
TEST(FormLimits, TheRangesEndsBuild)
{
    for (const char* name : {"Left", "Top", "Width", "Height", "Font.Height"}) {
        for (int value : {-32768, 32767}) {
            SCOPED_TRACE(std::string(name) + " = " + std::to_string(value));
            EXPECT_NO_THROW(ReadForm(name, value, false));
            EXPECT_NO_THROW(ReadForm(name, value, true));
        }
    }
    for (const char* name : {"ClientWidth", "ClientHeight", "TextHeight", "PixelsPerInch"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(ReadForm(name, 32767, false));
        EXPECT_NO_THROW(ReadForm(name, 1, false));
    }
}

TEST(FormLimits, ScalingSaturatesAtThePixelRange)
{
    FormObject button;
    button.className = "TButton";
    button.name = "Button1";
    button.properties = {{"Left", Integer(32767)}, {"Width", Integer(32767)}};
    FormObject root;
    root.className = "TForm";
    root.name = "Form1";
    // A text height of one pixel scales everything by the real font's height.
    root.properties = {{"ClientWidth", Integer(32767)}, {"TextHeight", Integer(1)}};
    root.children = {button};
    TForm form(nullptr);
    ReadComponentFromStream(&form, *registry::ClassOf<TForm>(), WriteFormStream(root), "LIMITS");
    auto* b = dynamic_cast<TButton*>(form.FindComponent("Button1"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Left(), 32767);
    EXPECT_LE(b->Width(), 32767);
}

}  // namespace
