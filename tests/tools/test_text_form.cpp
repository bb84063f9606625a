// The text form reader and printer, and the formconv command.
//
// Sections: helpers, round trips, exact bytes, value meanings, reading
// errors, printing errors, the command line.
#include "formconv/TextForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// ---- helpers ------------------------------------------------------------------
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line ends as they are for byte comparisons. A missing file records a
    // failure and yields an empty string, so the test goes on.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ToBinary(std::string_view text, std::string_view name = "test.form")
{
    return WriteFormStream(ParseTextForm(text, name));
}

std::string ToText(const std::vector<std::uint8_t>& bytes)
{
    return PrintTextForm(ParseFormStream(bytes, "test.bin"));
}

// The value of property P in a one-property form.
FormValue ParseValue(const std::string& value)
{
    const FormObject root = ParseTextForm("object A: TA\n  P = " + value + "\nend\n", "value.form");
    EXPECT_EQ(root.properties.size(), 1u);
    return root.properties.at(0).value;
}

// ---- round trips ----------------------------------------------------------------
// text -> binary -> text -> binary gives the same bytes, and a form already
// in the canonical layout prints back character for character.
struct RoundTripCase {
    const char* file;
    const char* canonical;  // the file's expected printed form
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, TextBinaryTextBinaryKeepsTheBytes)
{
    const std::string text = ReadFile(GetParam().file);
    const std::vector<std::uint8_t> first = ToBinary(text, GetParam().file);
    const std::string printed = ToText(first);
    // Comparing bytes catches a value or kind lost in printing; the next check catches a change of
    // layout that leaves the bytes equal.
    EXPECT_EQ(ToBinary(printed, "printed.form"), first);
    EXPECT_EQ(printed, ReadFile(GetParam().canonical));
}

// The lambda turns a path into a test name, which gtest wants unique and made of letters and
// digits: all_kinds.form is cut from its directory, then becomes all_kinds, then allkinds. Two
// files with one base name in different directories would clash.
INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip,
                         testing::Values(RoundTripCase{APP_DIR "/Unit1.form", APP_DIR "/Unit1.form"},
                                         RoundTripCase{APP_DIR "/Unit2.form", APP_DIR "/Unit2.form"},
                                         RoundTripCase{FORMS_DIR "/all_kinds.form", FORMS_DIR "/all_kinds.form"},
                                         RoundTripCase{FORMS_DIR "/long_text.form", FORMS_DIR "/long_text.form"},
                                         RoundTripCase{FORMS_DIR "/loose.form",
                                                       FORMS_DIR "/loose.canonical.form"}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(name.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '_');
                             return name;
                         });

// ---- exact bytes ------------------------------------------------------------------
// Each integer sits just past the previous tag's range, so a writer or a
// reader that picks a larger tag than needed shows up here.
TEST(TextFormBytes, TinyFormHasTheSmallestTagsAndTheRightLayout)
{
    const char* text = "object A: TB\n"
                       "  I8 = -128\n"
                       "  I16 = 128\n"
                       "  I32 = -32769\n"
                       "  I64 = 2147483648\n"
                       "  S = 'x'\n"
                       "  U = '\xC3\xA9'\n"
                       "  W = #233w\n"
                       "  C = 1.5c\n"
                       "  L = (1)\n"
                       "  inherited C: TD [1]\n"
                       "  end\n"
                       "end\n";
    // The class name precedes the object's name, and names carry a one-byte length. Integers are
    // little-endian: -32769 is tag 4, then FF 7F FF FF. The text kinds 20 and 18 have a four-byte
    // length, which counts bytes in U (2) but 16-bit units in W (1 for the two bytes E9 00). 1.5c
    // is stored as 15000, hex 3A98, in eight bytes. F3 combines both prefix flags, and the
    // position follows as an ordinary integer, tag 2 and value 1.
    const std::vector<std::uint8_t> expected = {
        'T',  'P',  'F',  '0',  2,    'T',  'B',  1,    'A',  2,    'I',  '8',  2,    0x80, 3,    'I', '1',
        '6',  3,    0x80, 0x00, 3,    'I',  '3',  '2',  4,    0xFF, 0x7F, 0xFF, 0xFF, 3,    'I',  '6', '4',
        19,   0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 1,    'S',  6,    1,    'x',  1,    'U', 20,
        2,    0,    0,    0,    0xC3, 0xA9, 1,    'W',  18,   1,    0,    0,    0,    0xE9, 0x00, 1,   'C',
        16,   0x98, 0x3A, 0,    0,    0,    0,    0,    0,    1,    'L',  1,    2,    1,    0,
        0,                                                        // end of A's properties
        0xF3, 2,    1,    2,    'T',  'D',  1,    'C',  0,    0,  // inherited, child position 1
        0,                                                        // end of A's children
    };
    EXPECT_EQ(ToBinary(text), expected);
}

