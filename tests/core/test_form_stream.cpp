// The form stream parser and writer over the valid fixtures, plus the
// writer's choices and the nesting limit. The bad fixtures are read in
// test_form_reader.cpp, through the whole reader.
#include "TestData.h"

#include "core/Exceptions.h"
#include "core/FormStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---- rendering a tree as one string -------------------------------------------------
std::string Render(const FormValue& v);

// Every property brings its own leading space, which is why a collection item shows as "{ Name=...
// }" with a space after the brace.
std::string Render(const std::vector<FormProperty>& properties)
{
    std::string out;
    for (const FormProperty& p : properties)
        out += " " + p.name + "=" + Render(p.value);
    return out;
}

// Calls itself for nested lists and goes through the property overload for collection items.
// Scalars start with their kind, so an Int8 and an Int16 holding the same number render
// differently; brackets alone mark binaries, sets, lists and collections.
std::string Render(const FormValue& v)
{
    char number[64];
    std::string kind = ValueKindName(v.kind);
    switch (v.kind) {
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Currency:
        // Currency is shown as the raw stored integer, without scaling, so a test sees exactly
        // what was in the stream.
        return kind + ":" + std::to_string(v.integer);
    case ValueKind::Extended:
        std::snprintf(number, sizeof number, "%Lg", v.extended);
        return kind + ":" + number;
    case ValueKind::Single:
    case ValueKind::Date:
    case ValueKind::Double:
        // "%g" keeps six significant digits. 45000.5 just fits; a fixture value with more digits
        // would be rounded, and a difference in them would go unnoticed.
        std::snprintf(number, sizeof number, "%g", v.real);
        return kind + ":" + number;
    case ValueKind::String:
    case ValueKind::Ident:
    case ValueKind::LString:
    case ValueKind::UTF8String:
        // Text over 20 bytes is cut to its first three and its size, so 300 times 'x' gives
        // 'xxx...300'. Two long texts that differ only later on render alike.
        return kind + ":'" +
               (v.text.size() > 20 ? v.text.substr(0, 3) + "..." + std::to_string(v.text.size()) : v.text) + "'";
    case ValueKind::WString:
        return kind + ":'" + v.Utf8() + "'";
    case ValueKind::Binary: {
        std::string hex;
        for (std::uint8_t b : v.bytes) {
            // Two digits per byte keep the boundaries clear: 01 02 FF gives 0102FF, where "%X"
            // would give 12FF.
            std::snprintf(number, sizeof number, "%02X", b);
            hex += number;
        }
        return "{" + hex + "}";
    }
    case ValueKind::Set: {
        std::string out = "[";
        // The string holds only the opening bracket before the first element, so a size above 1
        // means a comma is due.
        for (const std::string& e : v.elements)
            out += (out.size() > 1 ? "," : "") + e;
        return out + "]";
    }
    case ValueKind::List: {
        std::string out = "(";
        for (const FormValue& item : v.items)
            out += (out.size() > 1 ? " " : "") + Render(item);
        return out + ")";
    }
    case ValueKind::Collection: {
        std::string out = "<";
        // The order is optional and is printed in square brackets only when the item has one, so
        // "{...}" and "[Int8:3]{...}" tell the two forms apart.
        for (const FormCollectionItem& item : v.collection)
            out += (item.order ? "[" + Render(*item.order) + "]" : "") + "{" + Render(item.properties) + " }";
        return out + ">";
    }
    default:
        // False, True and Nil have no payload; the kind says it all.
        return kind;
    }
}

// Flags and child position are printed only for an object with a prefix, for example
// "B:TAny/flags3@Int8:2". An object without a name starts with the colon, and children follow the
// properties, each in square brackets.
std::string Render(const FormObject& o)
{
    std::string out = o.name + ":" + o.className;
    if (o.hasPrefix)
        out += "/flags" + std::to_string(o.flags) + (o.childPos ? "@" + Render(*o.childPos) : "");
    out += Render(o.properties);
    for (const FormObject& child : o.children)
        out += " [" + Render(child) + "]";
    return out;
}

// ---- valid streams --------------------------------------------------------------------
TEST(FormStream, ParsesEveryValueTag)
{
    FormObject root = ParseFormStream(ReadTestData("forms/all-tags.bin"), "ALLTAGS");
    EXPECT_EQ(Render(root),
              "A:TAny"
              " Ints=(Int8:-1 Int16:-200 Int32:70000 Int64:5000000000)"
              " Ext=Extended:1.5 Str=String:'it's' Id=Ident:'clBtnFace' F=False T=True Bin={0102FF}"
              " Set=[a,b] Empty=[] Long=LString:'xxx...300' Short=LString:'ab' Nil=Nil"
              " Items=<{ Name=String:'x' }[Int8:3]{ Name=String:'y' Width=Int8:5 }>"
              " Single=Single:0.25 Money=Currency:12345 Date=Date:45000.5"
              " Wide=WString:'A\xC3\xA9\xF0\x9F\x98\x80' Utf8=UTF8String:'\xC3\xA9' Double=Double:-2.5"
              " [B:TAny/flags3@Int8:2] [:TAny/flags4]");
    // Offsets point at the bytes a message should name.
    EXPECT_EQ(root.offset, 4u);
    // 4 for the signature, 5 for "TAny" and 2 for "A", each with its length byte, make 11. "Ints"
    // takes 5 more, which puts its tag at 16.
    EXPECT_EQ(root.properties[0].offset, 11u);        // "Ints" name length byte
    EXPECT_EQ(root.properties[0].value.offset, 16u);  // its List tag
}

