// UTF-8 and UTF-16 helpers shared by the form stream (wide strings) and the
// text form converter.
#pragma once

#include <string>
#include <string_view>

namespace utf {

// Appends one code point as UTF-8; the caller checks that it is a scalar value.
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends one code point as UTF-16: one unit up to U+FFFF, a pair above.
void AppendUtf16(std::u16string& out, char32_t codePoint);

// UTF-16 surrogates: a high one (U+D800..U+DBFF) followed by a low one
// (U+DC00..U+DFFF) stands for one code point above U+FFFF.
constexpr bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes the UTF-16 code point that starts at units[at] and returns how
// many units it takes: 2 for a surrogate pair, 1 otherwise. A lone surrogate
// (a high one not followed by a low one, or a stray low one) comes back as
// itself in `codePoint`, with length 1: the caller decides what it becomes.
std::size_t Utf16SequenceAt(std::u16string_view units, std::size_t at, char32_t& codePoint);

// The same decoding for two code units given separately (the text form's
// `#n` codes): the code point of the pair, or 0 when `high` and `low` are
// not a high and a low surrogate.
char32_t CombineSurrogates(char32_t high, char32_t low);

// Converts well-formed UTF-8 to UTF-16; false on any malformed sequence,
// overlong form or encoded surrogate.
bool Utf8ToUtf16(std::string_view text, std::u16string& out);

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0
// when the bytes there are not one (stray continuation, overlong form,
// encoded surrogate, past U+10FFFF, cut short). `codePoint` gets its value.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& codePoint);

// The text made safe for a one-line message: control characters (below 32,
// and 127) and bytes that are not UTF-8 become `#n` codes as in the text
// form syntax; everything else is kept.
std::string EscapeForMessage(std::string_view text);

}  // namespace utf
