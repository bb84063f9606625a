// The UTF-16 decoder shared by the wide-string reader and the text form
// converter: pairs join, lone surrogates come back as themselves.
#include "core/Utf.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of UTF-16 inputs through Utf16SequenceAt, checking both the returned length and the
// code point written to its out parameter, then calls CombineSurrogates directly, where 0 means
// the two units form no pair.
TEST(Utf16Decoding, PairsJoinAndLoneSurrogatesStayAlone)
{
    struct Case {
        const char* name;
        std::u16string units;
        std::size_t at;
        // Counts code units, not characters: 2 for a joined pair, 1 for anything else.
        std::size_t length;
        char32_t codePoint;
    };
    // For 0xD83D, 0xDE00 the pair gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const Case cases[] = {
        {"plain unit", u"A", 0, 1, U'A'},
        {"last unit below the surrogates", u"\uD7FF", 0, 1, 0xD7FF},
        {"first unit above the surrogates", u"\uE000", 0, 1, 0xE000},
        {"lowest pair", {0xD800, 0xDC00}, 0, 2, 0x10000},
        {"highest pair", {0xDBFF, 0xDFFF}, 0, 2, 0x10FFFF},
        {"pair after a plain unit", {u'x', 0xD83D, 0xDE00}, 1, 2, 0x1F600},
        {"high surrogate at the end", {u'x', 0xD83D}, 1, 1, 0xD83D},
        {"high surrogate before a plain unit", {0xD83D, u'x'}, 0, 1, 0xD83D},
        {"two high surrogates", {0xD83D, 0xD83D, 0xDE00}, 0, 1, 0xD83D},
        {"low surrogate first", {0xDE00, 0xD83D}, 0, 1, 0xDE00},
    };
    for (const Case& c : cases) {
        // Reset for each case; no case expects 0, so a call that left it unwritten would fail.
        char32_t codePoint = 0;
        EXPECT_EQ(utf::Utf16SequenceAt(c.units, c.at, codePoint), c.length) << c.name;
        EXPECT_EQ(codePoint, c.codePoint) << c.name;
    }

    EXPECT_EQ(utf::CombineSurrogates(0xD83D, 0xDE00), 0x1F600u);
    EXPECT_EQ(utf::CombineSurrogates(0xDE00, 0xD83D), 0u);  // order matters
    EXPECT_EQ(utf::CombineSurrogates(0xD83D, u'x'), 0u);
    EXPECT_EQ(utf::CombineSurrogates(u'x', 0xDE00), 0u);
}

}  // namespace
