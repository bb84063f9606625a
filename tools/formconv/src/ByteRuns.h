// Runs of bytes of one class, found sixteen bytes at a time: the loops of
// the lexer and the printer that go over every byte of a text's characters
// and of the indentation. Each returns the first place from `pos` (at most
// `size`) whose byte is not in the class. No byte at or past `size` is read.
// And a copy for short runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byteruns {

namespace detail {

// The first place from `pos` where `stop(block)` marks a byte of a
// sixteen-byte block (a mask from _mm_movemask_epi8), or `size`; the last
// bytes, fewer than sixteen, go one at a time through `in`.
template <typename Stop, typename In>
inline std::size_t Run(const char* text, std::size_t pos, std::size_t size, Stop stop, In in)
{
#if defined(__SSE2__)
    while (size - pos >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
        if (const unsigned mask = stop(block); mask != 0)
            return pos + static_cast<std::size_t>(__builtin_ctz(mask));
        pos += 16;
    }
#else
    (void)stop;
#endif
    while (pos < size && in(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

}  // namespace detail

// Spaces (0x20).
inline std::size_t Spaces(const char* text, std::size_t pos, std::size_t size)
{
    return detail::Run(
        text, pos, size,
#if defined(__SSE2__)
        [](__m128i b) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_set1_epi8(' ')))) ^ 0xFFFFu;
        },
#else
        nullptr,
#endif
        [](unsigned char c) { return c == ' '; });
}

// Bytes 0x20 to 0x7F except the quote: what a quoted piece holds between
// line breaks, quotes and non-ASCII bytes.
inline std::size_t QuotedAscii(const char* text, std::size_t pos, std::size_t size)
{
    return detail::Run(
        text, pos, size,
#if defined(__SSE2__)
        // Bytes of 0x80 and above are negative as signed bytes: below 0x20.
        [](__m128i b) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmplt_epi8(b, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(b, _mm_set1_epi8('\'')))));
        },
#else
        nullptr,
#endif
        [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '\''; });
}

// Printable ASCII except the quote (0x20 to 0x7E): what the printer writes
// inside quotes as it stands.
inline std::size_t Printable(const char* text, std::size_t pos, std::size_t size)
{
    return detail::Run(
        text, pos, size,
#if defined(__SSE2__)
        [](__m128i b) {
            const __m128i low = _mm_cmplt_epi8(b, _mm_set1_epi8(0x20));
            const __m128i quoteOrDel =
                _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(b, _mm_set1_epi8(0x7F)));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, quoteOrDel)));
        },
#else
        nullptr,
#endif
        [](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\''; });
}

namespace detail {

// Whether a word of bytes holds one outside Printable's class: below 0x20,
// above 0x7E, or the quote (the word tests for a byte below n, above n and
// of zero; each is exact as a yes or no).
template <typename Word>
inline bool HasUnprintable(Word w)
{
    constexpr Word ones = static_cast<Word>(~Word{0}) / 255;
    constexpr Word high = ones * 128;
    const Word below = (w - ones * 0x20) & ~w & high;
    const Word above = ((w + ones * (127 - 0x7E)) | w) & high;
    const Word q = w ^ (ones * '\'');
    const Word quote = (q - ones) & ~q & high;
    return (below | above | quote) != 0;
}

}  // namespace detail

// Printable(text, 0, size) == size, for the short texts most values are:
// a word at a time, the first and the last word overlapping.
inline bool AllPrintable(const char* text, std::size_t size)
{
    if (size >= 16)
        return Printable(text, 0, size) == size;
    if (size >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + size - 8, 8);
        return !detail::HasUnprintable(head) && !detail::HasUnprintable(tail);
    }
    if (size >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + size - 4, 4);
        return !detail::HasUnprintable(head) && !detail::HasUnprintable(tail);
    }
    return Printable(text, 0, size) == size;
}

// Identifier characters: letters, digits and '_'.
inline std::size_t IdentifierChars(const char* text, std::size_t pos, std::size_t size)
{
    return detail::Run(
        text, pos, size,
#if defined(__SSE2__)
        [](__m128i b) {
            // A letter is in a..z once bit 5 is set (A..Z with it are a..z,
            // and no other byte becomes a letter so); a byte is in a range
            // when its distance from the start is no more than the range's
            // length (min_epu8 as the unsigned compare).
            const __m128i letter = _mm_sub_epi8(_mm_or_si128(b, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
            const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(25)), letter);
            const __m128i digit = _mm_sub_epi8(b, _mm_set1_epi8('0'));
            const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
            const __m128i isUnderscore = _mm_cmpeq_epi8(b, _mm_set1_epi8('_'));
            const __m128i in = _mm_or_si128(_mm_or_si128(isLetter, isDigit), isUnderscore);
            return static_cast<unsigned>(_mm_movemask_epi8(in)) ^ 0xFFFFu;
        },
#else
        nullptr,
#endif
        [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        });
}

// ASCII bytes (below 0x80).
inline std::size_t Ascii(const char* text, std::size_t pos, std::size_t size)
{
    return detail::Run(
        text, pos, size,
#if defined(__SSE2__)
        [](__m128i b) { return static_cast<unsigned>(_mm_movemask_epi8(b)); },
#else
        nullptr,
#endif
        [](unsigned char c) { return c < 0x80; });
}

