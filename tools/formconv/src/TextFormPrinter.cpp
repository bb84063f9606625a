// Printing a form as text in the canonical layout (TextForm.h), from a tree
// or straight from a binary stream: the printer is a FormVisitor that keeps
// only the open levels and hands its text on in pieces.
//
// Sections: names, numbers, text, values, objects, entry points.
#include "formconv/TextForm.h"

#include "ByteRuns.h"
#include "core/Names.h"
#include "core/Utf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace {

// The text on its way to the sink: appended through a pointer, grown only
// when it must be (it is handed on at some kilobytes).
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for `count` more characters, written by the caller.
    char* Room(std::size_t count)
    {
        if (count > capacity_ - size_) [[unlikely]]
            Grow(count);
        char* p = data_.get() + size_;
        size_ += count;
        return p;
    }
    // Gives back the part of the last Room() that was not written.
    void Unwrite(std::size_t count) { size_ -= count; }

    void append(const char* text, std::size_t count)
    {
        if (count != 0)
            std::memcpy(Room(count), text, count);
    }
    void append(std::size_t count, char c)
    {
        if (count != 0)
            std::memset(Room(count), c, count);
    }
    TextBuffer& operator+=(char c)
    {
        *Room(1) = c;
        return *this;
    }
    TextBuffer& operator+=(std::string_view text)
    {
        append(text.data(), text.size());
        return *this;
    }
    // An integer in decimal at `p`, which has room for kIntegerRoom
    // characters: how many it took.
    static constexpr std::size_t kIntegerRoom = 20;
    static std::size_t WriteInteger(char* p, std::int64_t value)
    {
        if (static_cast<std::uint64_t>(value) < 10) {
            *p = static_cast<char>('0' + value);
            return 1;
        }
        return static_cast<std::size_t>(std::to_chars(p, p + kIntegerRoom, value).ptr - p);
    }
    void AppendInteger(std::int64_t value)
    {
        char* p = Room(kIntegerRoom);
        Unwrite(kIntegerRoom - WriteInteger(p, value));
    }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Shortens to `count` characters (or pads with NULs, as std::string does).
    void resize(std::size_t count)
    {
        if (count <= size_)
            size_ = count;
        else
            append(count - size_, '\0');
    }
    operator std::string_view() const { return {data_.get(), size_}; }

