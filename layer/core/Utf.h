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

}  // namespace utf
