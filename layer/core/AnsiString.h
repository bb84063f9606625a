// AnsiString: the layer's 8-bit string value. It holds UTF-8 bytes, so text
// typed through an input method survives every round trip unchanged.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* text) : data_(text ? text : "") {}
    AnsiString(std::string text) : data_(std::move(text)) {}
    AnsiString(std::string_view text) : data_(text) {}

    const char* c_str() const noexcept { return data_.c_str(); }
    const std::string& str() const noexcept { return data_; }
    int Length() const noexcept { return static_cast<int>(data_.size()); }
    bool IsEmpty() const noexcept { return data_.empty(); }

    AnsiString& operator+=(const AnsiString& other)
    {
        data_ += other.data_;
        return *this;
    }
    friend AnsiString operator+(AnsiString a, const AnsiString& b)
    {
        a += b;
        return a;
    }
    friend bool operator==(const AnsiString&, const AnsiString&) = default;
    friend auto operator<=>(const AnsiString&, const AnsiString&) = default;

    // Appends printf-style formatted text. The result is measured first, so
    // no format can write past the string; the compiler checks the format
    // against the arguments.
    AnsiString& cat_sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string data_;
};

// Upper-case hexadecimal digits of an unsigned value, zero-padded on the left
// to at least `digits` characters; a wider value is written in full.
AnsiString IntToHexUnsigned(std::uint64_t value, int digits);

// Signed values are written as the two's complement of their own width, so
// IntToHex(-1, 2) gives "FFFFFFFF" for an int and 16 F's for a 64-bit value.
template <std::integral T>
AnsiString IntToHex(T value, int digits)
{
    using U = std::make_unsigned_t<T>;
    return IntToHexUnsigned(static_cast<std::uint64_t>(static_cast<U>(value)), digits);
}
