// Names: ASCII case folding only, an order that agrees with it, and the
// identifier rules every name in a form follows.
#include "core/Names.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

TEST(Names, FoldOnlyAsciiLettersAndOrderAsTheyCompare)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Button1", "BUTTON1", true},
        {"", "", true},
        {"Memo", "Memo1", false},
        {"_x", "_X", true},
        {"[", "{", false},  // differ only in bit 0x20, but are not letters
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},  // UTF-8 capital and small e acute stay apart
        {"a", "B", false},
    };
    const names::Less less;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(names::Same(c.a, c.b), c.same);
        EXPECT_EQ(names::Same(c.b, c.a), c.same);
        EXPECT_EQ(!less(c.a, c.b) && !less(c.b, c.a), c.same);
    }

    std::map<std::string, int, names::Less> table{{"TForm1", 1}, {"tform2", 2}, {"TFORM", 3}};
    EXPECT_EQ(table.size(), 3u);
    ASSERT_NE(table.find("tFoRm1"), table.end());
    EXPECT_EQ(table.find("TFORM2")->second, 2);
    EXPECT_EQ(table.find("tform")->second, 3);
    EXPECT_EQ(table.find("TForm3"), table.end());
}

TEST(Names, Identifiers)
{
    for (const char* good : {"a", "_", "Form1", "_9", "Z_z"})
        EXPECT_TRUE(names::IsIdentifier(good)) << good;
    for (const char* bad : {"", "1a", "a-b", "a.b", "a b", "\xC3\xA9"})
        EXPECT_FALSE(names::IsIdentifier(bad)) << bad;
}

}  // namespace
