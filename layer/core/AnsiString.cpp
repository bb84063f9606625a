// AnsiString's formatting helpers.
#include "core/AnsiString.h"

#include <cstdarg>
#include <cstdio>

AnsiString& AnsiString::cat_sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // Measuring first means the buffer is always exactly large enough.
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        // Formatted into a buffer of its own, not into data_: an argument may
        // point into data_, which growing it would free.
        std::string text(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        data_ += text;
    }
    va_end(args);
    return *this;
}

AnsiString IntToHexUnsigned(std::uint64_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    char buffer[16];
    int used = 0;
    do {
        buffer[used++] = hex[value & 15];
        value >>= 4;
    } while (value != 0);
    std::string out;
    if (digits > used)
        out.assign(static_cast<std::size_t>(digits - used), '0');
    while (used > 0)
        out += buffer[--used];
    return AnsiString(std::move(out));
}