// The UTF-16 code units that the UTF-8 bytes from `pos` to `size` make,
// counted from the bytes alone: one for each byte that is not a
// continuation byte (0x80 to 0xBF), one more for each byte from 0xF0 (the
// lead of a four-byte sequence, a pair). Bytes that are not UTF-8 count
// by the same rule.
inline std::size_t Utf16Units(const char* text, std::size_t pos, std::size_t size)
{
    std::size_t units = 0;
#if defined(__SSE2__)
    // Counts in each byte of `sum` (each block adds at most 2 to each, so
    // 127 blocks fit), added up across the bytes after every 127.
    while (size - pos >= 16) {
        __m128i sum = _mm_setzero_si128();
        for (int blocks = 0; blocks < 127 && size - pos >= 16; ++blocks, pos += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
            // Signed, the continuation bytes are -128 to -65; a true compare is -1.
            sum = _mm_sub_epi8(sum, _mm_cmpgt_epi8(b, _mm_set1_epi8(-65)));
            const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(_mm_max_epu8(b, high), b));
        }
        const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
        units += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    }
#endif
    for (; pos < size; ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        units += static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
    }
    return units;
}

// The end of a run of two-byte UTF-8 characters whose lead bytes are
// kFirstLead to kLastLead, each followed by a continuation byte, from
// `pos`, at most `most` of them: eight at a time. 0xC2 to 0xDF are all
// two-byte characters; 0xC3 to 0xD7 are U+00C0 to U+05FF (Latin, Greek,
// Cyrillic, Armenian, Hebrew).
template <unsigned char kFirstLead, unsigned char kLastLead>
inline std::size_t TwoByteRun(const char* text, std::size_t pos, std::size_t size, std::size_t most)
{
    static_assert(kFirstLead >= 0xC2 && kFirstLead <= kLastLead && kLastLead <= 0xDF);
    std::size_t count = 0;
#if defined(__SSE2__)
    while (size - pos >= 16 && most - count >= 8) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos));
        const __m128i lead = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(kFirstLead)));
        const __m128i span = _mm_set1_epi8(static_cast<char>(kLastLead - kFirstLead));
        const auto leads =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(lead, span), lead)));
        const auto follows = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(b, _mm_set1_epi8(-64))));
        if ((leads & 0x5555u) != 0x5555u || (follows & 0xAAAAu) != 0xAAAAu)
            break;
        pos += 16;
        count += 8;
    }
#endif
    while (size - pos >= 2 && count < most) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const auto next = static_cast<unsigned char>(text[pos + 1]);
        if (lead - unsigned{kFirstLead} > unsigned{kLastLead} - kFirstLead || (next & 0xC0) != 0x80)
            break;
        pos += 2;
        ++count;
    }
    return pos;
}

// memcpy for the short names and texts that make up most of a form: up to
// sixteen bytes in two overlapping loads and stores, without a call.
inline void Copy(void* to, const void* from, std::size_t count)
{
    auto* const out = static_cast<unsigned char*>(to);
    const auto* const in = static_cast<const unsigned char*>(from);
    if (count > 16) {
        std::memcpy(out, in, count);
    } else if (count >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + count - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + count - 8, &tail, 8);
    } else if (count >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + count - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + count - 4, &tail, 4);
    } else if (count != 0) {
        out[0] = in[0];
        out[count / 2] = in[count / 2];
        out[count - 1] = in[count - 1];
    }
}

// memcmp(a, b, count) == 0 for short names, a word at a time without a
// call (the last word overlapping the one before).
inline bool Equal(const char* a, const char* b, std::size_t count)
{
    if (count >= 8) {
        std::uint64_t x, y;
        for (std::size_t i = 0; i + 8 < count; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return false;
        }
        std::memcpy(&x, a + count - 8, 8);
        std::memcpy(&y, b + count - 8, 8);
        return x == y;
    }
    if (count >= 4) {
        std::uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + count - 4, 4);
        std::memcpy(&y1, b + count - 4, 4);
        return x0 == y0 && x1 == y1;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The length of the UTF-8 sequence at `at` (a byte of 0x80 or more, before
// `size`) with its code point in `c`, or 0 when it is not one: overlong
// forms, surrogates, code points above U+10FFFF and cut sequences are not
// (utf::Utf8SequenceAt's rule, in line for the loops over long texts).
[[gnu::always_inline]] inline std::size_t Utf8At(const char* s, std::size_t at, std::size_t size, char32_t& c)
{
    const auto byte = [s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto follows = [&](std::size_t k) { return at + k < size && (byte(at + k) & 0xC0) == 0x80; };
    const char32_t lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!follows(1))
            return 0;
        c = ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        if (!follows(1) || !follows(2))
            return 0;
        const char32_t second = byte(at + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0))
            return 0;
        c = ((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (byte(at + 2) & 0x3F);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!follows(1) || !follows(2) || !follows(3))
            return 0;
        const char32_t second = byte(at + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return 0;
        c = ((lead & 0x07) << 18) | ((second & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
        return 4;
    }
    return 0;
}

}  // namespace byteruns