// The reader gives a list's strings to the visitor a run at a time: each
// item keeps its kind, text and the offset of its own tag, across a long
// text and another kind between them.
TEST(FormStream, ListStringsKeepTheirOffsets)
{
    FormObject root;
    root.className = "TAny";
    FormProperty lines;
    lines.name = "L";
    lines.value.kind = ValueKind::List;
    const std::string texts[] = {"a", "", "bc", std::string(300, 'x'), "d"};
    for (const std::string& text : texts) {
        FormValue item;
        // A String has one length byte, so 255 is its limit; the text of 300 needs the four-byte
        // length of an LString.
        item.kind = text.size() > 255 ? ValueKind::LString : ValueKind::String;
        item.text = text;
        lines.value.items.push_back(item);
        // Placed right after "bc", the integer breaks the row of strings and makes six items out
        // of five texts.
        if (text == "bc") {
            FormValue number;
            number.kind = ValueKind::Int8;
            number.integer = 7;
            lines.value.items.push_back(number);
        }
    }
    root.properties.push_back(lines);
    const std::vector<std::uint8_t> bytes = WriteFormStream(root);
    const FormObject back = ParseFormStream(bytes, "X");
    const std::vector<FormValue>& items = back.properties.at(0).value.items;
    ASSERT_EQ(items.size(), 6u);
    // "TPF0", class, name, property name, List tag: the first item's tag at 13.
    const std::size_t expected[] = {13, 16, 18, 22, 24, 329};
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].offset, expected[i]);
        // The numeric value of a ValueKind is its tag byte in the stream, so the byte at the
        // offset can be checked directly.
        EXPECT_EQ(bytes.at(items[i].offset), static_cast<std::uint8_t>(items[i].kind));
    }
    EXPECT_EQ(items[2].text, "bc");
    EXPECT_EQ(items[4].kind, ValueKind::LString);
    EXPECT_EQ(WriteFormStream(back), bytes);
}

// This holds only for fixtures that already use the tags the writer would choose. An Int32 holding
// 5, for instance, would come back as an Int8 and differ.
TEST(FormStream, WritingAParsedStreamGivesItsBytesBack)
{
    for (const char* name : {"forms/all-tags.bin", "forms/form.bin", "forms/component-tree.bin"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes = ReadTestData(name);
        EXPECT_EQ(WriteFormStream(ParseFormStream(bytes, "X")), bytes);
    }
}

// The comparison is on bytes because values would hide errors: -0 equals 0, and a NaN is not equal
// even to itself.
TEST(FormStream, ExtendedKeepsEveryBitPattern)
{
    // Low byte first: eight bytes of significand, then two of exponent with the sign in the top
    // bit. In 1.5 these are 0xC000000000000000 and 0x3FFF.
    const std::uint8_t patterns[][10] = {
        {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F},        // 1.5
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},              // -0
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},                 // smallest denormal
        {0x34, 0x12, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F},  // NaN with a payload
        {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0},              // pseudo-denormal
    };
    for (const auto& raw : patterns) {
        // The signature, class "T", an empty object name, property "E" and the Extended tag, ready
        // for the ten raw bytes.
        std::vector<std::uint8_t> stream = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'E', 5};
        stream.insert(stream.end(), raw, raw + 10);
        // One zero ends the property list and the other the child list.
        stream.insert(stream.end(), {0, 0});
        EXPECT_EQ(WriteFormStream(ParseFormStream(stream, "X")), stream);
    }
}

// ---- the writer's choices ----------------------------------------------------------------
std::vector<std::uint8_t> WrittenValue(const FormValue& value)
{
    FormObject o;
    o.className = "T";
    o.properties.push_back(FormProperty{"P", value, 0});
    // The value starts at 9: 4 signature bytes, 2 for the class, 1 for the empty name and 2 for
    // the property name. The last two bytes close the property and child lists.
    std::vector<std::uint8_t> bytes = WriteFormStream(o);
    // "TPF0" 1 'T' 0 1 'P' <value> 0 0
    return std::vector<std::uint8_t>(bytes.begin() + 9, bytes.end() - 2);
}

