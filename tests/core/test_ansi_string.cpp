// AnsiString: hexadecimal conversion and appended formatting.
#include "core/AnsiString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Pins down two ways of producing text. Conversions sit in a table whose results are computed
// while it is built, then compared in one loop; appends are checked on separate strings, each
// starting with text that must survive.
struct HexCase {
    const char* label;
    AnsiString actual;
    const char* expected;
};

TEST(AnsiString, IntToHex)
{
    // The argument's type sets the digits of a negative number: -1 gives four as short, eight as
    // int. Width is only a minimum, so 0x12345 at width 2 stays 12345.
    const HexCase cases[] = {
        {"zero with no width still shows a digit", IntToHex(0, 0), "0"},
        {"zero padded", IntToHex(0, 4), "0000"},
        {"upper case", IntToHex(0xabc, 0), "ABC"},
        {"padded to width", IntToHex(0x1F, 4), "001F"},
        {"wider value written in full", IntToHex(0x12345, 2), "12345"},
        {"negative width counts as none", IntToHex(0x7, -3), "7"},
        {"int -1 is 32 bits", IntToHex(-1, 2), "FFFFFFFF"},
        {"int64 -1 is 64 bits", IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF"},
        {"short -1 is 16 bits", IntToHex(short{-1}, 0), "FFFF"},
        {"int minimum", IntToHex(INT_MIN, 0), "80000000"},
        {"largest 64-bit value", IntToHexUnsigned(UINT64_MAX, 20), "0000FFFFFFFFFFFFFFFF"},
        {"top bit only", IntToHexUnsigned(std::uint64_t{1} << 63, 0), "8000000000000000"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.actual.str(), c.expected);
    }
}

TEST(AnsiString, CatSprintfAppendsMeasuredText)
{
    AnsiString s("x=");
    s.cat_sprintf("%d", 42);
    EXPECT_EQ(s.str(), "x=42");

    // Longer than any small fixed buffer a careless version might use.
    std::string big(5000, 'a');
    AnsiString t("<");
    t.cat_sprintf("%s>%c", big.c_str(), '!');
    EXPECT_EQ(t.str(), "<" + big + ">!");
    // One for "<", 5000 for the letters, two for ">!".
    EXPECT_EQ(t.Length(), 5003);

    AnsiString u("same");
    u.cat_sprintf("%s", "");
    EXPECT_EQ(u.str(), "same");

    // The appended text may contain what the string already holds.
    AnsiString v("ab");
    // Both arguments point into v's own text, so it must be read before the append changes or
    // frees that buffer.
    v.cat_sprintf("%s%s", v.c_str(), v.c_str());
    EXPECT_EQ(v.str(), "ababab");
}

}  // namespace
