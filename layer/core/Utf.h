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
