/*
 * Encodes and decodes single code points, and builds whole-string conversion and message escaping
 * on top of that. The decoders return how many units they consumed, and the loops advance by that
 * length; for UTF-8 a length of 0 signals malformed input. Utf8ToUtf16 stops there, while
 * EscapeForMessage writes the byte as a code and goes on. No state is kept between calls.
 */
#include "core/Utf.h"

namespace utf {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 becomes C3 A9: the upper bits, 3, go into the lead byte and the low six, 0x29,
        // into the continuation.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The offset leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, then D83D and
        // DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

char32_t CombineSurrogates(char32_t high, char32_t low)
{
    // 0 cannot be mistaken for a result, since a valid pair gives at least 0x10000.
    if (!IsHighSurrogate(high) || !IsLowSurrogate(low))
        return 0;
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The caller must pass at below units.size(); only the second unit is bounds-checked.
std::size_t Utf16SequenceAt(std::u16string_view units, std::size_t at, char32_t& c)
{
    c = units[at];
    if (IsHighSurrogate(c) && at + 1 < units.size() && IsLowSurrogate(units[at + 1])) {
        c = CombineSurrogates(c, units[at + 1]);
        return 2;
    }
    return 1;
}

std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& c)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t extra;
    // The smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is rejected
    // as overlong.
    char32_t minimum;
    if (lead < 0x80) {
        extra = 0;
        c = lead;
        minimum = 0;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
        minimum = 0x10000;
    } else
        return 0;
    // With at inside the text the subtraction cannot wrap; it counts the bytes left after the
    // lead.
    if (text.size() - at - 1 < extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // By now c holds the rejected value, so callers may use it only when the returned length is
    // not 0.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return 1 + extra;
}

// Appends to out without clearing it; on false, the code points converted before the bad sequence
// remain there.
bool Utf8ToUtf16(std::string_view text, std::u16string& out)
{
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const std::size_t length = Utf8SequenceAt(text, i, c);
        if (length == 0)
            return false;
        AppendUtf16(out, c);
        i += length;
    }
    return true;
}

std::string EscapeForMessage(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        const std::size_t length = Utf8SequenceAt(text, i, c);
        // The length is tested first because an invalid lead byte leaves c unset.
        if (length == 0 || c < 0x20 || c == 0x7F) {
            // Only one byte is consumed, so decoding resumes at the very next one: byte E9
            // followed by "a" gives "#233a".
            out += '#' + std::to_string(static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace utf