// ---- value meanings -----------------------------------------------------------------
TEST(TextFormValues, LiteralsReadAsTheDocumentedKindAndValue)
{
    struct Case {
        const char* text;
        ValueKind kind;
        std::int64_t integer;
    };
    // The kind follows from the value, not the spelling: $FFFFFFFF is 4294967295 and needs Int64,
    // while sixteen F digits fill all 64 bits, read as -1 and fit Int8. A Currency is held as an
    // integer of ten-thousandths, so 7C gives 70000 and 922337203685477.5807c is the largest
    // value.
    const Case integers[] = {
        {"127", ValueKind::Int8, 127},
        {"-129", ValueKind::Int16, -129},
        {"$7FFFFFFF", ValueKind::Int32, 0x7FFFFFFF},
        {"$FFFFFFFF", ValueKind::Int64, 0xFFFFFFFF},
        {"$FFFFFFFFFFFFFFFF", ValueKind::Int8, -1},
        {"-$80", ValueKind::Int8, -128},
        {"-9223372036854775808", ValueKind::Int64, INT64_MIN},
        {"-0.0001c", ValueKind::Currency, -1},
        {"922337203685477.5807c", ValueKind::Currency, INT64_MAX},
        {"7C", ValueKind::Currency, 70000},
    };
    for (const Case& c : integers) {
        SCOPED_TRACE(c.text);
        const FormValue v = ParseValue(c.text);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.integer, c.integer);
    }

    // Each float kind is read at its own precision (no double rounding).
    EXPECT_EQ(ParseValue("0.1").extended, 0.1L);
    EXPECT_EQ(ParseValue("2e3").extended, 2000.0L);
    // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(ParseValue("-0.0").extended));
    // The nearest Single to 0.1 differs from the nearest Double, so widening 0.1f tells whether
    // the s suffix really chose the precision.
    EXPECT_EQ(ParseValue("0.1s").real, static_cast<double>(0.1f));
    EXPECT_EQ(ParseValue("1.00000005960464477539s").real, static_cast<double>(1.00000005960464477539f));
    EXPECT_EQ(ParseValue("0.1d").kind, ValueKind::Double);
    EXPECT_EQ(ParseValue("0.1d").real, 0.1);
    EXPECT_EQ(ParseValue("45000.75T").kind, ValueKind::Date);
}

TEST(TextFormValues, TextPicksItsKindFromContentOrLetter)
{
    struct Case {
        std::string text;
        ValueKind kind;
        std::string bytes;
    };
    // Plain ASCII up to 255 bytes is String, whose length is one byte; 256 bytes need LString. A
    // non-ASCII character turns the text into UTF8String, and a final letter overrides the choice.
    // The code #233 therefore becomes the two bytes C3 A9 with u, but the single byte E9 with a.
    const Case cases[] = {
        {"'it''s'", ValueKind::String, "it's"},
        {"'a'#13#10'b'", ValueKind::String, "a\r\nb"},
        {"'a' +\n    'b' + #65", ValueKind::String, "abA"},
        {"''", ValueKind::String, ""},
        {"'" + std::string(255, 'x') + "'", ValueKind::String, std::string(255, 'x')},
        {"'" + std::string(256, 'x') + "'", ValueKind::LString, std::string(256, 'x')},
        {"'caf\xC3\xA9'", ValueKind::UTF8String, "caf\xC3\xA9"},
        {"'caf'#233u", ValueKind::UTF8String, "caf\xC3\xA9"},
        {"#128512u", ValueKind::UTF8String, "\xF0\x9F\x98\x80"},
        {"'ascii'u", ValueKind::UTF8String, "ascii"},
        {"'caf'#233a", ValueKind::String, "caf\xE9"},
        {"'x'L", ValueKind::LString, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FormValue v = ParseValue(c.text);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.text, c.bytes);
    }

    // Code points above 65535 become surrogate pairs: 66000 - 65536 = 464, hex 1D0, which gives
    // D800 and DDD0. The lone D800 from #55296 is kept as it is, since wide text stores 16-bit
    // units; that is why D800 stands twice in the result.
    const FormValue wide = ParseValue("'a\xF0\x9F\x98\x80'#55296#66000w");
    EXPECT_EQ(wide.kind, ValueKind::WString);
    EXPECT_EQ(wide.wide, (std::u16string{u'a', 0xD83D, 0xDE00, 0xD800, 0xD800, 0xDDD0}));
}

