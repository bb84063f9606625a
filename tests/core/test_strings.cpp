// String lists: editing, bounds and the Text property.
#include "core/Exceptions.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

namespace {

// Edits string lists and splits text into them, comparing the items as one string with '|' between
// them. An empty list and a list holding one empty string both join to "", so the text cases check
// Count as well.
std::string Joined(const TStrings& list)
{
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += (i ? "|" : "") + list[i].str();
    return out;
}

TEST(TStringList, EditsInPlace)
{
    TStringList list{"b", "d"};
    EXPECT_EQ(list.Add("e"), 2);
    list.Insert(0, "a");
    // From a, b, d, e this gives a, b, c, d, e; Put then replaces the last item and Delete(1)
    // removes "b".
    list.Insert(2, "c");
    list.Put(4, "E");
    list.Delete(1);
    EXPECT_EQ(Joined(list), "a|c|d|E");

    list.AddStrings(list);  // adding a list to itself doubles it once
    EXPECT_EQ(Joined(list), "a|c|d|E|a|c|d|E");
    EXPECT_TRUE(list.Equals(TStringList{"a", "c", "d", "E", "a", "c", "d", "E"}));
    EXPECT_FALSE(list.Equals(TStringList{"a"}));
}

TEST(TStringList, OutOfRangeThrowsListError)
{
    // With one item, 0 is the only valid index for Get, Put and Delete, while Insert also accepts
    // 1, the count.
    TStringList list{"a"};
    EXPECT_THROW(list.Get(1), EListError);
    EXPECT_THROW(list.Get(-1), EListError);
    EXPECT_THROW(list.Put(1, "x"), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Insert(2, "x"), EListError);
    list.Insert(1, "b");  // inserting at the end is allowed
    EXPECT_EQ(Joined(list), "a|b");
}

TEST(TStringList, TextSplitsAndJoinsLines)
{
    struct Case {
        const char* text;
        const char* lines;  // joined with '|'
        int count;
        const char* textBack;
    };
    const Case cases[] = {
        {"", "", 0, ""},
        {"a", "a", 1, "a\n"},
        {"a\n", "a", 1, "a\n"},
        {"a\r\nb", "a|b", 2, "a\nb\n"},
        {"a\n\nb\n", "a||b", 3, "a\n\nb\n"},
        {"\n", "", 1, "\n"},
        {"a\rb", "a\rb", 1, "a\rb\n"},  // a lone CR is not a line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with an item so that the cases also show SetText replacing the old contents, even
        // with empty text.
        TStringList list{"old"};
        list.SetText(c.text);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(Joined(list), c.lines);
        EXPECT_EQ(list.Text().str(), c.textBack);
    }
}

}  // namespace
