// The converter's byte-run scanners against their one-byte-at-a-time
// definitions: every byte value at every place of texts from 0 to 40 bytes,
// read from the end of a buffer (so that a read past the end would show
// under the sanitizers), and from every start.
#include "../../tools/formconv/src/ByteRuns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table that drives the first test: a scanner and, beside it, its rule for a single
// byte. `run` takes the text, a start and the size, and gives back the position where the run
// ends, not its length.
struct Class {
    const char* name;
    std::function<std::size_t(const char*, std::size_t, std::size_t)> run;
    std::function<bool(unsigned char)> in;
    char filler;  // a byte in the class
};

// Gives the first position at or after `pos` whose byte breaks the rule, or `size` when none does.
// A start equal to `size` comes back as it is, without a read.
std::size_t Expected(const Class& c, const char* text, std::size_t pos, std::size_t size)
{
    while (pos < size && c.in(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

const std::vector<Class>& Classes()
{
    // Built at the first call and kept until the program ends, so the reference stays valid.
    // QuotedAscii and Printable part only at 0x7F, which the first takes and the second refuses.
    static const std::vector<Class> classes = {
        {"Spaces", byteruns::Spaces, [](unsigned char c) { return c == ' '; }, ' '},
        {"QuotedAscii", byteruns::QuotedAscii, [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '\''; },
         'x'},
        {"Printable", byteruns::Printable, [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\''; },
         'x'},
        {"Ascii", byteruns::Ascii, [](unsigned char c) { return c < 0x80; }, 'x'},
        {"IdentifierChars", byteruns::IdentifierChars,
         [](unsigned char c) {
             return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
         },
         'x'},
    };
    return classes;
}

TEST(ByteRuns, EachClassStopsAtTheFirstByteOutsideIt)
{
    for (const Class& c : Classes()) {
        for (std::size_t size = 0; size <= 40; ++size) {
            for (std::size_t at = 0; at < size; ++at) {
                // An int, because an unsigned char would wrap from 255 to 0 and the loop would not
                // end.
                for (int byte = 0; byte < 256; ++byte) {
                    // The text at the end of its own allocation.
                    std::vector<char> buffer(size, c.filler);
                    buffer[at] = static_cast<char>(byte);
                    // Short texts are entered at each position, the end included; longer ones at
                    // every seventh, so 40 bytes are entered at 0, 7, 14, 21, 28 and 35. A start
                    // past `at` leaves the odd byte behind it, and the run must then reach `size`.
                    for (std::size_t from = 0; from <= size; from += (size > 20 ? 7 : 1)) {
                        ASSERT_EQ(c.run(buffer.data(), from, size), Expected(c, buffer.data(), from, size))
                            << c.name << " size " << size << " byte " << byte << " at " << at << " from " << from;
                    }
                }
            }
            // Compared with `size` itself rather than with Expected, so a filler outside its own
            // class would fail here. For size 0, where the loop above has no place to change, this
            // is the only check.
            std::vector<char> full(size, c.filler);
            EXPECT_EQ(c.run(full.data(), 0, size), size) << c.name << " size " << size;
        }
    }
}

TEST(ByteRuns, AllPrintableIsPrintableToTheEnd)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                // 'a' is in the class, so the answer hangs on the one byte put at `at`.
                std::vector<char> text(size, 'a');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(byteruns::AllPrintable(text.data(), size),
                          byteruns::Printable(text.data(), 0, size) == size)
                    << "size " << size << " byte " << byte << " at " << at;
            }
        }
        // Two bytes outside the class, and neighbours of the class's edges.
        for (const char edge : {'\x1F', '\x20', '\x7E', '\x7F', '\x80', '\xFF', '\'', '&', '('}) {
            // The whole text is the edge byte, so many bytes may fail at once, which the loop
            // above does not try. Size 0 is checked here too: Printable stops at 0, which equals
            // the size, so an empty text must count as printable.
            std::vector<char> text(size, edge);
            ASSERT_EQ(byteruns::AllPrintable(text.data(), size), byteruns::Printable(text.data(), 0, size) == size)
                << "size " << size << " all byte " << static_cast<int>(static_cast<unsigned char>(edge));
        }
    }
}

TEST(ByteRuns, CopyCopiesExactlyItsBytes)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        std::vector<char> from(size);
        for (std::size_t i = 0; i < size; ++i)
            from[i] = static_cast<char>('A' + i);
        // One '#' on each side of the target shows a write before or after it. The source runs
        // from 'A' to at most 'h' without a repeat, so a byte lost, moved or swapped shows too.
        std::string to(size + 2, '#');
        byteruns::Copy(to.data() + 1, from.data(), size);
        EXPECT_EQ(to, "#" + std::string(from.begin(), from.end()) + "#") << "size " << size;
    }
}