private:
    void Grow(std::size_t count)
    {
        const std::size_t capacity = std::max({std::size_t{4096}, 2 * capacity_, size_ + count});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_ != 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A line break and the indentation of the deepest level in one piece.
constexpr std::size_t kBreakAndSpaces = 1 + 2 * (kMaxFormDepth + 2);
constexpr auto kBreakAndSpacesText = [] {
    std::array<char, kBreakAndSpaces> text{};
    text.fill(' ');
    text[0] = '\n';
    return text;
}();

class Printer : public FormVisitor {
public:
    Printer(std::string_view fileName, const TextSink& sink) : file_(fileName), sink_(sink) {}

    // Hands the rest of the text to the sink.
    void Flush()
    {
        if (!out_.empty())
            sink_(out_);
        out_.clear();
    }

private:
    // Names in the tree come from a stream as they stand, so the message is
    // escaped to stay one line; with a file it names the byte, as the
    // stream reader's messages do.
    [[noreturn, gnu::noinline, gnu::cold]] void Fail(const std::string& reason) const
    {
        std::string message =
            "cannot print " +
            (path_.empty() ? std::string("the root object") : std::string(std::string_view(path_))) + ": " +
            reason;
        if (!file_.empty())
            message = std::string(file_) + " at byte " + std::to_string(offset_) + ": " + message;
        throw ETextFormPrintError(AnsiString(utf::EscapeForMessage(message)));
    }

    void Indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }
    // A line break and the indentation in one append.
    void NewLine(int level)
    {
        const auto count = static_cast<std::size_t>(level) * 2;
        if (count < kBreakAndSpaces) {
            out_.append(kBreakAndSpacesText.data(), count + 1);
        } else {
            out_ += '\n';
            Indent(level);
        }
    }

    // ---- names: only what the reader reads back as the same name, identifiers
    // joined by dots
    // What a character is in a name: 1 a letter or '_', 2 a digit, 3 a dot,
    // 0 anything else.
    static constexpr auto kNameChar = [] {
        std::array<std::uint8_t, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ? 1
                                                 : c >= '0' && c <= '9'                                       ? 2
                                                 : c == '.'                                                   ? 3
                                                                                                              : 0;
        return table;
    }();

    static bool IsName(std::string_view s)
    {
        const auto kind = [](char c) { return kNameChar[static_cast<unsigned char>(c)]; };
        // The common name, one identifier: a letter, then letters and digits.
        std::size_t i = 0;
        if (!s.empty() && kind(s[0]) == 1) {
            i = 1;
            while (i < s.size() && kind(s[i]) - 1u < 2u)
                ++i;
            if (i == s.size())
                return true;
        }
        bool atStart = true;  // of an identifier
        for (const char c : s) {
            const std::uint8_t k = kind(c);
            if (k == 1) {
                atStart = false;
            } else if (k == 2) {
                if (atStart)
                    return false;
            } else if (k == 3) {
                if (atStart)
                    return false;
                atStart = true;
            } else {
                return false;
            }
        }
        return !atStart;
    }

    // Names already found to read back as themselves: a form uses a few
    // property and class names over and over (object names and set
    // elements vary more, and are checked every time). Direct-mapped by length and first and last
    // byte, for names of up to 31 bytes; what a name passes depends on its
    // bytes only.
    class NameCache {
    public:
        bool Has(std::string_view s) const
        {
            if (s.empty() || s.size() > kLongest)
                return false;
            const Entry& e = entries_[Slot(s)];
            return e.size == s.size() && byteruns::Equal(e.bytes, s.data(), s.size());
        }
        void Add(std::string_view s)
        {
            if (s.empty() || s.size() > kLongest)
                return;
            Entry& e = entries_[Slot(s)];
            e.size = static_cast<std::uint8_t>(s.size());
            std::memcpy(e.bytes, s.data(), s.size());
        }

    private:
        static constexpr std::size_t kLongest = 31;
        struct Entry {
            std::uint8_t size = 0;  // 0: none (no name is empty)
            char bytes[kLongest] = {};
        };
        static std::size_t Slot(std::string_view s)
        {
            return (s.size() * 5 + static_cast<unsigned char>(s[0]) * 3 + static_cast<unsigned char>(s.back())) &
                   63;
        }
        std::array<Entry, 64> entries_{};
    };

    void CheckName(std::string_view name, const char* what)
    {
        if (!IsName(name)) [[unlikely]]
            FailNotName(name, what);
    }

    void CheckClassName(std::string_view name)
    {
        if (classNames_.Has(name))
            return;
        CheckName(name, "class name");
        classNames_.Add(name);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void FailNotName(std::string_view name, const char* what) const
    {
        Fail(std::string(what) + " '" + std::string(name) + "' is not an identifier");
    }

    // In an object's properties the words that open a child or close the
    // object read as those; in a collection item, where no child can
    // follow, only `end` does.
    void CheckPropertyName(std::string_view name, bool ofObject)
    {
        if (propertyNames_.Has(name))
            return;
        CheckName(name, "property name");
        static constexpr std::string_view kKeywords[] = {"end", "object", "inherited", "inline"};
        for (const std::string_view keyword : std::span(kKeywords).first(ofObject ? std::size(kKeywords) : 1))
            if (names::Same(name, keyword))
                Fail("property name '" + std::string(name) + "' reads as the keyword '" + std::string(keyword) +
                     "'");
        // Only what passed the stricter rule of an object's properties
        // passes everywhere.
        if (ofObject)
            propertyNames_.Add(name);
    }

    // ---- numbers
    // The design tools write a float with 18 decimals (`1.000000000000000000`,
    // `40273.000000000000000000`). That text is used when it reads back to
    // the same bits (the shortest text that does, padded with zeros), else
    // the shortest text, always with a '.' so that it reads as a float and
    // never as an integer.
    static constexpr std::size_t kDecimals = 18;

    template <typename Float>
    void PrintFloat(Float value, const char* kindLetter)
    {
        if (!std::isfinite(value))
            Fail("a NaN or infinite float has no text form");
        char buffer[128];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string text(buffer, result.ptr);
        std::size_t dot = text.find('.');
        const std::size_t decimals = dot == std::string::npos ? 0 : text.size() - dot - 1;
        const std::size_t digits = (dot == std::string::npos ? text.size() : dot) - (value < 0 ? 1 : 0);
        if (decimals <= kDecimals && digits <= kDecimals) {
            if (dot == std::string::npos) {
                text += '.';
                dot = text.size() - 1;
            }
            text.append(kDecimals - (text.size() - dot - 1), '0');
        } else {
            // Very large or very small: `1.000000000000000000E300`.
            result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
            const std::string shortest(buffer, result.ptr);
            const std::size_t e = shortest.find('e');
            std::string mantissa = shortest.substr(0, e);
            const int exponent = std::stoi(shortest.substr(e + 1));
            if (mantissa.find('.') == std::string::npos)
                mantissa += '.';
            const std::size_t have = mantissa.size() - mantissa.find('.') - 1;
            if (have < kDecimals)
                mantissa.append(kDecimals - have, '0');
            text = mantissa + 'E' + std::to_string(exponent);
        }
        out_ += text;
        out_ += kindLetter;
    }

    // An Extended in the decimal form when its bytes are the ones reading
    // that decimal makes; any other pattern (NaN, infinity, the non-canonical
    // encodings with the integer bit at odds with the exponent) as its 80
    // bits, sign and exponent first, which reads back to the same bytes.
    void PrintExtended(long double value)
    {
        std::uint8_t raw[10];
        ExtendedToBytes(value, raw);
        const int exponent = (raw[8] | (raw[9] << 8)) & 0x7FFF;
        const bool integerBit = raw[7] & 0x80;
        const bool canonical = exponent == 0 ? !integerBit : exponent != 0x7FFF && integerBit;
        if (canonical) {
            PrintFloat(value, "");
            return;
        }
        static const char digits[] = "0123456789ABCDEF";
        out_ += '$';
        for (int i = 9; i >= 0; --i) {
            out_ += digits[raw[i] >> 4];
            out_ += digits[raw[i] & 15];
        }
    }

    // Currency holds value x 10,000: print the four decimals exactly.
    void PrintCurrency(std::int64_t value)
    {
        const std::uint64_t magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        if (value < 0)
            out_ += '-';
        out_ += std::to_string(magnitude / 10000);
        std::string fraction = std::to_string(magnitude % 10000);
        fraction.insert(0, 4 - fraction.size(), '0');
        while (fraction.size() > 1 && fraction.back() == '0')
            fraction.pop_back();
        out_ += '.';
        out_ += fraction;
        out_ += 'c';
    }

    // ---- text, as the design tools write it: printable ASCII inside
    // quotes, a quote and control characters as `#n` codes; the non-ASCII
    // characters of UTF-8 text inside quotes as they stand (but those that
    // RawSafe keeps out), of WString as `#n` codes (UTF-16 code units), which
    // is how the reading rule tells the two apart. A text longer than
    // kPieceLength characters starts on a line of its own, one level deeper
    // than its value, and goes on in pieces of kPieceLength characters, each
    // line but the last ending with " +". Characters are counted as UTF-16
    // code units, so a character beyond U+FFFF counts two, and as codes its
    // pair may straddle a break.
    static constexpr std::size_t kPieceLength = 64;

    class TextWriter {
    public:
        TextWriter(Printer& printer, std::size_t length)
            : p_(printer), split_(length > kPieceLength), level_(printer.CurrentValueLevel() + 1)
        {
        }
        void Quoted(std::string_view character)
        {
            Next();
            if (!inQuotes_) {
                p_.out_ += '\'';
                inQuotes_ = true;
            }
            p_.out_ += character;
        }
        // Printable characters but the quote, in quotes: in one piece
        // up to the end of each line's share.
        void QuotedRun(std::string_view run)
        {
            while (!run.empty()) {
                std::size_t take = run.size();
                if (split_) {
                    Boundary();
                    take = std::min(take, kPieceLength - count_ % kPieceLength);
                }
                if (!inQuotes_) {
                    p_.out_ += '\'';
                    inQuotes_ = true;
                }
                p_.out_.append(run.data(), take);
                count_ += take;
                run.remove_prefix(take);
            }
        }
        // A non-ASCII character as it stands, in quotes: `units` UTF-16
        // code units. One beyond U+FFFF that would straddle a break starts
        // the next line instead.
        void Raw(std::string_view character, std::size_t units)
        {
            if (split_ && units == 2 && count_ % kPieceLength == kPieceLength - 1)
                ++count_;
            Next();
            count_ += units - 1;
            if (!inQuotes_) {
                p_.out_ += '\'';
                inQuotes_ = true;
            }
            p_.out_ += character;
        }
        // How many characters of one code unit the current line's share
        // still takes (a new share when the last is full); all of them in
        // a text that is not split.
        std::size_t ShareLeft() const
        {
            return split_ ? kPieceLength - count_ % kPieceLength : static_cast<std::size_t>(-1);
        }
        // Non-ASCII characters of one code unit each, `characters` of
        // them in `run`, as they stand, in quotes; no more than ShareLeft().
        void RawRun(std::string_view run, std::size_t characters)
        {
            if (split_)
                Boundary();
            if (!inQuotes_) {
                p_.out_ += '\'';
                inQuotes_ = true;
            }
            p_.out_.append(run.data(), run.size());
            count_ += characters;
        }
        void Code(std::uint32_t code)
        {
            Next();
            Close();
            if (code < 100000) {
                char* const p = p_.out_.Room(6);
                p_.out_.Unwrite(6 - static_cast<std::size_t>(PutCode(p, code) - p));
                return;
            }
            p_.out_ += '#';
            p_.out_.AppendInteger(code);
        }
        // Code(unit) for each of `count` code units, a line's share at a
        // time: the room for a share's codes taken once, each code's digits
        // written without a call.
        void Codes(const char16_t* units, std::size_t count)
        {
            while (count != 0) {
                std::size_t take = count;
                if (split_) {
                    Boundary();
                    take = std::min(take, kPieceLength - count_ % kPieceLength);
                }
                Close();
                constexpr std::size_t kCodeRoom = 6;  // `#65535`
                char* const start = p_.out_.Room(kCodeRoom * take);
                char* p = start;
                for (std::size_t i = 0; i < take; ++i)
                    p = PutCode(p, units[i]);
                p_.out_.Unwrite(kCodeRoom * take - static_cast<std::size_t>(p - start));
                count_ += take;
                units += take;
                count -= take;
            }
        }
        // `#` and the unit in decimal at p, which has room for six
        // characters: the place after them. Two digits at a time from a
        // table.
        static char* PutCode(char* p, std::uint32_t unit)
        {
            static constexpr auto kPairs = [] {
                std::array<char, 200> pairs{};
                for (int i = 0; i < 100; ++i) {
                    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
                    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
                }
                return pairs;
            }();
            const auto pair = [](char* at, std::uint32_t twoDigits) {
                std::memcpy(at, kPairs.data() + 2 * twoDigits, 2);
            };
            *p++ = '#';
            if (unit < 100) {
                if (unit < 10) {
                    *p = static_cast<char>('0' + unit);
                    return p + 1;
                }
                pair(p, unit);
                return p + 2;
            }
            if (unit >= 10000) {
                *p++ = static_cast<char>('0' + unit / 10000);
                unit %= 10000;
                pair(p, unit / 100);
                pair(p + 2, unit % 100);
                return p + 4;
            }
            if (unit >= 1000) {
                pair(p, unit / 100);
                pair(p + 2, unit % 100);
                return p + 4;
            }
            *p = static_cast<char>('0' + unit / 100);
            pair(p + 1, unit % 100);
            return p + 3;
        }
        void Finish()
        {
            if (count_ == 0)
                p_.out_ += "''";
            Close();
        }

    private:
        void Next()
        {
            if (split_)
                Boundary();
            ++count_;
        }
        // A new line where a line's share of characters begins.
        void Boundary()
        {
            if (count_ % kPieceLength == 0) {
                if (count_ != 0) {
                    Close();
                    p_.out_ += " +";
                    p_.FlushIfLarge();
                }
                p_.NewLine(level_);
            }
        }
        void Close()
        {
            if (inQuotes_) {
                p_.out_ += '\'';
                inQuotes_ = false;
            }
        }
        Printer& p_;
        bool split_;
        int level_;
        std::size_t count_ = 0;
        bool inQuotes_ = false;
    };

    static bool IsPrintableAscii(std::uint32_t c) { return c >= 0x20 && c < 0x7F && c != '\''; }

    // A non-ASCII character that may stand as it is inside quotes: not a
    // C1 control, not a line or paragraph separator, not a noncharacter,
    // not an invisible format character (byte-order mark, soft hyphen,
    // direction controls, zero-width space, word joiner, tags), whose place
    // a reader cannot see. The zero-width (non-)joiners stay: scripts and
    // emoji are written with them.
    static bool RawSafe(char32_t c)
    {
        if (c < 0xA0 || c == 0xAD || c == 0x061C || c == 0x180E)
            return false;
        if ((c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x08E2)
            return false;
        if (c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
            (c >= 0x2060 && c <= 0x206F))
            return false;
        if (c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
            return false;
        if (c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
            (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE007F))
            return false;
        return true;
    }

    void PrintByteText(ValueKind kind, std::string_view text)
    {
        // The common short text: printable ASCII on one line, in quotes.
        if (text.size() <= kPieceLength) {
            if (byteruns::AllPrintable(text.data(), text.size())) {
                char* p = out_.Room(text.size() + 3);
                p[0] = '\'';
                byteruns::Copy(p + 1, text.data(), text.size());
                p[text.size() + 1] = '\'';
                // As below: String is what the reading rule picks.
                if (kind == ValueKind::String)
                    out_.Unwrite(1);
                else
                    p[text.size() + 2] = kind == ValueKind::UTF8String ? 'u' : 'l';
                return;
            }
        }
        PrintOtherByteText(kind, text);
    }

    // Any other byte text, out of line: the short one's path saves no
    // registers for this one's loops.
    [[gnu::noinline]] void PrintOtherByteText(ValueKind kind, std::string_view text)
    {
        if (kind == ValueKind::String && text.size() > 255)
            kind = ValueKind::LString;  // as the writer will store it
        const bool utf8 = kind == ValueKind::UTF8String;
        // Characters as the pieces count them: in UTF-8 text the UTF-16 code
        // units of each sequence (two for a character beyond U+FFFF), in
        // byte text every byte.
        const std::size_t firstHigh = byteruns::Ascii(text.data(), 0, text.size());
        const bool ascii = firstHigh == text.size();
        std::size_t length = text.size();
        // (Counted from the bytes alone: one unit a byte that starts a
        // sequence, two for a four-byte one. The loop below checks them.)
        if (utf8 && !ascii)
            length = firstHigh + byteruns::Utf16Units(text.data(), firstHigh, text.size());
        TextWriter writer(*this, length);
        bool highCode = false;  // a `#n` code above 127 written
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (IsPrintableAscii(byte)) {
                const std::size_t end = byteruns::Printable(text.data(), i + 1, text.size());
                writer.QuotedRun(text.substr(i, end - i));
                i = end;
            } else if (utf8 && byte >= 0x80) {
                // A run of characters that stand as they are, of one code
                // unit each, to the end of the line's share.
                const std::size_t left = writer.ShareLeft();
                std::size_t end = i, characters = 0;
                while (end < text.size() && characters < left && static_cast<unsigned char>(text[end]) >= 0x80) {
                    // The commonest, letters of two bytes from U+00C0 to
                    // U+05FF, all of which RawSafe keeps, without decoding
                    // them.
                    if (const std::size_t letters =
                            byteruns::TwoByteRun<0xC3, 0xD7>(text.data(), end, text.size(), left - characters);
                        letters != end) {
                        characters += (letters - end) / 2;
                        end = letters;
                        continue;
                    }
                    char32_t c = 0;
                    const std::size_t sequence = byteruns::Utf8At(text.data(), end, text.size(), c);
                    if (sequence == 0 || c > 0xFFFF || !RawSafe(c))
                        break;
                    end += sequence;
                    ++characters;
                }
                if (characters != 0) {
                    writer.RawRun(text.substr(i, end - i), characters);
                    i = end;
                    continue;
                }
                char32_t c = 0;
                const std::size_t sequence = byteruns::Utf8At(text.data(), i, text.size(), c);
                if (sequence == 0)
                    // A text form is UTF-8 throughout, and `#n` here means
                    // U+n: bytes that are not UTF-8 have no way in.
                    Fail("UTF-8 text holds byte #" + std::to_string(byte) + ", which is not UTF-8");
                if (RawSafe(c)) {
                    writer.Raw(text.substr(i, sequence), c > 0xFFFF ? 2 : 1);
                } else {
                    CodeUnits(writer, c);
                    highCode = true;
                }
                i += sequence;
            } else {
                writer.Code(byte);
                highCode = highCode || byte >= 0x80;
                ++i;
            }
        }
        writer.Finish();
        // The letter is needed only where the reading rule picks another kind.
        const ValueKind inferred = highCode             ? ValueKind::WString
                                   : !ascii             ? ValueKind::UTF8String
                                   : text.size() <= 255 ? ValueKind::String
                                                        : ValueKind::LString;
        if (kind != inferred)
            out_ += kind == ValueKind::UTF8String ? 'u' : kind == ValueKind::String ? 'a' : 'l';
    }

    // A character as the UTF-16 code units the design tools write for it.
    static void CodeUnits(TextWriter& writer, char32_t c)
    {
        if (c > 0xFFFF) {
            writer.Code(0xD800 + ((c - 0x10000) >> 10));
            writer.Code(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            writer.Code(c);
        }
    }

    // Every code unit at 0x80 or above is a `#n` code, each unit of a
    // pair and a lone surrogate alike, as are control characters and the
    // quote; printable ASCII stands in quotes. Runs of each go at once.
    void PrintWideText(const std::u16string& wide)
    {
        TextWriter writer(*this, wide.size());
        bool highCode = false;  // a `#n` code above 127 written
        const char16_t* const units = wide.data();
        const std::size_t size = wide.size();
        for (std::size_t i = 0; i < size;) {
            std::size_t end = i;
            if (IsPrintableAscii(units[i])) {
                // Up to a line's share of printable ASCII, narrowed.
                char run[kPieceLength];
                const std::size_t most = std::min(writer.ShareLeft(), kPieceLength);
                while (end < size && end - i < most && IsPrintableAscii(units[end])) {
                    run[end - i] = static_cast<char>(units[end]);
                    ++end;
                }
                writer.QuotedRun(std::string_view(run, end - i));
            } else {
                std::uint32_t any = 0;  // every unit's bits: 0x80 or more when one is
                while (end < size && !IsPrintableAscii(units[end]))
                    any |= units[end++];
                highCode = highCode || any >= 0x80;
                writer.Codes(units + i, end - i);
            }
            i = end;
        }
        writer.Finish();
        // Codes above 127 are what the reading rule takes for WString.
        if (!highCode)
            out_ += 'w';
    }

    // ---- values: the first line continues the current one; continuation
    // lines are indented one level deeper than the value's level.
    //
    // One frame for each open object, list, collection and item. `level`
    // is the indentation of the lines it opens and closes, `depth` its
    // nesting as the readers count it, `path` how much of path_ is the
    // object path or the path of the property that holds it.
    enum class FrameKind { Object, List, Collection, Item };
    struct Frame {
        FrameKind kind;
        int level;
        int depth;
        std::size_t path;               // the length of path_ that is its path
        bool propertiesClosed = false;  // Object: the line after the properties is out
    };

    // Where the next value goes: after its property's " = ", or on a line
    // of its own in a list. Returns its level and depth.
    std::pair<int, int> NextValue(std::size_t offset)
    {
        offset_ = offset;
        int level = propertyLevel_, depth = propertyDepth_;
        if (!frames_.empty() && frames_.back().kind == FrameKind::List && !afterProperty_) {
            level = frames_.back().level + 1;
            depth = frames_.back().depth + 1;
            NewLine(level);
        }
        afterProperty_ = false;
        if (depth > kMaxFormDepth)
            Fail("nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");
        return {level, depth};
    }

    void Scalar(const FormValue& v) override
    {
        NextValue(v.offset);
        switch (v.kind) {
        case ValueKind::Int8:
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64:
            out_.AppendInteger(v.integer);
            break;
        case ValueKind::Extended:
            PrintExtended(v.extended);
            break;
        case ValueKind::Single:
            PrintFloat(static_cast<float>(v.real), "s");
            break;
        case ValueKind::Double:
            PrintFloat(v.real, "d");
            break;
        case ValueKind::Date:
            PrintFloat(v.real, "t");
            break;
        case ValueKind::Currency:
            PrintCurrency(v.integer);
            break;
        case ValueKind::String:
        case ValueKind::LString:
        case ValueKind::UTF8String:
            PrintByteText(v.kind, v.text);
            break;
        case ValueKind::WString:
            PrintWideText(v.wide);
            break;
        case ValueKind::True:
            out_ += "True";
            break;
        case ValueKind::False:
            out_ += "False";
            break;
        case ValueKind::Nil:
            out_ += "nil";
            break;
        case ValueKind::Ident:
            PrintIdent(v.text);
            break;
        case ValueKind::Set:
            out_ += '[';
            for (std::size_t i = 0; i < v.elements.size(); ++i) {
                CheckName(v.elements[i], "set element");
                if (i != 0)
                    out_ += ", ";
                out_ += v.elements[i];
            }
            out_ += ']';
            break;
        case ValueKind::Binary:
            PrintBinary(v.bytes);
            break;
        case ValueKind::List:
        case ValueKind::Collection:
        case ValueKind::Null:
            Fail(std::string("a value of kind ") + ValueKindName(v.kind) + " has no text form");
        }
        FlushIfLarge();
    }

    void Integers(std::span<const std::int64_t> values, std::size_t offset) override
    {
        if (values.empty())
            return;
        const int level = NextValue(offset).first;
        out_.AppendInteger(values[0]);
        const bool inList = !frames_.empty() && frames_.back().kind == FrameKind::List;
        const auto indent = static_cast<std::size_t>(level) * 2;
        static_assert(TextBuffer::kIntegerRoom >= 16 && kBreakAndSpaces >= 16);
        if (inList && indent < 16) {
            // The items of a shallow list, each where NextValue would put
            // it: the break and indentation as sixteen bytes at once, the
            // integer over what is beyond them; the run (at most a few
            // kilobytes) flushed as a whole.
            constexpr std::size_t kItemRoom = 16 + TextBuffer::kIntegerRoom;
            for (std::size_t i = 1; i < values.size(); ++i) {
                if (offset != 0)
                    offset += StoredIntegerSize(values[i - 1]);
                char* p = out_.Room(kItemRoom);
                std::memcpy(p, kBreakAndSpacesText.data(), 16);
                out_.Unwrite(kItemRoom - (indent + 1) - TextBuffer::WriteInteger(p + indent + 1, values[i]));
            }
            if (values.size() > 1)
                offset_ = offset;
            FlushIfLarge();
            return;
        }
        for (std::size_t i = 1; i < values.size(); ++i) {
            if (offset != 0)
                offset += StoredIntegerSize(values[i - 1]);
            if (!inList || indent >= kBreakAndSpaces) {
                NextValue(offset);
                out_.AppendInteger(values[i]);
            } else {
                // The next list item: where NextValue puts it, in one step.
                offset_ = offset;
                char* p = out_.Room(indent + 1 + TextBuffer::kIntegerRoom);
                std::memcpy(p, kBreakAndSpacesText.data(), indent + 1);
                out_.Unwrite(TextBuffer::kIntegerRoom - TextBuffer::WriteInteger(p + indent + 1, values[i]));
            }
            FlushIfLarge();
        }
        FlushIfLarge();
    }

    void Text(ValueKind kind, std::string_view bytes, std::size_t offset) override
    {
        NextValue(offset);
        if (kind == ValueKind::Ident)
            PrintIdent(bytes);
        else
            PrintByteText(kind, bytes);
        FlushIfLarge();
    }

    // A list's strings: each short printable one where NextValue would
    // put it, its line written in one step; any other as Text prints it.
    void Strings(std::span<const std::string_view> texts, std::size_t offset) override
    {
        const bool inList = !frames_.empty() && frames_.back().kind == FrameKind::List && !afterProperty_;
        const int level = inList ? frames_.back().level + 1 : 0;
        const auto indent = static_cast<std::size_t>(level) * 2;
        if (!inList || indent >= kBreakAndSpaces || frames_.back().depth + 1 > kMaxFormDepth) {
            for (const std::string_view text : texts) {
                Text(ValueKind::String, text, offset);
                if (offset != 0)
                    offset += 2 + text.size();
            }
            return;
        }
        for (const std::string_view text : texts) {
            offset_ = offset;
            if (text.size() <= kPieceLength && byteruns::AllPrintable(text.data(), text.size())) {
                char* p = out_.Room(indent + 1 + text.size() + 2);
                byteruns::Copy(p, kBreakAndSpacesText.data(), indent + 1);
                p += indent + 1;
                p[0] = '\'';
                byteruns::Copy(p + 1, text.data(), text.size());
                p[text.size() + 1] = '\'';
            } else {
                NewLine(level);
                PrintByteText(ValueKind::String, text);
            }
            if (offset != 0)
                offset += 2 + text.size();
        }
        FlushIfLarge();
    }

    void BinaryData(std::span<const std::uint8_t> bytes, std::size_t offset) override
    {
        NextValue(offset);
        PrintBinary(bytes);
        FlushIfLarge();
    }

    void PrintIdent(std::string_view text)
    {
        CheckName(text, "identifier");
        static constexpr std::string_view kWords[] = {"True", "False",  "nil",       "end",
                                                      "item", "object", "inherited", "inline"};
        for (const std::string_view word : kWords)
            if (names::Same(text, word))
                Fail("identifier '" + std::string(text) + "' reads as " + std::string(word));
        out_ += text;
    }

    // Hex digit pairs, 32 bytes a line.
    void PrintBinary(std::span<const std::uint8_t> bytes)
    {
        static const char digits[] = "0123456789ABCDEF";
        const int level = CurrentValueLevel();
        out_ += '{';
        for (std::size_t i = 0; i < bytes.size(); i += 32) {
            FlushIfLarge();
            NewLine(level + 1);
            const std::size_t count = std::min<std::size_t>(32, bytes.size() - i);
            char* p = out_.Room(2 * count);
            for (std::size_t j = 0; j < count; ++j) {
                *p++ = digits[bytes[i + j] >> 4];
                *p++ = digits[bytes[i + j] & 15];
            }
        }
        out_ += '}';
    }

    void BeginSet(std::size_t offset) override
    {
        NextValue(offset);
        out_ += '[';
        setElements_ = 0;
    }

    void SetElement(std::string_view name) override
    {
        CheckName(name, "set element");
        char* p = out_.Room(2 + name.size());
        if (setElements_++ != 0) {
            p[0] = ',';
            p[1] = ' ';
            p += 2;
        } else {
            out_.Unwrite(2);
        }
        byteruns::Copy(p, name.data(), name.size());
        FlushIfLarge();
    }

    // A run of elements: checked, then written into room taken once.
    void SetElements(std::span<const std::string_view> names) override
    {
        std::size_t size = 0;
        for (const std::string_view name : names) {
            CheckName(name, "set element");
            size += 2 + name.size();
        }
        char* const start = out_.Room(size);
        char* p = start;
        for (const std::string_view name : names) {
            if (setElements_++ != 0) {
                p[0] = ',';
                p[1] = ' ';
                p += 2;
            }
            byteruns::Copy(p, name.data(), name.size());
            p += name.size();
        }
        out_.Unwrite(size - static_cast<std::size_t>(p - start));
        FlushIfLarge();
    }

    void EndSet() override
    {
        out_ += ']';
        FlushIfLarge();
    }

    void BeginList(std::size_t offset) override
    {
        const auto [level, depth] = NextValue(offset);
        out_ += '(';
        frames_.push_back({FrameKind::List, level, depth, path_.size()});
    }

    void EndList() override
    {
        out_ += ')';
        path_.resize(frames_.back().path);
        frames_.pop_back();
    }

    void BeginCollection(std::size_t offset) override
    {
        const auto [level, depth] = NextValue(offset);
        out_ += '<';
        frames_.push_back({FrameKind::Collection, level, depth, path_.size()});
    }

    void BeginItem(const FormValue* order) override
    {
        const Frame& collection = frames_.back();
        path_.resize(collection.path);
        NewLine(collection.level + 1);
        if (order) {
            if (!order->IsInteger())
                Fail("a collection item's order is not an integer");
            out_ += '[';
            out_.AppendInteger(order->integer);
            out_ += "] ";
        }
        out_ += "item";
        frames_.push_back({FrameKind::Item, collection.level + 2, collection.depth + 1, collection.path});
    }

    void EndItem() override
    {
        frames_.pop_back();
        NewLine(frames_.back().level + 1);
        out_ += "end";
    }

    void EndCollection() override
    {
        out_ += '>';
        path_.resize(frames_.back().path);
        frames_.pop_back();
    }

    // The level of the value being printed: a list item's, or its property's.
    int CurrentValueLevel() const
    {
        return !frames_.empty() && frames_.back().kind == FrameKind::List ? frames_.back().level + 1
                                                                          : propertyLevel_;
    }

    // ---- properties: an object's are one level deeper than the object and
    // count its depth plus one; an item's are at the item's level and depth.
    void Property(std::string_view name, std::size_t offset) override
    {
        Frame& owner = frames_.back();
        const bool ofObject = owner.kind == FrameKind::Object;
        path_.resize(owner.path);
        if (!path_.empty())
            path_ += '.';
        path_ += name;
        offset_ = offset;
        CheckPropertyName(name, ofObject);
        propertyLevel_ = ofObject ? owner.level + 1 : owner.level;
        propertyDepth_ = ofObject ? owner.level + 1 : owner.depth;
        // The line break, the indentation, the name and " = " in one step.
        const auto indent = static_cast<std::size_t>(propertyLevel_) * 2;
        if (indent < kBreakAndSpaces) {
            char* p = out_.Room(indent + 1 + name.size() + 3);
            byteruns::Copy(p, kBreakAndSpacesText.data(), indent + 1);
            p += indent + 1;
            byteruns::Copy(p, name.data(), name.size());
            std::memcpy(p + name.size(), " = ", 3);
        } else {
            NewLine(propertyLevel_);
            out_ += name;
            out_ += " = ";
        }
        afterProperty_ = true;
    }

    // ---- objects
    void CloseProperties(Frame& object)
    {
        if (!object.propertiesClosed) {
            out_ += '\n';
            object.propertiesClosed = true;
        }
    }

    void BeginObject(const FormObject& object) override
    {
        int level = 0;
        std::size_t parentPath = 0;
        if (!frames_.empty()) {
            CloseProperties(frames_.back());
            level = frames_.back().level + 1;
            parentPath = frames_.back().path;
        }
        path_.resize(parentPath);
        if (!path_.empty())
            path_ += '.';
        path_ += object.name;
        offset_ = object.offset;
        if (level + 1 > kMaxFormDepth)
            Fail("nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");

        const std::uint8_t flags = object.flags;
        const bool inherited = flags & FormObject::Inherited;
        const bool isInline = flags & FormObject::Inline;
        if (!object.hasPrefix && flags != 0)
            Fail("object flags without a prefix byte");
        if (object.hasPrefix && flags == 0)
            Fail("a prefix byte without flags has no text form");
        if ((flags & ~7) != 0 || (inherited && isInline))
            Fail("prefix flags " + std::to_string(flags) + " have no text form");
        if (bool(flags & FormObject::ChildPos) != object.childPos.has_value() ||
            (object.childPos && !object.childPos->IsInteger()))
            Fail("the child position does not match the prefix flags");

        Indent(level);
        out_ += inherited ? "inherited " : isInline ? "inline " : "object ";
        if (!object.name.empty()) {
            CheckName(object.name, "object name");
            out_ += object.name;
            out_ += ": ";
        }
        CheckClassName(object.className);
        out_ += object.className;
        if (object.childPos) {
            out_ += " [";
            out_.AppendInteger(object.childPos->integer);
            out_ += ']';
        }
        frames_.push_back({FrameKind::Object, level, level + 1, path_.size()});
    }

    void EndObject() override
    {
        Frame& object = frames_.back();
        CloseProperties(object);
        Indent(object.level);
        out_ += "end\n";
        frames_.pop_back();
        if (!frames_.empty())
            path_.resize(frames_.back().path);
        FlushIfLarge();
    }

    void FlushIfLarge()
    {
        if (out_.size() >= 64 * 1024)
            Flush();
    }

    std::string_view file_;
    const TextSink& sink_;
    std::size_t offset_ = 0;
    TextBuffer out_;
    TextBuffer path_;          // for messages; a buffer, as it changes with every property
    NameCache classNames_;     // names CheckClassName passed
    NameCache propertyNames_;  // and CheckPropertyName
    std::vector<Frame> frames_;
    int propertyLevel_ = 0;
    int propertyDepth_ = 0;
    bool afterProperty_ = false;   // the next value is a property's
    std::size_t setElements_ = 0;  // elements of the set being printed
};

}  // namespace

// ---- entry points ---------------------------------------------------------------
std::string PrintTextForm(const FormObject& root, std::string_view fileName)
{
    std::string text;
    const TextSink sink = [&text](std::string_view piece) { text += piece; };
    Printer printer(fileName, sink);
    VisitFormObject(root, printer);
    printer.Flush();
    return text;
}

void PrintTextForm(std::span<const std::uint8_t> stream, std::string_view fileName, const TextSink& sink)
{
    Printer printer(fileName, sink);
    ReadFormStream(stream, fileName, printer);
    printer.Flush();
}
