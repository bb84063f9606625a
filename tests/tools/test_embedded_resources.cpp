// The resources the build embeds: the program's forms converted by formconv
// and registered by the generated table, the manifest and the icon.
#include "core/FormStream.h"
#include "core/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<std::uint8_t> Resource(std::string_view name)
{
    const auto bytes = FindResource(name);
    if (!bytes) {
        ADD_FAILURE() << "no resource " << name;
        return {};
    }
    return {bytes->begin(), bytes->end()};
}

std::vector<std::uint8_t> FileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "Name: TClass [Prop, Prop, ...]" for an object and each child after it,
// so one string shows the names, the classes and the property order.
std::string Outline(const FormObject& object)
{
    std::string text = object.name + ": " + object.className + " [";
    for (std::size_t i = 0; i < object.properties.size(); ++i)
        text += (i ? ", " : "") + object.properties[i].name;
    text += "]";
    for (const FormObject& child : object.children)
        text += "\n" + Outline(child);
    return text;
}

TEST(EmbeddedForms, Form1HasExactlyItsProperties)
{
    const std::vector<std::uint8_t> bytes = Resource("TFORM1");
    EXPECT_EQ(Outline(ParseFormStream(bytes, "TFORM1")),
              "Form1: TForm1 [Left, Top, Caption, ClientHeight, ClientWidth, Color, Font.Charset, "
              "Font.Color, Font.Height, Font.Name, Font.Style, OldCreateOrder, PixelsPerInch, TextHeight]");
}

TEST(EmbeddedForms, Form2HasExactlyItsPropertiesAndChildren)
{
    const std::vector<std::uint8_t> bytes = Resource("tform2");  // names match without case
    const FormObject form = ParseFormStream(bytes, "TFORM2");
    EXPECT_EQ(Outline(form),
              "Form2: TForm2 [Left, Top, Caption, ClientHeight, ClientWidth, Color, Font.Charset, "
              "Font.Color, Font.Height, Font.Name, Font.Style, OldCreateOrder, Visible, DesignSize, "
              "PixelsPerInch, TextHeight]\n"
              "Memo1: TMemo [Left, Top, Width, Height, Anchors, ImeName, Lines.Strings, TabOrder]\n"
              "Button1: TButton [Left, Top, Width, Height, Caption, TabOrder, OnClick]\n"
              "Button2: TButton [Left, Top, Width, Height, Caption, TabOrder, OnClick]\n"
              "TreeView1: TTreeView [Left, Top, Width, Height, AutoExpand, Indent, TabOrder]");

    // The values whose shape matters to the reader: a list of two integers,
    // a list of strings, a set and an event identifier.
    const FormValue& designSize = form.properties[13].value;
    ASSERT_EQ(designSize.kind, ValueKind::List);
    ASSERT_EQ(designSize.items.size(), 2u);
    EXPECT_EQ(designSize.items[0].integer, 439);
    EXPECT_EQ(designSize.items[1].integer, 467);
    const FormObject& memo = form.children[0];
    EXPECT_EQ(memo.properties[4].value.elements, (std::vector<std::string>{"akLeft", "akTop", "akRight"}));
    ASSERT_EQ(memo.properties[6].value.items.size(), 1u);
    EXPECT_EQ(memo.properties[6].value.items[0].text, "Memo1");
    EXPECT_EQ(form.children[1].properties[6].value.kind, ValueKind::Ident);
    EXPECT_EQ(form.children[1].properties[6].value.text, "Button1Click");
}

TEST(EmbeddedFiles, ManifestAndIconAreTheFilesByteForByte)
{
    EXPECT_EQ(Resource("MANIFEST"), FileBytes(APP_DIR "/res/docknodes.manifest"));
    const std::vector<std::uint8_t> icon = Resource("MAINICON");
    EXPECT_EQ(icon, FileBytes(APP_DIR "/res/mainicon.ico"));

    // One 32x32 image at 32 bits per pixel: directory, entry, then a BMP
    // header of double height, BGRA rows and a 1-bit mask.
    ASSERT_GE(icon.size(), 22u + 40u);
    EXPECT_EQ(std::vector<std::uint8_t>(icon.begin(), icon.begin() + 6),
              (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(icon[6], 32);
    EXPECT_EQ(icon[7], 32);
    EXPECT_EQ(icon[12], 32);
    EXPECT_EQ(icon[22 + 8], 64);
    EXPECT_EQ(icon[22 + 14], 32);
    EXPECT_EQ(icon.size(), 22u + 40u + 32u * 32u * 4u + 32u * 4u);
}

}  // namespace