// For integers the value decides the tag and the given kind is ignored, whether it is too wide or
// too narrow. Strings change kind only upwards: a String over 255 bytes becomes an LString, but a
// short LString stays one.
TEST(FormStream, WriterPicksTheSmallestIntegerTagAndLongStrings)
{
    struct Case {
        const char* label;
        FormValue value;
        std::vector<std::uint8_t> expected;
    };
    // Kind and number are set independently, so a case can pair a kind with a value it could not
    // hold, such as Int8 with -129.
    auto integer = [](ValueKind kind, std::int64_t v) {
        FormValue f;
        f.kind = kind;
        f.integer = v;
        return f;
    };
    auto text = [](ValueKind kind, std::string t) {
        FormValue f;
        f.kind = kind;
        f.text = std::move(t);
        return f;
    };
    // Multi-byte numbers are written low byte first: -129 is 0xFF7F in 16 bits and so appears as
    // 0x7F, 0xFF.
    const Case cases[] = {
        {"Int64 holding 5", integer(ValueKind::Int64, 5), {2, 5}},
        {"-128 still fits Int8", integer(ValueKind::Int32, -128), {2, 0x80}},
        {"-129 needs Int16", integer(ValueKind::Int8, -129), {3, 0x7F, 0xFF}},
        {"32768 needs Int32", integer(ValueKind::Int16, 32768), {4, 0, 0x80, 0, 0}},
        {"2^31 needs Int64", integer(ValueKind::Int32, 1LL << 31), {19, 0, 0, 0, 0x80, 0, 0, 0, 0}},
        {"Currency keeps its 8 bytes", integer(ValueKind::Currency, 1), {16, 1, 0, 0, 0, 0, 0, 0, 0}},
        {"short String stays", text(ValueKind::String, "ab"), {6, 2, 'a', 'b'}},
        {"short LString stays", text(ValueKind::LString, "ab"), {12, 2, 0, 0, 0, 'a', 'b'}},
        {"UTF8String stays", text(ValueKind::UTF8String, "a"), {20, 1, 0, 0, 0, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WrittenValue(c.value), c.expected);
    }

    // 256 is the first length that no longer fits one byte. It is written as 0, 1, 0, 0 after the
    // LString tag.
    std::vector<std::uint8_t> longString = WrittenValue(text(ValueKind::String, std::string(256, 'z')));
    ASSERT_EQ(longString.size(), 1u + 4u + 256u);
    EXPECT_EQ(std::vector<std::uint8_t>(longString.begin(), longString.begin() + 5),
              (std::vector<std::uint8_t>{12, 0, 1, 0, 0}));
    EXPECT_EQ(WrittenValue(text(ValueKind::String, std::string(255, 'z')))[0], 6);

    // An identifier has only the one-byte length and no longer form to move to, so the writer
    // throws instead of cutting the name.
    EXPECT_THROW(WrittenValue(text(ValueKind::Ident, std::string(256, 'z'))), Exception);
}

// ---- the nesting limit ---------------------------------------------------------------------
TEST(FormStream, NestingLimitCountsObjectsAndLists)
{
    // kMaxFormDepth levels parse; one more is refused with the level's offset.
    auto nestedObjects = [](int levels) {
        FormObject root;
        root.className = "T";
        FormObject* at = &root;
        // Starts at 1 because the root is already the first level.
        for (int i = 1; i < levels; ++i) {
            at->children.emplace_back();
            // The pointer stays valid because each children vector gets exactly one element and is
            // not touched again once the loop has moved down.
            at = &at->children.back();
            at->className = "T";
        }
        return WriteFormStream(root);
    };
    EXPECT_NO_THROW(ParseFormStream(nestedObjects(kMaxFormDepth), "DEEP"));
    try {
        ParseFormStream(nestedObjects(kMaxFormDepth + 1), "DEEP");
        ADD_FAILURE() << "no error";
    } catch (const EFormResourceError& e) {
        // Each level is "1 'T' 0 0" before the next: 4 bytes, after "TPF0".
        EXPECT_EQ(e.Offset, 4u + 4u * kMaxFormDepth);
        EXPECT_EQ(e.Reason.str(), "nesting deeper than 64 levels");
    }

    // Builds from the inside out: value starts as one empty list and each pass wraps it in
    // another, so the result is exactly as many lists deep as asked.
    auto nestedLists = [](int lists) {
        FormObject root;
        root.className = "T";
        FormValue value;
        value.kind = ValueKind::List;
        for (int i = 1; i < lists; ++i) {
            FormValue outer;
            outer.kind = ValueKind::List;
            outer.items.push_back(std::move(value));
            value = std::move(outer);
        }
        root.properties.push_back(FormProperty{"P", std::move(value), 0});
        return WriteFormStream(root);
    };
    // The root object is one level, so kMaxFormDepth - 1 lists fit inside it.
    EXPECT_NO_THROW(ParseFormStream(nestedLists(kMaxFormDepth - 1), "DEEP"));
    // 64 lists and the root object make 65 levels, one too many.
    EXPECT_THROW(ParseFormStream(nestedLists(kMaxFormDepth), "DEEP"), EFormResourceError);
}

}  // namespace
