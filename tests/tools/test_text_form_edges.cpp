// The text form at its edges: extended floats that only their bits can say,
// printer errors with the stream's file and byte, and text as editors write
// it (byte-order mark, surrogate pairs, text that is not UTF-8).
#include "formconv/TextForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// "TPF0", an unnamed TA (8 bytes so far), property X (its value at byte 10)
// holding `value` (tag and payload), and the two ends.
Bytes StreamWithX(const Bytes& value)
{
    Bytes out = {'T', 'P', 'F', '0', 2, 'T', 'A', 0, 1, 'X'};
    out.insert(out.end(), value.begin(), value.end());
    out.insert(out.end(), {0, 0});
    return out;
}

std::string TextWithX(const std::string& value)
{
    return "object TA\n  X = " + value + "\nend\n";
}

// ---- extended floats --------------------------------------------------------
// Every Extended pattern prints as text that reads back to its own 10 bytes:
// canonical values in decimal, the others as their 80 bits.
TEST(TextFormEdges, ExtendedFloatsRoundTripByteForByte)
{
    struct Case {
        const char* label;
        Bytes raw;
        const char* text;
    };
    const Case cases[] = {
        {"pseudo-denormal", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x00}, "$0000C000000000000000"},
        {"unnormal", {0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0x00}, "$00014000000000000000"},
        {"quiet NaN", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}, "$7FFFC000000000000000"},
        {"signalling NaN", {1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, "$7FFF8000000000000001"},
        {"minus infinity", {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}, "$FFFF8000000000000000"},
        {"pseudo-infinity", {0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x7F}, "$7FFF0000000000000000"},
        {"1.5", {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, "1.500000000000000000"},
        {"minus zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, "-0.000000000000000000"},
        {"smallest denormal", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "4.000000000000000000E-4951"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes value = {5};
        value.insert(value.end(), c.raw.begin(), c.raw.end());
        const Bytes stream = StreamWithX(value);
        const std::string text = PrintTextForm(ParseFormStream(stream, "x.bin"));
        EXPECT_EQ(text, TextWithX(c.text));
        EXPECT_EQ(WriteFormStream(ParseTextForm(text, "x.form")), stream);
    }
}

TEST(TextFormEdges, ExtendedBitsAreExactlyTwentyDigitsWithoutSign)
{
    struct Case {
        std::string value;
        const char* message;
    };
    const Case cases[] = {
        {"-$7FFFC000000000000000", "x.form:2:7: an Extended written as its 20 hex digits takes no sign"},
        {"$7FFFC0000000000000001", "x.form:2:7: hex number longer than 20 digits"},
        {"$7FFFC00000000000000",
         "x.form:2:7: hex integer longer than 16 digits (an Extended's bits are exactly 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            ParseTextForm(TextWithX(c.value), "x.form");
            ADD_FAILURE() << "no error";
        } catch (const ETextFormError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// ---- printer errors -----------------------------------------------------------
// One line each, naming the stream's file and the byte of the name or value.
TEST(TextFormEdges, PrinterErrorsNameTheFileAndByte)
{
    struct Case {
        const char* label;
        Bytes stream;
        const char* message;
    };
    const Case cases[] = {
        {"newline in a name",
         {'T', 'P', 'F', '0', 2, 'T', 'A', 0, 3, 'A', '\n', 'B', 2, 1, 0, 0},
         "in.bin at byte 8: cannot print A#10B: property name 'A#10B' is not an identifier"},
        {"NUL in an identifier", StreamWithX({7, 3, 'a', 0, 'b'}),
         "in.bin at byte 10: cannot print X: identifier 'a#0b' is not an identifier"},
        {"UTF-8 text that is not", StreamWithX({20, 2, 0, 0, 0, 0xE9, 0x80}),
         "in.bin at byte 10: cannot print X: UTF-8 text holds byte #233, which is not UTF-8"},
        {"Single NaN", StreamWithX({15, 0, 0, 0xC0, 0x7F}),
         "in.bin at byte 10: cannot print X: a NaN or infinite float has no text form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            PrintTextForm(ParseFormStream(c.stream, "in.bin"), "in.bin");
            ADD_FAILURE() << "no error";
        } catch (const ETextFormPrintError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// ---- text as editors write it ---------------------------------------------------
TEST(TextFormEdges, ByteOrderMarkAndSurrogatePairsAreRead)
{
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(WriteFormStream(ParseTextForm(bom + TextWithX("1"), "x.form")),
              WriteFormStream(ParseTextForm(TextWithX("1"), "x.form")));

    struct Case {
        const char* value;
        std::string utf8;
    };
    const Case cases[] = {
        {"#55357#56832u", "\xF0\x9F\x98\x80"},  // U+1F600 as a UTF-16 pair
        {"'a'#55357#56832'b'u", "a\xF0\x9F\x98\x80"
                                "b"},
        {"#128512u", "\xF0\x9F\x98\x80"},          // the same character as one code
        {"#56319#57343u", "\xF4\x8F\xBF\xBF"},     // the last pair: U+10FFFF
        {"#55357 + #56832u", "\xF0\x9F\x98\x80"},  // `+` joins the pieces first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const FormValue v = ParseTextForm(TextWithX(c.value), "x.form").properties.at(0).value;
        EXPECT_EQ(v.kind, ValueKind::UTF8String);
        EXPECT_EQ(v.text, c.utf8);
    }
}

TEST(TextFormEdges, LoneSurrogatesAndTextThatIsNotUtf8AreRefused)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {TextWithX("#55357u"), "x.form:2:7: lone surrogate code in UTF-8 text; write it in text of kind w"},
        {TextWithX("#56832#55357u"), "x.form:2:7: lone surrogate code in UTF-8 text; write it in text of kind w"},
        {TextWithX("#55357'a'u"), "x.form:2:7: lone surrogate code in UTF-8 text; write it in text of kind w"},
        // Found while decoding a later `+` piece: its own line and column,
        // whichever line ends come before it.
        {TextWithX("'ab' +\n    'c'#55357u"),
         "x.form:3:8: lone surrogate code in UTF-8 text; write it in text of kind w"},
        {TextWithX("'ab' +\r\n    'c'#55357u"),
         "x.form:3:8: lone surrogate code in UTF-8 text; write it in text of kind w"},
        {TextWithX("'ab' +\r  'c''d' +\n  #300a"),
         "x.form:4:3: character code above 255 in byte text (kind a or l)"},
        {TextWithX("'caf\xE9\x80'"), "x.form:2:11: byte #233 in quoted text is not UTF-8; the file must be UTF-8"},
        {TextWithX("'ab\xC3'"), "x.form:2:10: byte #195 in quoted text is not UTF-8; the file must be UTF-8"},
        {TextWithX("'\xED\xA0\x80'"), "x.form:2:8: byte #237 in quoted text is not UTF-8; the file must be UTF-8"},
        {TextWithX("'x\xE9'a"), "x.form:2:9: byte #233 in quoted text is not UTF-8; the file must be UTF-8"},
        // Only the mark at the very start is skipped.
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + TextWithX("1"), "x.form:1:1: unexpected character #239"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseTextForm(c.text, "x.form");
            ADD_FAILURE() << "no error";
        } catch (const ETextFormError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The two Unicode kinds by how their non-ASCII characters are spelt: raw
// inside quotes is UTF8String, any `#n` code above 127 WString (UTF-16 code
// units). The printer spells each kind so, with a letter only where that
// rule would pick another kind; characters a reader cannot see or a file
// should not hold stay codes. Each text reads as its kind and value, prints
// as `printed` (from the tree and from the stream), which reads back to the
// same stream and prints the same again.
TEST(TextFormEdges, UnicodeTextKindsKeepTheirSpelling)
{
    const std::string cyrillic64 = [] {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s += "Ж";
        return s;
    }();
    struct Case {
        const char* label;
        std::string text;  // as written
        ValueKind kind;
        std::string utf8;     // the UTF8String's bytes
        std::u16string wide;  // the WString's units
        std::string printed;
    };
    using K = ValueKind;
    const Case cases[] = {
        {"raw: UTF8String",
         "'Перевод интерфейса'",
         K::UTF8String,
         "Перевод интерфейса",
         {},
         "'Перевод интерфейса'"},
        {"raw beside ASCII codes", "'Пр'#13#10'и'", K::UTF8String, "Пр\r\nи", {}, "'Пр'#13#10'и'"},
        {"raw with a doubled quote", "'l''été'", K::UTF8String, "l'été", {}, "'l'#39'été'"},
        {"coded: WString", "#1055#1088", K::WString, {}, u"Пр", "#1055#1088"},
        {"a code from 128 to 255 is WString too", "'caf'#233", K::WString, {}, u"café", "'caf'#233"},
        {"mixed raw and coded: WString", "'Пр'#1080 + 'в'", K::WString, {}, u"Прив", "#1055#1088#1080#1074"},
        {"beyond U+FFFF raw", "'a😀'", K::UTF8String, "a😀", {}, "'a😀'"},
        {"beyond U+FFFF as a pair of codes", "'a'#55357#56832", K::WString, {}, u"a😀", "'a'#55357#56832"},
        {"beyond U+FFFF as one code", "#128512", K::WString, {}, u"😀", "#55357#56832"},
        {"a lone surrogate code", "#55296", K::WString, {}, std::u16string(1, char16_t(0xD800)), "#55296"},
        {"a raw C1 control: a code and u", "'a\xC2\x85'", K::UTF8String, "a\xC2\x85", {}, "'a'#133u"},
        {"invisible characters: codes and u",
         "'\xEF\xBB\xBFx\xE2\x80\xA8y\xE2\x80\xAEz\xC2\xAD'",
         K::UTF8String,
         "\xEF\xBB\xBFx\xE2\x80\xA8y\xE2\x80\xAEz\xC2\xAD",
         {},
         "#65279'x'#8232'y'#8238'z'#173u"},
        {"a coded tag character beyond U+FFFF: its pair and u",
         "'🏴\xF3\xA0\x81\xA7'",
         K::UTF8String,
         "🏴\xF3\xA0\x81\xA7",
         {},
         "'🏴'#56128#56423u"},
        {"the joiners stay raw",
         "'👩\xE2\x80\x8D💻 \xD9\x85\xE2\x80\x8C\xD9\x8A'",
         K::UTF8String,
         "👩\xE2\x80\x8D💻 \xD9\x85\xE2\x80\x8C\xD9\x8A",
         {},
         "'👩\xE2\x80\x8D💻 \xD9\x85\xE2\x80\x8C\xD9\x8A'"},
        {"an all-ASCII WString keeps w", "'abc'w", K::WString, {}, u"abc", "'abc'w"},
        {"an empty WString keeps w", "''w", K::WString, {}, u"", "''w"},
        {"an all-ASCII UTF8String keeps u", "'abc'#9u", K::UTF8String, "abc\t", {}, "'abc'#9u"},
        {"old w: raw and coded, the letter goes", "'Пр'#233w", K::WString, {}, u"Прé", "#1055#1088#233"},
        {"old u: codes, printed raw", "#1055#1088u", K::UTF8String, "Пр", {}, "'Пр'"},
        {"old a: byte codes keep a", "'caf'#233a", K::String, "caf\xE9", {}, "'caf'#233a"},
        {"old l", "'x'#255l", K::LString, "x\xFF", {}, "'x'#255l"},
        {"a long raw text in pieces of 64 characters",
         "'" + cyrillic64 + "Ы'",
         K::UTF8String,
         cyrillic64 + "Ы",
         {},
         "\n    '" + cyrillic64 + "' +\n    'Ы'"},
        {"a raw character beyond U+FFFF does not straddle a break",
         "'" + std::string(63, 'x') + "😀y'",
         K::UTF8String,
         std::string(63, 'x') + "😀y",
         {},
         "\n    '" + std::string(63, 'x') + "' +\n    '😀y'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string text = "object F: TF\n  Caption = " + c.text + "\nend\n";
        const std::string printed = "object F: TF\n  Caption = " + c.printed + "\nend\n";
        const FormObject tree = ParseTextForm(text, "x.form");
        const FormValue& v = tree.properties.at(0).value;
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == K::WString)
            EXPECT_EQ(v.wide, c.wide);
        else
            EXPECT_EQ(v.text, c.utf8);
        EXPECT_EQ(PrintTextForm(tree), printed);
        const std::vector<std::uint8_t> stream = WriteFormStream(tree);
        std::string streamed;
        PrintTextForm(stream, "x.bin", [&streamed](std::string_view piece) { streamed += piece; });
        EXPECT_EQ(streamed, printed);
        const FormObject again = ParseTextForm(printed, "printed.form");
        EXPECT_EQ(WriteFormStream(again), stream);
        EXPECT_EQ(PrintTextForm(again), printed);
    }

    // List items after the first are read through the tokens the parser
    // looks ahead with, not while they are lexed: the same rule.
    const FormValue list =
        ParseTextForm("object F: TF\n  Items = (\n    'a'#1055\n    #1088'b'\n    'Пр'\n    'x'#9'Пр')\nend\n",
                      "x.form")
            .properties.at(0)
            .value;
    ASSERT_EQ(list.items.size(), 4u);
    EXPECT_EQ(list.items[0].wide, u"aП");
    EXPECT_EQ(list.items[1].kind, ValueKind::WString);
    EXPECT_EQ(list.items[1].wide, u"рb");
    EXPECT_EQ(list.items[2].kind, ValueKind::UTF8String);
    EXPECT_EQ(list.items[3].kind, ValueKind::UTF8String);
    EXPECT_EQ(list.items[3].text, "x\tПр");
}

// A WString too long for the reader to keep its UTF-8 copy, with and
// without its letter, and the texts after it: each its own value.
TEST(TextFormEdges, LongWideTextsAndTheTextsAfterThem)
{
    std::string codes;
    for (int i = 0; i < 600000; ++i)
        codes += "#1055";
    const std::u16string wide(600000, u'П');
    for (const char* letter : {"", "w"}) {
        SCOPED_TRACE(letter);
        const FormObject tree = ParseTextForm("object F: TF\n  A = " + codes + letter +
                                                  "\n  B = 'ab' + 'cd'\n  C = 'x'#1055\n  D = 'Пр' + 'и'\n"
                                                  "  E = " +
                                                  codes + " + 'z'\nend\n",
                                              "x.form");
        ASSERT_EQ(tree.properties.size(), 5u);
        EXPECT_EQ(tree.properties[0].value.kind, ValueKind::WString);
        EXPECT_EQ(tree.properties[0].value.wide, wide);
        EXPECT_EQ(tree.properties[1].value.text, "abcd");
        EXPECT_EQ(tree.properties[2].value.wide, u"xП");
        EXPECT_EQ(tree.properties[3].value.kind, ValueKind::UTF8String);
        EXPECT_EQ(tree.properties[3].value.text, "При");
        EXPECT_EQ(tree.properties[4].value.wide, wide + u"z");
    }

    // A long text before its first code above 127 (decoded once more when
    // its kind is known), code units past the reader's blocks of them
    // (pairs across a block's end), and each letter after a code above 127.
    const std::string ascii(1200000, 'a');
    std::string pairs;
    std::u16string pairUnits;
    for (int i = 0; i < 1001; ++i) {
        pairs += "#128512";
        pairUnits += u"😀";
    }
    const FormObject tree = ParseTextForm("object F: TF\n  A = '" + ascii + "'#1055 + 'b'\n  B = '" + ascii +
                                              "'#1055u\n  C = #1055'" + ascii + "'w\n  D = " + pairs +
                                              "'x'#1055\n  E = 'x'#200'y'#233a\n  F = #233'z'#200l\nend\n",
                                          "x.form");
    ASSERT_EQ(tree.properties.size(), 6u);
    const std::u16string asciiUnits(ascii.begin(), ascii.end());
    EXPECT_EQ(tree.properties[0].value.wide, asciiUnits + u"Пb");
    EXPECT_EQ(tree.properties[1].value.kind, ValueKind::UTF8String);
    EXPECT_EQ(tree.properties[1].value.text, ascii + "П");
    EXPECT_EQ(tree.properties[2].value.wide, u"П" + asciiUnits);
    EXPECT_EQ(tree.properties[3].value.wide, pairUnits + u"xП");
    EXPECT_EQ(tree.properties[4].value.kind, ValueKind::String);
    EXPECT_EQ(tree.properties[4].value.text, "x\xC8y\xE9");
    EXPECT_EQ(tree.properties[5].value.kind, ValueKind::LString);
    EXPECT_EQ(tree.properties[5].value.text, "\xE9z\xC8");
    EXPECT_THROW(ParseTextForm("object F: TF\n  E = 'x'#1055'y'#233a\nend\n", "x.form"), ETextFormError);
}

// Each rule of the layout the design tools write, on a small form of its
// own: the text as such a tool writes it prints back unchanged, and reads
// back to the same stream.
TEST(TextFormEdges, PrintsTheLayoutTheDesignToolsWrite)
{
    const std::string x64(64, 'x');
    struct Case {
        const char* label;
        std::string text;  // as a design tool writes it
    };
    const Case cases[] = {
        {"a quote as #39", "object F: TF\n  Caption = 'it'#39's'\nend\n"},
        {"64 characters stay on one line", "object F: TF\n  Caption = '" + x64 + "'\nend\n"},
        {"a long text in pieces of 64",
         "object F: TF\n  Caption = \n    '" + x64 + "' +\n    '" + x64 + "' +\n    'end'\nend\n"},
        {"codes counted as characters, a piece ending in a code",
         "object F: TF\n  Hint = \n    '" + std::string(62, 'a') + "'#13#10 +\n    'b'#39\nend\n"},
        {"a long list item after a line of its own",
         "object F: TF\n  Lines.Strings = (\n    'short'\n    \n      '" + x64 + "' +\n      'more')\nend\n"},
        {"non-ASCII as UTF-16 code units",
         "object F: TF\n  Caption = #1042#1099#1093#1086#1076' '#55357#56832\nend\n"},
        {"a character beyond U+FFFF counts two code units towards the pieces",
         "object F: TF\n  Caption = \n    '" + std::string(63, 'x') + "'#55357 +\n    #56832\nend\n"},
        {"64 code units with a pair stay on one line",
         "object F: TF\n  Caption = '" + std::string(62, 'x') + "'#55357#56832\nend\n"},
        {"floats with 18 decimals",
         "object F: TF\n  Increment = 1.000000000000000000\n  MaxValue = 40273.000000000000000000\n"
         "  Ratio = 0.100000000000000000\n  Huge = 1.000000000000000000E300\n  Values = (\n"
         "    100.000000000000000000\n    -2970.500000000000000000)\nend\n"},
        {"computed floats: 16 significant digits, padded to 18 decimals",
         "object F: TF\n  Size.Values = (\n    105.833333333333300000\n    1957.916666666667000000\n"
         "    44.979166666666670000\n    0.000000000000000000)\nend\n"},
        {"a child position after a space", "inherited F: TF\n  object Label1: TLabel [0]\n  end\nend\n"},
        {"lists and collections close after their last item",
         "object F: TF\n  SQL.Strings = (\n    'SELECT *'\n    'FROM t')\n  Empty = ()\n  Params = <\n"
         "    item\n      Name = 'a'\n    end\n    item\n    end>\n  None = <>\nend\n"},
        {"a collection in an item, its items one level deeper than the item's properties",
         "object F: TF\n  Columns = <\n    item\n      Footers = <\n        item\n          Value = \n"
         "            '" +
             x64 + "' +\n            'end'\n        end>\n      Width = 3\n    end>\nend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FormObject tree = ParseTextForm(c.text, "x.form");
        EXPECT_EQ(PrintTextForm(tree), c.text);
        const std::vector<std::uint8_t> stream = WriteFormStream(tree);
        std::string streamed;
        PrintTextForm(stream, "x.bin", [&streamed](std::string_view piece) { streamed += piece; });
        EXPECT_EQ(streamed, c.text);
    }
}

}  // namespace