TEST(ByteRuns, EqualComparesEveryByte)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        const std::string a(size, 'n');
        // The second text is a copy at another address, so comparing pointers alone would not
        // pass. The temporary lives until the end of the statement, which is long enough for the
        // call.
        EXPECT_TRUE(byteruns::Equal(a.data(), std::string(a).data(), size)) << "size " << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string b = a;
            b[at] = 'm';
            EXPECT_FALSE(byteruns::Equal(a.data(), b.data(), size)) << "size " << size << " at " << at;
        }
    }
}

// Every byte value at every place of a text of two-byte letters (Cyrillic
// П, 0xD0 0x9F), every start and every limit: the UTF-16 count and the runs
// of two-byte characters (those of the printer's letters, and all) as their
// one-byte-at-a-time rules have them.
TEST(ByteRuns, Utf16UnitsAndTwoByteRunsFollowTheirRules)
{
    // Counts each byte that is not a continuation byte (10xxxxxx), and once more from 0xF0 up,
    // where a character takes a surrogate pair: D0 9F gives 1, F0 9F 98 80 gives 2. Validity is
    // not checked, so a lone 0xFF counts 2.
    const auto units = [](const std::vector<char>& t, std::size_t from) {
        std::size_t count = 0;
        for (std::size_t i = from; i < t.size(); ++i) {
            const auto byte = static_cast<unsigned char>(t[i]);
            count += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
        }
        return count;
    };
    // Steps over whole pairs only and returns a position; `most` limits characters, not bytes. For
    // D0 9F D0 9F D0 from 0 it stops at 4, as the last lead has no partner; from 1 it stays at 1,
    // since 9F is no lead.
    const auto run = [](const std::vector<char>& t, std::size_t pos, std::size_t most, int first, int last) {
        for (std::size_t count = 0; count < most && pos + 1 < t.size(); ++count, pos += 2) {
            const auto lead = static_cast<unsigned char>(t[pos]);
            const auto next = static_cast<unsigned char>(t[pos + 1]);
            if (lead < first || lead > last || next < 0x80 || next > 0xBF)
                break;
        }
        return pos;
    };
    for (std::size_t size = 0; size <= 40; ++size) {
        // Goes up to `size` itself, where no byte is changed: that checks the plain text and gives
        // size 0 its one round.
        for (std::size_t at = 0; at <= size; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::vector<char> text(size);
                for (std::size_t i = 0; i < size; ++i)
                    text[i] = i % 2 == 0 ? '\xD0' : '\x9F';
                if (at < size)
                    text[at] = static_cast<char>(byte);
                // A step of 3 takes even and odd starts in turn, so long texts are still entered
                // both on a lead and on a continuation byte.
                for (std::size_t from = 0; from <= size; from += (size > 20 ? 3 : 1)) {
                    ASSERT_EQ(byteruns::Utf16Units(text.data(), from, size), units(text, from))
                        << "size " << size << " byte " << byte << " at " << at << " from " << from;
                    // 0 must not move at all, and 64 is more than the 20 pairs that fit in 40
                    // bytes, so there the text ends the run and not the limit.
                    for (const std::size_t most : {0, 1, 7, 8, 9, 20, 64}) {
                        // The extra parentheses keep the comma between the template arguments from
                        // splitting the macro's argument.
                        ASSERT_EQ((byteruns::TwoByteRun<0xC3, 0xD7>(text.data(), from, size, most)),
                                  run(text, from, most, 0xC3, 0xD7))
                            << "size " << size << " byte " << byte << " at " << at << " from " << from << " most "
                            << most;
                        ASSERT_EQ((byteruns::TwoByteRun<0xC2, 0xDF>(text.data(), from, size, most)),
                                  run(text, from, most, 0xC2, 0xDF))
                            << "size " << size << " byte " << byte << " at " << at << " from " << from << " most "
                            << most;
                    }
                }
            }
        }
    }
    // Long enough for the counts kept in a byte each to be added up more
    // than once: every byte value, many times over.
    std::vector<char> all(16 * 300 + 5);
    // 7 is odd, so any 256 neighbouring bytes hold each value once; the 4805 bytes go through them
    // more than 18 times.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<char>(i * 7);
    EXPECT_EQ(byteruns::Utf16Units(all.data(), 0, all.size()), units(all, 0));
    std::vector<char> pairs(2 * 1000);
    // Leads cycle through C3 to D7 and second bytes through 80 to BF, so all 1000 pairs are in
    // range and only the size or the limit can end the run.
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = i % 2 == 0 ? static_cast<char>(0xC3 + (i / 2) % 21) : static_cast<char>(0x80 + (i / 2) % 64);
    EXPECT_EQ((byteruns::TwoByteRun<0xC3, 0xD7>(pairs.data(), 0, pairs.size(), 1000)), pairs.size());
    // 333 characters of two bytes each end at 666, well before the text does.
    EXPECT_EQ((byteruns::TwoByteRun<0xC3, 0xD7>(pairs.data(), 0, pairs.size(), 333)), 666u);
}

}  // namespace