TEST(TextFormValues, ObjectHeadersSetPrefixFlags)
{
    // Keywords are read without regard to case. A single name after object is the class, and a
    // name left out before the colon leaves the object unnamed.
    const FormObject root = ParseTextForm("object TRoot\n"
                                          "  inherited A: TA\n  end\n"
                                          "  INLINE B: TB [-2]\n  end\n"
                                          "  object : TC\n  end\n"
                                          "end\n",
                                          "headers.form");
    EXPECT_TRUE(root.name.empty());
    EXPECT_EQ(root.className, "TRoot");
    EXPECT_FALSE(root.hasPrefix);
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].flags, FormObject::Inherited);
    EXPECT_EQ(root.children[1].flags, FormObject::Inline | FormObject::ChildPos);
    EXPECT_EQ(root.children[1].childPos->integer, -2);
    EXPECT_EQ(root.children[2].className, "TC");
    EXPECT_TRUE(root.children[2].name.empty());
}

// ---- reading errors ----------------------------------------------------------------
TEST(TextFormErrors, ReportFileLineColumnAndReason)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string head = "object A: TA\n";
    // Columns count from 1. In 1e2c the error is at the c, column 10, while a range error points
    // at the start of the number. A forgotten value is reported at the next word, so Left =
    // followed by end gives 3:1. 'ok' takes columns 7 to 10, #32 takes 11 to 13 and the quote 14,
    // which puts the bad byte at 15. Of 65 parentheses the 64th, at column 70, is refused: the
    // object is the first level.
    const Case cases[] = {
        {"", "bad.form:1:1: expected 'object', 'inherited' or 'inline'"},
        {"  end", "bad.form:1:3: expected 'object', 'inherited' or 'inline'"},
        {"object : 5\nend", "bad.form:1:10: expected a class name after ':'"},
        {head + "  Left 0\nend", "bad.form:2:8: expected '=' after property name"},
        {head + "  Left =\nend", "bad.form:3:1: expected a value before 'end'"},
        {head + "  Left = )\nend", "bad.form:2:10: expected a value"},
        {head + "  = 1\nend", "bad.form:2:3: expected a property name, an object or 'end'"},
        {head + "  Left = 1", "bad.form:2:11: expected 'end' to close object 'A'"},
        {head + "end\nend", "bad.form:3:1: unexpected text after the root object's 'end'"},
        {"object A: TA [x]\nend", "bad.form:1:15: expected an integer child position after '['"},
        {"object A: TA [1.5]\nend", "bad.form:1:15: expected an integer child position after '['"},
        {head + "  X = 9223372036854775808\nend", "bad.form:2:7: integer out of range"},
        {head + "  X = $10000000000000000\nend",
         "bad.form:2:7: hex integer longer than 16 digits (an Extended's bits are exactly 20)"},
        {head + "  X = 12abc\nend", "bad.form:2:9: unexpected 'a' in a number"},
        {head + "  X = 1.\nend", "bad.form:2:9: expected a digit after '.'"},
        {head + "  X = 1.5e99999\nend", "bad.form:2:7: Extended value out of range"},
        {head + "  X = 1e39s\nend", "bad.form:2:7: Single value out of range"},
        {head + "  X = 1.23456c\nend", "bad.form:2:7: a Currency value has at most 4 decimals"},
        {head + "  X = 1e2c\nend", "bad.form:2:10: a Currency value takes no exponent"},
        {head + "  X = 'abc\nend", "bad.form:2:7: unterminated text: a quote closes it on the same line"},
        {head + "  X = #\nend", "bad.form:2:8: expected a decimal character code after '#'"},
        {head + "  X = #1114112\nend", "bad.form:2:7: character code above 1114111"},
        {head + "  X = 'a'q\nend", "bad.form:2:10: unknown text kind letter; use a, l, u or w"},
        {head + "  X = 'a'w + 'b'\nend",
         "bad.form:2:10: a text kind letter must end the whole text, after its last '+' piece"},
        {head + "  X = 'a' + 1\nend", "bad.form:2:13: expected text after '+'"},
        {head + "  X = 'a'#300a\nend", "bad.form:2:10: character code above 255 in byte text (kind a or l)"},
        {head + "  X = #55296u\nend",
         "bad.form:2:7: lone surrogate code in UTF-8 text; write it in text of kind w"},
        {head + "  X = 'ok'#32'\xFF'w\nend",
         "bad.form:2:15: byte #255 in quoted text is not UTF-8; the file must be UTF-8"},
        {head + "  X = {0A1}\nend", "bad.form:2:11: odd number of hex digits in the binary value"},
        {head + "  X = {0G}\nend", "bad.form:2:9: expected a hex digit or '}' in the binary value"},
        {head + "  X = {0A", "bad.form:2:7: expected '}' to close the binary value"},
        {head + "  X = {0A\nend", "bad.form:3:2: expected a hex digit or '}' in the binary value"},
        {head + "  X = (1 2\nend", "bad.form:3:1: expected a value before 'end'"},
        {head + "  X = (1 2", "bad.form:2:11: expected ')' to close the list"},
        {head + "  X = [a b]\nend", "bad.form:2:10: expected ',' or ']' in the set"},
        {head + "  X = [a,]\nend", "bad.form:2:10: expected a set element name"},
        {head + "  X = <item Y = 1>\nend",
         "bad.form:2:18: expected a property name or 'end' in the collection item"},
        {head + "  X = <thing>\nend", "bad.form:2:8: expected 'item' or '>' in the collection"},
        {head + "  X = <[a] item end>\nend", "bad.form:2:9: expected an integer order after '['"},
        {head + "  X = @\nend", "bad.form:2:7: unexpected character '@'"},
        {head + "  X = 1\x01\nend", "bad.form:2:8: unexpected character #1"},
        {head + "  " + std::string(256, 'N') + " = 1\nend", "bad.form:2:3: name longer than 255 bytes"},
        {head + "  X = " + std::string(65, '(') + "\nend", "bad.form:2:70: nesting deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The message is checked as well as the type, so the exception is caught by hand.
        // ADD_FAILURE is reached only when parsing returns; an exception of another type leaves
        // the test and fails it.
        try {
            ParseTextForm(c.text, "bad.form");
            ADD_FAILURE() << "no error";
        } catch (const ETextFormError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TextFormErrors, ObjectNestingStopsAtTheBinaryReadersLimit)
{
    // Nests exactly kMaxFormDepth objects, all opened before the first end. This text has to
    // parse; wrapping it in one more object has to fail, which pins the limit on both sides.
    std::string deep;
    for (int i = 0; i < kMaxFormDepth; ++i)
        deep += "object A: TA\n";
    for (int i = 0; i < kMaxFormDepth; ++i)
        deep += "end\n";
    EXPECT_NO_THROW(ParseTextForm(deep, "deep.form"));
    EXPECT_THROW(ParseTextForm("object A: TA\n" + deep + "end\n", "deep.form"), ETextFormError);
}

// What printing `root` refuses it with, or "no error".
std::string PrintError(const FormObject& root)
{
    try {
        PrintTextForm(root);
    } catch (const ETextFormPrintError& e) {
        return e.what();
    }
    return "no error";
}

// ---- printing errors ---------------------------------------------------------------
// Trees a binary stream can hold but the text cannot say; printing them
// anyway would silently change the form.
TEST(TextFormPrintErrors, UnprintableTreesAreRefusedWithTheirPath)
{
    struct Case {
        const char* label;
        FormValue value;
        const char* name;
        const char* message;
    };
    FormValue nan;
    nan.kind = ValueKind::Double;
    nan.real = NAN;
    FormValue trueIdent;
    trueIdent.kind = ValueKind::Ident;
    // Printed as it is, TRUE would come back as a boolean, not as an identifier.
    trueIdent.text = "TRUE";
    FormValue spaced;
    spaced.kind = ValueKind::Set;
    // Printed as it is, [a b] could not be read back: the reader wants a comma or a closing
    // bracket after a.
    spaced.elements = {"a b"};
    FormValue one;
    one.kind = ValueKind::Int8;
    one.integer = 1;
    const Case cases[] = {
        {"NaN", nan, "X", "cannot print Form1.X: a NaN or infinite float has no text form"},
        {"ident as boolean", trueIdent, "X", "cannot print Form1.X: identifier 'TRUE' reads as True"},
        {"set element", spaced, "X", "cannot print Form1.X: set element 'a b' is not an identifier"},
        {"keyword name", one, "End", "cannot print Form1.End: property name 'End' reads as the keyword 'end'"},
        {"dotted badly", one, "Font.", "cannot print Form1.Font.: property name 'Font.' is not an identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FormObject root;
        root.className = "TForm1";
        root.name = "Form1";
        root.properties.push_back({c.name, c.value, 0});
        EXPECT_EQ(PrintError(root), c.message);
    }

    FormObject prefixWithoutFlags;
    prefixWithoutFlags.className = "TA";
    // A prefix with no flags is something the stream can hold but the text has no word for;
    // printing it as a plain object would lose it on the way back.
    prefixWithoutFlags.hasPrefix = true;
    EXPECT_THROW(PrintTextForm(prefixWithoutFlags), ETextFormPrintError);
}

// A collection item holds no children: there `object`, `inherited` and
// `inline` name properties and read back as such; `end` closes the item
// wherever it stands.
TEST(TextFormPrintErrors, ObjectKeywordsNamePropertiesInAnItem)
{
    const std::string text =
        "object F: TF\n  Params = <\n    item\n      Object = 1\n      inherited = 2\n      inline = 3\n"
        "    end>\nend\n";
    const FormObject tree = ParseTextForm(text, "x.form");
    EXPECT_EQ(PrintTextForm(tree), text);
    std::string streamed;
    // This overload starts from the stream's bytes and hands the text over in pieces. It must
    // agree with the tree printer, so both are compared with the same text.
    PrintTextForm(WriteFormStream(tree), "x.bin", [&streamed](std::string_view piece) { streamed += piece; });
    EXPECT_EQ(streamed, text);

    FormObject root;
    root.className = "TF";
    root.name = "F";
    FormValue one;
    one.kind = ValueKind::Int8;
    one.integer = 1;
    FormValue params;
    params.kind = ValueKind::Collection;
    params.collection.push_back({std::nullopt, {{"End", one, 0}}});
    root.properties.push_back({"Params", params, 0});
    EXPECT_EQ(PrintError(root), "cannot print F.Params.End: property name 'End' reads as the keyword 'end'");
    // A name printed in an item is still refused among an object's properties.
    root.properties.front().value.collection.front().properties.front().name = "Object";
    // Params is printed first, so Object has already been accepted once inside the item when the
    // same name arrives among the form's own properties. A name remembered from an item must not
    // pass there.
    root.properties.push_back({"Object", one, 0});
    EXPECT_EQ(PrintError(root), "cannot print F.Object: property name 'Object' reads as the keyword 'object'");
}

// The printer remembers property and class names it has passed; a name
// like one of them (the same length, first and last byte) is still checked.
TEST(TextFormPrintErrors, NamesLikeOnesPassedBeforeAreCheckedToo)
{
    FormValue one;
    one.kind = ValueKind::Int8;
    one.integer = 1;
    // passed is a valid name used first; refused has the same length and the same ends, such as
    // Axc and A-c. className chooses whether the pair is tried as class names of children or as
    // property names.
    struct Case {
        const char* passed;
        const char* refused;
        bool className;
        const char* message;
    };
    const Case cases[] = {
        {"Axc", "A-c", false, "cannot print Form1.A-c: property name 'A-c' is not an identifier"},
        {"Ebd", "End", false, "cannot print Form1.End: property name 'End' reads as the keyword 'end'"},
        {"TAxc", "TA-c", true, "cannot print Form1.B2: class name 'TA-c' is not an identifier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        FormObject root;
        root.className = "TForm1";
        root.name = "Form1";
        if (c.className) {
            // passed appears twice so that a repeat is met before the refused name. The children
            // get the names B0, B1 and B2 from the count before each push, which is why the
            // message points at B2.
            for (const char* cls : {c.passed, c.passed, c.refused}) {
                FormObject child;
                child.className = cls;
                child.name = "B" + std::to_string(root.children.size());
                root.children.push_back(child);
            }
        } else {
            for (const char* name : {c.passed, c.passed, c.refused})
                root.properties.push_back({name, one, 0});
        }
        EXPECT_EQ(PrintError(root), c.message);
    }
}

// ---- the command line ------------------------------------------------------------------
struct CommandResult {
    // The raw wait status from pclose, not an exit code: an exit with 1 arrives as 256 on Linux.
    // Tests therefore compare it only with 0.
    int status;
    std::string output;
};

CommandResult RunFormconv(const std::string& arguments)
{
    // Standard error joins standard output, so output holds the error line as well. The shell
    // splits the arguments, so paths in them must have no spaces.
    const std::string command = std::string(FORMCONV_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    // fgets returns at most 255 characters at a time, so a long line arrives in several pieces.
    // Reading on to the end lets the program finish writing before pclose waits for it.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {pclose(pipe), output};
}

TEST(FormconvCommand, ConvertsBothWaysAndFailsWithOneLine)
{
    // A directory of its own, removed at the end, so nothing is left behind.
    std::string pattern = testing::TempDir() + "formconv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string dir = pattern + "/";
    // A failed ASSERT returns from the test at once; the destructor still runs then and removes
    // the directory.
    struct RemoveDir {
        std::string path;
        ~RemoveDir() { std::filesystem::remove_all(path); }
    } removeDir{pattern};
    const std::string bin = dir + "formconv_unit2.bin";
    const std::string text = dir + "formconv_unit2.form";
    ASSERT_EQ(RunFormconv("to-binary " APP_DIR "/Unit2.form " + bin).status, 0);
    const std::string bytes = ReadFile(bin);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), ToBinary(ReadFile(APP_DIR "/Unit2.form")));
    ASSERT_EQ(RunFormconv("to-text " + bin + " " + text).status, 0);
    // Holds because Unit2.form is already in the printed layout, as the round-trip cases above
    // require.
    EXPECT_EQ(ReadFile(text), ReadFile(APP_DIR "/Unit2.form"));

    const std::string bad = dir + "formconv_bad.form";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command opens it.
    std::ofstream(bad) << "object A: TA\n  Left 0\nend\n";
    const CommandResult failed = RunFormconv("to-binary " + bad + " " + dir + "formconv_bad.bin");
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed.output, bad + ":2:8: expected '=' after property name\n");
    EXPECT_FALSE(std::ifstream(dir + "formconv_bad.bin"));

    // A text form given where a binary stream is expected. Counting line ends checks for a single
    // line without fixing its wording.
    const CommandResult notBinary = RunFormconv("to-text " + bad + " " + dir + "formconv_bad.out");
    EXPECT_NE(notBinary.status, 0);
    EXPECT_EQ(std::count(notBinary.output.begin(), notBinary.output.end(), '\n'), 1) << notBinary.output;

    EXPECT_NE(RunFormconv("to-binary").status, 0);
}

// A stream the text cannot say fails with one line naming the file and byte.
TEST(FormconvCommand, PrinterErrorsNameTheInputFileAndByte)
{
    const std::string dir = ::testing::TempDir();
    const std::string bin = dir + "formconv_unprintable.bin";
    {
        // An unnamed TA whose property X is a Single NaN (its tag at byte 10).
        const char bytes[] = {'T', 'P', 'F', '0', 2, 'T', 'A', 0, 1, 'X', 15, 0, 0, '\xC0', 0x7F, 0, 0};
        // sizeof gives all 17 bytes, zeros included, where a string write would stop at the first
        // zero. The four value bytes 00 00 C0 7F are 7FC00000 in little-endian order, a Single
        // NaN, and the last two zeros end the properties and the children.
        std::ofstream(bin, std::ios::binary).write(bytes, sizeof bytes);
    }
    const CommandResult result = RunFormconv("to-text " + bin + " " + dir + "formconv_unprintable.form");
    EXPECT_NE(result.status, 0);
    // The root has no name, so the path in the message is X alone. The byte given is that of the
    // value's tag: 4 signature bytes, 3 for the class, 1 for the empty name and 2 for X come
    // before it.
    EXPECT_EQ(result.output, bin + " at byte 10: cannot print X: a NaN or infinite float has no text form\n");
    EXPECT_FALSE(std::ifstream(dir + "formconv_unprintable.form"));
}

}  // namespace
