// Reading the text form format into a FormObject tree (syntax in TextForm.h).
//
// Sections: errors, tokens, the lexer (names, numbers, text, binary), the
// parser (objects, values, text kinds), entry point.
#include "formconv/TextForm.h"

#include "ByteRuns.h"
#include "core/Names.h"
#include "core/Utf.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <new>
#include <optional>

// ---- errors ---------------------------------------------------------------------
ETextFormError::ETextFormError(std::string file, int line, int column, std::string reason)
    : Exception(AnsiString(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + reason)),
      File(std::move(file)), Line(line), Column(column), Reason(std::move(reason))
{
}

namespace {

// ---- tokens -------------------------------------------------------------------
enum class TokenType { EndOfFile, Name, Number, Text, Binary, Symbol };

// A number as the lexer reads it: the numeric fields of a FormValue, which
// is too large to make and destroy for every token.
struct Number {
    ValueKind kind = ValueKind::Int8;
    std::int64_t integer = 0;
    long double extended = 0;
    double real = 0;
    bool IsInteger() const
    {
        return kind == ValueKind::Int8 || kind == ValueKind::Int16 || kind == ValueKind::Int32 ||
               kind == ValueKind::Int64;
    }
    FormValue Value() const
    {
        FormValue v;
        v.kind = kind;
        v.integer = integer;
        v.extended = extended;
        v.real = real;
        return v;
    }
};

// A text value is decoded in the pass that finds its end and its faults
// wherever its bytes cannot depend on the kind letter after its last `+`
// piece (Lexer::Decoded); any other is decoded once more when the letter is
// known. No token holds its pieces, so memory does not grow with the number
// of pieces.
struct Token {
    TokenType type = TokenType::EndOfFile;
    int line = 1;
    int column = 1;
    std::string_view text;  // Name: the name; Symbol: the character (views of the input)
    Number number;          // Number
    std::size_t start = 0;  // Text: offset of its first piece
    std::size_t end = 0;    // Text: offset after its last piece (before the letter)
    char kindLetter = 0;    // Text: 0 or one of a, l, u, w
    int kindLine = 0;
    int kindColumn = 0;
    bool plain = false;  // Text: one quoted piece without a doubled quote
    bool ascii = true;   // Text: no byte above 127 in its quoted pieces
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Number MakeInteger(std::int64_t value)
{
    Number v;
    v.integer = value;
    v.kind = SmallestIntegerKind(value);
    return v;
}

// Float text is read in the C locale whatever the process's locale is, so a
// decimal comma setting cannot change what a form means.
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// names::IsIdentifierChar as a table (letters, digits and '_').
constexpr auto kIdentifierChar = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= '0' && c <= '9');
    return table;
}();

// What may not follow a number's digits directly: identifier characters,
// '.' (a float) and '$'.
constexpr auto kGluedToNumber = [] {
    std::array<bool, 256> table = kIdentifierChar;
    table['.'] = table['$'] = true;
    return table;
}();

// names::Same(word, keyword) for a keyword of lower-case letters: a letter
// with 0x20 set is its lower case, and no other byte becomes a letter so.
// The keyword is a literal: a word of its length is compared in one load
// (keywords are at most 9 bytes: the ninth, if any, on its own).
template <std::size_t N>
inline bool IsKeyword(std::string_view word, const char (&keyword)[N])
{
    constexpr std::size_t n = N - 1;
    static_assert(n >= 1 && n <= 9);
    if (word.size() != n)
        return false;
    constexpr std::size_t head = n < 8 ? n : 8;
    std::uint64_t w = 0, k = 0;
    std::memcpy(&w, word.data(), head);
    std::memcpy(&k, keyword, head);
    constexpr std::uint64_t lower = head == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * head)) - 1;
    if ((w | (std::uint64_t{0x2020202020202020} & lower)) != k)
        return false;
    if constexpr (n == 9)
        return (static_cast<unsigned char>(word[8]) | 0x20) == static_cast<unsigned char>(keyword[8]);
    return true;
}

// The words a property's name may not be where a property starts without
// tokens.
inline bool IsKeywordText(std::string_view word)
{
    return IsKeyword(word, "end") || IsKeyword(word, "object") || IsKeyword(word, "inherited") ||
           IsKeyword(word, "inline") || IsKeyword(word, "item");
}

// HexDigit as a table: the digit's value, or -1.
constexpr auto kHexDigit = [] {
    std::array<int, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1;
    return table;
}();

// ---- the lexer ----------------------------------------------------------------
class Lexer {
public:
    Lexer(std::string_view text, std::string_view file) : text_(text), file_(file) {}

    [[noreturn]] void Fail(int line, int column, const std::string& reason) const
    {
        throw ETextFormError(std::string(file_), line, column, reason);
    }

    const Token& Peek()
    {
        if (!peeked_) {
            Lex(next_);
            peeked_ = true;
        }
        return next_;
    }

    Token Take()
    {
        Peek();
        peeked_ = false;
        return std::move(next_);
    }

    // The first character of the next token when none has been peeked
    // (white space skipped), '\0' at the end; -1 when one has been peeked.
    int NextChar()
    {
        if (peeked_)
            return -1;
        SkipSpace();
        return AtEnd() ? '\0' : static_cast<unsigned char>(text_[pos_]);
    }

    // The common start of a property, `Name =`, taken without tokens: true
    // with the name in `name` when the next name is not a keyword and '='
    // follows it; false, and nothing taken, otherwise.
    bool TakePropertyStart(std::string& name)
    {
        if (peeked_ || AtEnd() || !names::IsIdentifierStart(text_[pos_]))
            return false;
        const std::size_t start = pos_;
        const int line = line_, column = column_;
        LexName(name);
        if (IsKeywordText(name)) {
            pos_ = start, line_ = line, column_ = column;
            return false;
        }
        SkipSpace();
        if (At(pos_) == '=' && name.size() <= 255) {
            Advance();
            return true;
        }
        pos_ = start, line_ = line, column_ = column;
        return false;
    }

    // No token peeked, and a name starts after the white space here.
    bool AtNameStart()
    {
        if (peeked_)
            return false;
        SkipSpace();
        return !AtEnd() && names::IsIdentifierStart(text_[pos_]);
    }

    // A name of at most 255 bytes, taken without a token: true with the
    // name in `name` (a view of the text); false, and nothing taken, for
    // anything else.
    bool TakeShortName(std::string_view& name) { return AtNameStart() && TakeShortNameHere(name); }

    // TakeShortName right after AtNameStart was true.
    bool TakeShortNameHere(std::string_view& name)
    {
        const std::size_t start = pos_;
        const int column = column_;
        name = LexName();
        if (name.size() <= 255)
            return true;
        pos_ = start, column_ = column;  // a name: no line break in it
        return false;
    }

    // The keyword `word` next (a whole name, any case), taken without a
    // token: true when it was there; false, and nothing taken, otherwise.
    template <std::size_t N>
    bool TakeKeyword(const char (&word)[N])
    {
        if (!AtNameStart())
            return false;
        const std::size_t start = pos_;
        const int column = column_;
        if (IsKeyword(LexName(), word))
            return true;
        pos_ = start, column_ = column;  // a name: no line break in it
        return false;
    }

    // The symbol `c` next, taken without a token: true when it was there.
    [[gnu::always_inline]] bool TakeSymbol(char c)
    {
        if (peeked_)
            return false;
        SkipSpace();
        if (At(pos_) != c)
            return false;
        Advance();
        return true;
    }

    // The common run of a set's elements, `name, name, ...` on one line
    // (short names, spaces around the commas), into `out` (at most `max`)
    // as views of the text: how many, with `afterComma` telling whether
    // the run ends after a comma (the next element is the caller's to
    // take) or after an element (its separator is). Nothing taken, 0, when
    // no short name is next.
    std::size_t TakeSetRun(std::string_view* out, std::size_t max, bool& afterComma)
    {
        afterComma = false;
        if (peeked_)
            return 0;
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        const std::size_t from = pos_;
        std::size_t pos = pos_;
        std::size_t count = 0;
        while (pos < size && text[pos] == ' ')
            ++pos;
        while (count < max && pos < size && names::IsIdentifierStart(text[pos])) {
            const std::size_t start = pos;
            for (;;) {
                pos = byteruns::IdentifierChars(text, pos, size);
                if (pos + 1 < size && text[pos] == '.' && names::IsIdentifierStart(text[pos + 1]))
                    ++pos;
                else
                    break;
            }
            if (pos - start > 255) {
                pos = start;  // a long name: the caller's, as TakeShortName leaves it
                break;
            }
            out[count++] = text_.substr(start, pos - start);
            afterComma = false;
            while (pos < size && text[pos] == ' ')
                ++pos;
            if (pos == size || text[pos] != ',')
                break;
            ++pos;
            afterComma = true;
            while (pos < size && text[pos] == ' ')
                ++pos;
        }
        // Names, commas and spaces: no line break, one column a byte.
        column_ += static_cast<int>(pos - from);
        pos_ = pos;
        return count;
    }

    // A place in the text to come back to.
    struct Mark {
        std::size_t pos;
        int line, column;
    };
    Mark Here() const { return {pos_, line_, column_}; }
    void Back(const Mark& mark)
    {
        pos_ = mark.pos;
        line_ = mark.line;
        column_ = mark.column;
    }

    // The common case of a value, taken without a token: a decimal integer
    // of up to 18 digits that ends where a token may end. False, and
    // nothing taken, for anything else.
    bool TakeSmallInteger(std::int64_t& value)
    {
        if (peeked_)
            return false;
        std::size_t i = pos_;
        const bool negative = At(i) == '-';
        if (negative)
            ++i;
        const std::size_t first = i;
        std::int64_t magnitude = 0;
        while (i < text_.size() && IsDigit(text_[i]) && i - first < 18)
            magnitude = magnitude * 10 + (text_[i++] - '0');
        if (i == first)
            return false;
        const char after = At(i);
        if (IsDigit(after) || after == '.' || after == '$' || names::IsIdentifierChar(after))
            return false;  // longer, a float, a kind letter or a fault: the full lexer's
        column_ += static_cast<int>(i - pos_);
        pos_ = i;
        value = negative ? -magnitude : magnitude;
        return true;
    }

    // Small integers as TakeSmallInteger takes them, one after another with
    // white space between them, into `out` (at most `max`): how many.
    std::size_t TakeIntegerRun(std::int64_t* out, std::size_t max)
    {
        if (peeked_)
            return 0;
        // TakeSmallInteger and SkipSpace in one loop, on local places.
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        std::size_t pos = pos_;
        int line = line_, column = column_;
        std::size_t count = 0;
        while (count < max) {
            // One space, the common separator, without the loop.
            if (pos + 1 < size && text[pos] == ' ' && static_cast<unsigned char>(text[pos + 1]) > ' ')
                ++pos, ++column;
            else
                pos = SkipSpaceAt(text, size, pos, line, column);
            // The commonest item, one digit that nothing is glued to.
            if (size - pos >= 2) {
                const std::uint32_t digit =
                    static_cast<std::uint32_t>(static_cast<unsigned char>(text[pos])) - '0';
                if (digit <= 9 && !kGluedToNumber[static_cast<unsigned char>(text[pos + 1])]) {
                    out[count++] = digit;
                    ++pos, ++column;
                    continue;
                }
            }
            std::size_t i = pos;
            const bool negative = i < size && text[i] == '-';
            if (negative)
                ++i;
            const std::size_t first = i;
            std::int64_t magnitude = 0;
            for (const std::size_t stop = std::min(size, first + 18); i < stop; ++i) {
                const std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - '0';
                if (digit > 9)
                    break;
                magnitude = magnitude * 10 + digit;
            }
            if (i == first)
                break;
            if (i < size && kGluedToNumber[static_cast<unsigned char>(text[i])])
                break;  // longer, a float, a kind letter or a fault: the full lexer's
            column += static_cast<int>(i - pos);
            pos = i;
            out[count++] = negative ? -magnitude : magnitude;
        }
        pos_ = pos;
        line_ = line;
        column_ = column;
        return count;
    }

    // A text value's piece next (a quote or `#`), lexed into `t` without a
    // token: true when it was there; false, and nothing taken, otherwise.
    // `continues` is the piece before it when it comes after a `+`, null
    // for a text's first piece. The pieces are decoded as they are lexed
    // (see Decoded), as far as their kind can be known before its letter.
    bool TakeText(Token& t, const Token* continues = nullptr)
    {
        if (peeked_)
            return false;
        SkipSpace();
        if (AtEnd() || (text_[pos_] != '\'' && text_[pos_] != '#'))
            return false;
        t.type = TokenType::Text;
        t.line = line_;
        t.column = column_;
        t.kindLetter = 0;
        if (continues == nullptr && TakePlainText(t))
            return true;
        if (continues == nullptr) {
            StartSpeculation(pos_);
        } else if (!speculating_ || specEnd_ != continues->end) {
            speculating_ = false;  // the text before came through a token
        } else {
            Materialize();
        }
        LexText<true>(t);
        return true;
    }

    // A whole text that is one quoted piece of plain characters, with no
    // kind letter and no `+` after it, as most texts are, taken without a
    // token: true with its characters in `bytes` (a view of the input);
    // false, and nothing taken, otherwise. The white space after it is
    // skipped, as looking for the `+` would skip it.
    bool TakeLonePlainText(std::string_view& bytes)
    {
        if (peeked_)
            return false;
        SkipSpace();
        const std::size_t end = PlainPieceEnd(pos_);
        if (end == 0)
            return false;
        const std::size_t size = text_.size();
        const char* const text = text_.data();
        const std::size_t run = end - 1;
        const Mark start = Here();
        column_ += static_cast<int>(run + 1 - pos_);  // no line break in it
        pos_ = run + 1;
        SkipSpace();
        if (pos_ < size && text[pos_] == '+') {
            Back(start);
            return false;
        }
        bytes = text_.substr(start.pos + 1, run - start.pos - 1);
        speculating_ = false;
        return true;
    }

    // TakeLonePlainText for texts one after another with white space
    // between them (a string list's lines), into `out` (at most `max`):
    // how many.
    std::size_t TakeLonePlainTexts(std::string_view* out, std::size_t max)
    {
        if (peeked_)
            return 0;
        SkipSpace();
        const std::size_t size = text_.size();
        const char* const text = text_.data();
        std::size_t count = 0;
        while (count < max) {
            const std::size_t end = PlainPieceEnd(pos_);
            if (end == 0)
                break;
            const Mark start = Here();
            column_ += static_cast<int>(end - pos_);  // no line break in it
            pos_ = end;
            SkipSpace();
            if (pos_ < size && text[pos_] == '+') {
                Back(start);
                break;
            }
            out[count++] = text_.substr(start.pos + 1, end - start.pos - 2);
        }
        if (count != 0)
            speculating_ = false;
        return count;
    }

    // Where a quoted piece of plain characters at `at` ends (after its
    // closing quote) when nothing joins it (a doubled quote, a code or a
    // kind letter right after it); 0 otherwise.
    std::size_t PlainPieceEnd(std::size_t at) const
    {
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        if (at >= size || text[at] != '\'')
            return 0;
        const std::size_t run = byteruns::QuotedAscii(text, at + 1, size);
        if (run == size || text[run] != '\'')
            return 0;
        const char after = run + 1 < size ? text[run + 1] : '\0';
        if (after == '\'' || after == '#' || names::IsIdentifierStart(after))
            return 0;
        return run + 1;
    }

    // The commonest text, one quoted piece of plain characters with no kind
    // letter after it, into `t` as LexText would lex it: true when it was
    // there; false, and nothing taken, otherwise.
    bool TakePlainText(Token& t)
    {
        const std::size_t end = PlainPieceEnd(pos_);
        if (end == 0)
            return false;
        const std::size_t run = end - 1;
        t.start = pos_;
        t.end = end;
        t.plain = true;
        t.ascii = true;
        column_ += static_cast<int>(run + 1 - pos_);  // no line break in it
        pos_ = run + 1;
        // The speculation holds it lazily, for a `+` piece after it.
        speculating_ = true;
        specStart_ = t.start;
        specEnd_ = t.end;
        specOut_ = specBegin_;
        specLazy_ = true;
        lazyFrom_ = t.start + 1;
        lazyTo_ = run;
        specNonAscii_ = false;
        specHighCode_ = false;
        specWide_ = false;
        return true;
    }

    // The bytes of the text from `first` to `last` as the kind of
    // `last`'s letter has them, when TakeText decoded them while it lexed
    // them (kind 0 without codes above 127, u without surrogate codes, a
    // and l without codes above 127), with that kind in `kind`; nullopt
    // otherwise.
    std::optional<std::string_view> Decoded(const Token& first, const Token& last, ValueKind& kind)
    {
        if (!speculating_ || specWide_ || specStart_ != first.start || specEnd_ != last.end)
            return std::nullopt;
        switch (last.kindLetter) {
        case 0:
            if (specHighCode_)
                return std::nullopt;  // WString: DecodeText's
            kind = specNonAscii_                                            ? ValueKind::UTF8String
                   : static_cast<std::size_t>(specOut_ - specBegin_) <= 255 ? ValueKind::String
                                                                            : ValueKind::LString;
            break;
        case 'u':
            kind = ValueKind::UTF8String;
            break;
        case 'a':
        case 'l':
            if (specHighCode_)
                return std::nullopt;
            kind = last.kindLetter == 'a' ? ValueKind::String : ValueKind::LString;
            break;
        default:
            return std::nullopt;
        }
        Materialize();
        return std::string_view(specBegin_, static_cast<std::size_t>(specOut_ - specBegin_));
    }

    // The text from `first` to `last` as its WString value, swapped into
    // `units`, when TakeText decoded it so while it lexed it (a `#n` code
    // above 127 in it and no kind letter, or the letter w, after no more
    // than a megabyte of text before the code): true; false, and `units`
    // untouched, otherwise.
    bool DecodedWide(const Token& first, const Token& last, std::u16string& units)
    {
        if (!speculating_ || !specWide_ || specStart_ != first.start || specEnd_ != last.end ||
            (last.kindLetter != 0 && last.kindLetter != 'w'))
            return false;
        Materialize();
        FlushWide();
        units.swap(wide_);
        speculating_ = false;
        return true;
    }

    // The bytes of the Binary token just taken, as the lexer holds them.
    std::span<const std::uint8_t> BinaryBytes() const { return {binary_.get(), binarySize_}; }

private:
    char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool AtEnd() const { return pos_ >= text_.size(); }

    // CR, LF and CR LF each end a line; the CR of a CR LF pair is the end
    // of the line's last column.
    [[gnu::always_inline]] void Advance()
    {
        if (text_[pos_] == '\n' || (text_[pos_] == '\r' && At(pos_ + 1) != '\n')) {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }

    // The hot loops work on local copies of the place: a store to a member
    // may change any char as far as the compiler knows, which would make
    // it read the text's pointer and size again for every character.
    void SkipSpace()
    {
        int line = line_, column = column_;
        pos_ = SkipSpaceAt(text_.data(), text_.size(), pos_, line, column);
        line_ = line;
        column_ = column;
    }

    // The place after the white space at `pos`, with its line and column.
    static std::size_t SkipSpaceAt(const char* text, std::size_t size, std::size_t pos, int& line, int& column)
    {
        while (pos < size) {
            const char c = text[pos];
            if (static_cast<unsigned char>(c) > ' ')
                break;  // no white space: the commonest case first
            if (c == ' ') {
                // A run of spaces, as indentation has them; a single
                // space without the run's loads.
                const std::size_t from = pos;
                if (++pos < size && text[pos] == ' ')
                    pos = byteruns::Spaces(text, pos + 1, size);
                column += static_cast<int>(pos - from);
                continue;
            }
            if (c == '\t') {
                ++column;
            } else if (c == '\n' || (c == '\r' && (pos + 1 == size || text[pos + 1] != '\n'))) {
                ++line;
                column = 1;
            } else if (c == '\r') {
                ++column;  // the CR of a CR LF pair: the line's last column
            } else {
                break;
            }
            ++pos;
        }
        return pos;
    }

    // Into `t`, reused: every field a token of its type has is set (a Token
    // made anew costs its long double's x87 store and a stall after it).
    void Lex(Token& t)
    {
        SkipSpace();
        t.type = TokenType::EndOfFile;
        t.line = line_;
        t.column = column_;
        t.text = {};
        t.kindLetter = 0;
        if (AtEnd())
            return;
        const char c = text_[pos_];
        if (names::IsIdentifierStart(c)) {
            t.type = TokenType::Name;
            t.text = LexName();
        } else if (IsDigit(c) || c == '$' || (c == '-' && (IsDigit(At(pos_ + 1)) || At(pos_ + 1) == '$'))) {
            t.type = TokenType::Number;
            t.number = LexNumber(t.line, t.column);
        } else if (c == '\'' || c == '#') {
            t.type = TokenType::Text;
            LexText<false>(t);
        } else if (c == '{') {
            t.type = TokenType::Binary;
            LexBinary(t.line, t.column);
        } else if (std::string_view("=:[](),<>+").find(c) != std::string_view::npos) {
            t.type = TokenType::Symbol;
            t.text = text_.substr(pos_, 1);
            Advance();
        } else {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x21 && byte < 0x7F)
                Fail(line_, column_, std::string("unexpected character '") + c + "'");
            Fail(line_, column_, "unexpected character #" + std::to_string(byte));
        }
        return;
    }

    // A name is identifiers joined by dots: `Font.Name`, `Form1.Edit1`.
    void LexName(std::string& out) { out.assign(LexName()); }

    // Identifier characters and dots are never line breaks: one column each.
    std::string_view LexName()
    {
        const char* const text = text_.data();
        const std::size_t size = text_.size();
        const std::size_t start = pos_;
        std::size_t pos = pos_;
        for (;;) {
            while (pos < size && kIdentifierChar[static_cast<unsigned char>(text[pos])])
                ++pos;
            if (pos + 1 < size && text[pos] == '.' && names::IsIdentifierStart(text[pos + 1]))
                ++pos;
            else
                break;
        }
        pos_ = pos;
        column_ += static_cast<int>(pos - start);
        return text_.substr(start, pos - start);
    }

    // ---- numbers
    void RejectGluedCharacter()
    {
        if (!AtEnd() && (names::IsIdentifierChar(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == '$'))
            Fail(line_, column_, std::string("unexpected '") + text_[pos_] + "' in a number");
    }

    Number LexNumber(int line, int column)
    {
        const bool negative = text_[pos_] == '-';
        if (negative)
            Advance();
        if (At(pos_) == '$')
            return LexHex(negative, line, column);

        const std::size_t start = pos_;
        while (IsDigit(At(pos_)))
            Advance();
        bool isFloat = false;
        bool hasExponent = false;
        if (At(pos_) == '.') {
            Advance();
            if (!IsDigit(At(pos_)))
                Fail(line_, column_, "expected a digit after '.'");
            while (IsDigit(At(pos_)))
                Advance();
            isFloat = true;
        }
        if (At(pos_) == 'e' || At(pos_) == 'E') {
            Advance();
            if (At(pos_) == '+' || At(pos_) == '-')
                Advance();
            if (!IsDigit(At(pos_)))
                Fail(line_, column_, "expected a digit in the exponent");
            while (IsDigit(At(pos_)))
                Advance();
            isFloat = hasExponent = true;
        }
        const std::string digits(text_.substr(start, pos_ - start));
        char letter = 0;
        const int letterLine = line_, letterColumn = column_;
        if (std::string_view("sSdDtTcC").find(At(pos_)) != std::string_view::npos && !AtEnd()) {
            letter = static_cast<char>(text_[pos_] | 0x20);
            Advance();
        }
        RejectGluedCharacter();

        if (!isFloat && letter == 0)
            return LexDecimalInteger(digits, negative, line, column);
        if (letter == 'c') {
            if (hasExponent)
                Fail(letterLine, letterColumn, "a Currency value takes no exponent");
            return MakeCurrency(digits, negative, line, column);
        }
        return MakeFloat((negative ? "-" : "") + digits, letter, line, column);
    }

    Number LexDecimalInteger(const std::string& digits, bool negative, int line, int column)
    {
        std::uint64_t magnitude = 0;
        for (char d : digits) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                Fail(line, column, "integer out of range");
            magnitude = magnitude * 10 + digit;
        }
        return MakeInteger(Signed(magnitude, negative, line, column, "integer out of range"));
    }

    std::int64_t Signed(std::uint64_t magnitude, bool negative, int line, int column, const char* reason)
    {
        constexpr std::uint64_t limit = std::uint64_t{1} << 63;
        if (negative) {
            if (magnitude > limit)
                Fail(line, column, reason);
            return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                      : -static_cast<std::int64_t>(magnitude);
        }
        if (magnitude >= limit)
            Fail(line, column, reason);
        return static_cast<std::int64_t>(magnitude);
    }

    // `$` hex is a 64-bit pattern: up to 16 digits, read as two's complement.
    // Exactly 20 digits are an Extended's 80 bits, sign and exponent first.
    Number LexHex(bool negative, int line, int column)
    {
        Advance();
        std::uint8_t raw[10] = {};
        std::uint64_t value = 0;
        int count = 0;
        while (HexDigit(At(pos_)) >= 0) {
            if (++count > 20)
                Fail(line, column, "hex number longer than 20 digits");
            const int digit = HexDigit(text_[pos_]);
            // The 80 bits (raw[0] the lowest byte) shift left by one digit.
            for (int i = 9; i >= 0; --i)
                raw[i] = static_cast<std::uint8_t>(raw[i] << 4 | (i ? raw[i - 1] >> 4 : 0));
            raw[0] = static_cast<std::uint8_t>(raw[0] | digit);
            value = (value << 4) | static_cast<std::uint64_t>(digit);
            Advance();
        }
        if (count == 0)
            Fail(line_, column_, "expected a hex digit after '$'");
        RejectGluedCharacter();
        if (count == 20) {
            if (negative)
                Fail(line, column, "an Extended written as its 20 hex digits takes no sign");
            Number v;
            v.kind = ValueKind::Extended;
            v.extended = ExtendedFromBytes(raw);
            return v;
        }
        if (count > 16)
            Fail(line, column, "hex integer longer than 16 digits (an Extended's bits are exactly 20)");
        if (!negative)
            return MakeInteger(static_cast<std::int64_t>(value));
        return MakeInteger(Signed(value, true, line, column, "integer out of range"));
    }

    // Currency is read exactly from its digits: no float rounding in between.
    Number MakeCurrency(const std::string& digits, bool negative, int line, int column)
    {
        const std::size_t dot = digits.find('.');
        const std::string whole = digits.substr(0, dot);
        std::string fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
        if (fraction.size() > 4)
            Fail(line, column, "a Currency value has at most 4 decimals");
        fraction.resize(4, '0');
        std::uint64_t magnitude = 0;
        for (char d : whole + fraction) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                Fail(line, column, "Currency value out of range");
            magnitude = magnitude * 10 + digit;
        }
        Number v;
        v.kind = ValueKind::Currency;
        v.integer = Signed(magnitude, negative, line, column, "Currency value out of range");
        return v;
    }

    // Each kind is read at its own precision, so a Single is not rounded twice.
    // Underflow keeps the (denormal or zero) result; overflow is an error.
    Number MakeFloat(const std::string& number, char letter, int line, int column)
    {
        Number v;
        errno = 0;
        bool overflow = false;
        switch (letter) {
        case 0:
            v.kind = ValueKind::Extended;
            v.extended = strtold_l(number.c_str(), nullptr, CLocale());
            overflow = std::isinf(v.extended);
            break;
        case 's': {
            v.kind = ValueKind::Single;
            const float f = strtof_l(number.c_str(), nullptr, CLocale());
            v.real = f;
            overflow = std::isinf(f);
            break;
        }
        default:
            v.kind = letter == 'd' ? ValueKind::Double : ValueKind::Date;
            v.real = strtod_l(number.c_str(), nullptr, CLocale());
            overflow = std::isinf(v.real);
            break;
        }
        if (overflow)
            Fail(line, column, std::string(ValueKindName(v.kind)) + " value out of range");
        return v;
    }

    // ---- text
    // kDecode: also decode the pieces into the speculation (TakeText).
    template <bool kDecode>
    void LexText(Token& t)
    {
        t.start = pos_;
        int pieces = 0;
        bool plain = true;
        bool ascii = true;
        for (;;) {
            const int pieceLine = line_, pieceColumn = column_;
            if (At(pos_) == '\'') {
                if constexpr (kDecode)
                    Materialize();  // a piece before this one in the same token
                // The common piece after another, plain characters up to
                // its closing quote with no quote doubled, in one step.
                if constexpr (kDecode) {
                    if (speculating_ && !specWide_ && (pieces != 0 || specOut_ != specBegin_)) {
                        const char* const text = text_.data();
                        const std::size_t size = text_.size();
                        const std::size_t run = byteruns::QuotedAscii(text, pos_ + 1, size);
                        if (run < size && text[run] == '\'' && (run + 1 == size || text[run + 1] != '\'')) {
                            SpecAppend(text + pos_ + 1, run - pos_ - 1);
                            column_ += static_cast<int>(run + 1 - pos_);  // no line break in it
                            pos_ = run + 1;
                            ++pieces;
                            continue;
                        }
                    }
                }
                ++pos_;  // a quote: one column
                ++column_;
                ++pieces;
                // The first quoted piece of a text is copied only once the
                // text turns out to be more than that piece (a plain text
                // goes on as a view of the input).
                if constexpr (kDecode)
                    if (speculating_ && !specWide_ && specOut_ == specBegin_ && pieces == 1)
                        specLazy_ = true, lazyFrom_ = pos_;
                for (;;) {
                    // A run of plain characters: no line break, quote or
                    // non-ASCII byte, so one column each.
                    const std::size_t run = byteruns::QuotedAscii(text_.data(), pos_, text_.size());
                    if constexpr (kDecode)
                        if (speculating_ && !specLazy_)
                            SpecAppend(text_.data() + pos_, run - pos_);
                    column_ += static_cast<int>(run - pos_);
                    pos_ = run;
                    if (AtEnd() || text_[pos_] == '\n' || text_[pos_] == '\r')
                        Fail(pieceLine, pieceColumn, "unterminated text: a quote closes it on the same line");
                    if (text_[pos_] == '\'') {
                        Advance();
                        if (At(pos_) != '\'') {
                            if constexpr (kDecode)
                                lazyTo_ = pos_ - 1;
                            break;
                        }
                        plain = false;  // a doubled quote
                        if constexpr (kDecode) {
                            if (speculating_) {
                                lazyTo_ = pos_ - 1;
                                Materialize();
                            }
                        }
                    }
                    if (static_cast<unsigned char>(text_[pos_]) >= 0x80) {
                        // A run of non-ASCII characters, checked as UTF-8
                        // and taken whole: no line break inside, one column
                        // a byte.
                        ascii = false;
                        const std::size_t from = pos_;
                        const char* const text = text_.data();
                        const std::size_t size = text_.size();
                        std::size_t at = pos_;
                        for (;;) {
                            // Two-byte characters, the commonest, sixteen
                            // bytes at a time; any other one by one.
                            at = byteruns::TwoByteRun<0xC2, 0xDF>(text, at, size, size);
                            if (at == size || static_cast<unsigned char>(text[at]) < 0x80)
                                break;
                            char32_t ignored;
                            const std::size_t length = byteruns::Utf8At(text, at, size, ignored);
                            if (length == 0) {
                                column_ += static_cast<int>(at - from);
                                Fail(line_, column_,
                                     "byte #" + std::to_string(static_cast<unsigned char>(text_[at])) +
                                         " in quoted text is not UTF-8; the file must be UTF-8");
                            }
                            at += length;
                            if (at == size || static_cast<unsigned char>(text[at]) < 0x80)
                                break;
                        }
                        if constexpr (kDecode) {
                            specNonAscii_ = true;
                            if (speculating_ && !specLazy_)
                                SpecAppend(text_.data() + from, at - from);
                        }
                        pos_ = at;
                        column_ += static_cast<int>(at - from);
                        continue;
                    }
                    if constexpr (kDecode)
                        if (speculating_ && !specLazy_)
                            SpecAppend(text_.data() + pos_, 1);  // the doubled quote's second
                    Advance();
                }
            } else if (At(pos_) == '#') {
                if constexpr (kDecode)
                    Materialize();
                // `#n` codes one after another: no line break among them,
                // one column for each character, so a column is worked out
                // from the offset for a fault only.
                plain = false;
                const char* const text = text_.data();
                const std::size_t size = text_.size();
                std::size_t pos = pos_;
                const auto columnAt = [this](std::size_t at) { return column_ + static_cast<int>(at - pos_); };
                // The speculation's place, local in the loops (none to
                // write bytes at in the wide mode).
                char* out = specOut_;
                char* limit = speculating_ && !specWide_ ? specLimit_ : specOut_;
                for (;;) {
                    // The common codes in a loop of their own, each mode
                    // its own; what it leaves (a code of another kind, a
                    // longer one, a fault, the text's last bytes) one at a
                    // time below.
                    if constexpr (kDecode) {
                        if (speculating_ && specWide_)
                            pos = CommonCodes<kIntoWide>(text, size, pos, out, limit);
                        else if (speculating_)
                            pos = CommonCodes<kIntoBytes>(text, size, pos, out, limit);
                        else
                            pos = CommonCodes<kIntoNothing>(text, size, pos, out, limit);
                    } else {
                        pos = CommonCodes<kIntoNothing>(text, size, pos, out, limit);
                    }
                    if (pos == size || text[pos] != '#')
                        break;
                    const std::size_t codeStart = pos;
                    ++pos;
                    if (pos == size || !IsDigit(text[pos]))
                        Fail(line_, columnAt(pos), "expected a decimal character code after '#'");
                    std::uint32_t code = 0;
                    while (pos < size && IsDigit(text[pos])) {
                        code = code * 10 + static_cast<std::uint32_t>(text[pos] - '0');
                        if (code > 0x10FFFF)
                            Fail(line_, columnAt(codeStart), "character code above 1114111");
                        ++pos;
                    }
                    if constexpr (kDecode) {
                        if (code < 0x80 && out != limit) {
                            *out++ = static_cast<char>(code);
                        } else if (speculating_ && specWide_) {
                            PutWide(code);
                        } else if (speculating_) {
                            specOut_ = out;
                            SpecCode(code);
                            out = specOut_;
                            limit = speculating_ && !specWide_ ? specLimit_ : specOut_;
                        }
                    }
                }
                if constexpr (kDecode)
                    specOut_ = out;
                column_ = columnAt(pos);
                pos_ = pos;
            } else {
                break;
            }
        }
        t.end = pos_;
        if constexpr (kDecode)
            specEnd_ = pos_;
        t.plain = plain && pieces == 1;
        t.ascii = ascii;
        if (names::IsIdentifierStart(At(pos_))) {
            t.kindLine = line_;
            t.kindColumn = column_;
            const char letter = static_cast<char>(text_[pos_] | 0x20);
            if (std::string_view("aluw").find(letter) == std::string_view::npos ||
                names::IsIdentifierChar(At(pos_ + 1)))
                Fail(line_, column_, "unknown text kind letter; use a, l, u or w");
            t.kindLetter = letter;
            Advance();
        }
    }

public:
    // The text from `first` to `last` when it is one quoted piece without a
    // doubled quote and not of kind w: its bytes as they stand in the text.
    std::optional<std::string_view> PlainText(const Token& first, const Token& last) const
    {
        if (first.start != last.start || !first.plain || last.kindLetter == 'w')
            return std::nullopt;
        return text_.substr(first.start + 1, first.end - first.start - 2);
    }

    // Where the next character is (after TakeSymbol, NextChar and the like
    // skipped white space).
    int Line() const { return line_; }
    int Column() const { return column_; }

    // Decodes the text from `first` to `last` (the pieces of both and of
    // every text between them, joined by `+`), checked by LexText already,
    // as the kind `letter` reads it. Without a letter, a `#n` code above 127
    // makes it WString (the codes are UTF-16 code units, as the design tools
    // write them); otherwise non-ASCII bytes make it UTF8String.
    // The bytes of the byte kinds go to a buffer of the lexer's, returned;
    // kind w to v.wide. v.kind is the kind.
    std::string_view DecodeText(const Token& first, const Token& last, char letter, FormValue& v)
    {
        // A code above 127 that the speculation saw in it makes it WString
        // from the start.
        // (The speculation stops at that code, but its bounds are this text's.)
        if (letter == 0 && specHighCode_ && specStart_ == first.start && specEnd_ == last.end)
            letter = 'w';
        // A long text's UTF-8 bytes in the speculation are not its UTF-16
        // value: their room goes before the value takes its own.
        if (letter == 'w' && static_cast<std::size_t>(specLimit_ - specBegin_) > kKeptSpeculation) {
            speculating_ = false;
            spec_.reset();
            specBegin_ = specOut_ = specLimit_ = nullptr;
        }
        v.text.clear();
        v.wide.clear();
        v.kind = letter == 'w'   ? ValueKind::WString
                 : letter == 'a' ? ValueKind::String
                 : letter == 'l' ? ValueKind::LString
                                 : ValueKind::UTF8String;
        // The value is never longer than its text: its room is taken once,
        // not grown character by character, and not zeroed.
        const std::size_t bound = last.end - first.start;
        if (letter != 'w' && bound > decodedRoom_) {
            decoded_.reset();
            decoded_.reset(new char[bound]);
            decodedRoom_ = bound;
        }
        char* const start = decoded_.get();
        char* out = start;
        const auto putUtf8 = [&out](char32_t c) { out = PutUtf8(out, c); };
        // Kind w: the code units of `#n` codes gather here and join the
        // value a block at a time; the value's room is taken once for the
        // most units the text can hold (one a byte), of which only the
        // pages it fills are ever touched.
        char16_t units[1024];
        std::size_t unitCount = 0;
        const auto flushUnits = [&] {
            v.wide.append(units, unitCount);
            unitCount = 0;
        };
        if (letter == 'w')
            v.wide.reserve(bound);
        // Faults name the line and column of their piece, found from its
        // offset only when there is a fault.
        const auto failAt = [&](std::size_t at, const char* reason) {
            const auto [line, column] = LineColumnAt(first, at);
            Fail(line, column, reason);
        };
        // A high surrogate code waiting for the low one that may follow.
        std::uint32_t high = 0;
        std::size_t highAt = 0;
        const auto loneSurrogate = [&] {
            failAt(highAt, "lone surrogate code in UTF-8 text; write it in text of kind w");
        };
        std::string quoted;  // one quoted piece, for kind w
        std::size_t i = first.start;
        const std::size_t end = last.end;
        const char* const text = text_.data();
        while (i < end) {
            const std::size_t piece = i;
            const char c = text[i];
            if (c == '\'') {
                if (high != 0)
                    loneSurrogate();
                ++i;
                if (letter == 'w')
                    quoted.clear();
                for (;;) {
                    // The run up to the next quote, checked by LexText already.
                    const std::size_t run = text_.find('\'', i);
                    if (letter == 'w') {
                        quoted.append(text + i, run - i);
                    } else {
                        std::memcpy(out, text + i, run - i);
                        out += run - i;
                    }
                    i = run + 1;
                    if (i < end && text[i] == '\'') {
                        if (letter == 'w')
                            quoted += '\'';  // a doubled quote
                        else
                            *out++ = '\'';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (letter == 'w') {
                    flushUnits();
                    if (!utf::Utf8ToUtf16(quoted, v.wide))
                        failAt(piece, "text of kind w is not valid UTF-8");
                }
            } else if (c == '#') {
                ++i;
                std::uint32_t code = 0;
                while (i < end && IsDigit(text[i]))
                    code = code * 10 + static_cast<std::uint32_t>(text[i++] - '0');
                if (letter == 0 && code >= 0x80) {
                    // A code above 127: WString, decoded anew; a long text's
                    // bytes so far go.
                    if (decodedRoom_ > kKeptSpeculation) {
                        decoded_.reset();
                        decodedRoom_ = 0;
                    }
                    return DecodeText(first, last, 'w', v);
                }
                if (letter == 'w') {
                    if (unitCount + 2 > std::size(units))
                        flushUnits();
                    unitCount = static_cast<std::size_t>(PutUnits(units + unitCount, code) - units);
                } else if (letter == 'a' || letter == 'l') {
                    if (code > 255)
                        failAt(piece, "character code above 255 in byte text (kind a or l)");
                    *out++ = static_cast<char>(code);
                } else if (high != 0) {
                    // A pair as UTF-16 editors write it: one character.
                    const char32_t pair = utf::CombineSurrogates(high, code);
                    if (pair == 0)
                        loneSurrogate();
                    putUtf8(pair);
                    high = 0;
                } else if (code < 0x80) {
                    *out++ = static_cast<char>(code);
                } else if (code >= 0xD800 && code < 0xDC00) {
                    high = code;
                    highAt = piece;
                } else if (utf::IsSurrogate(code)) {
                    failAt(piece, "lone surrogate code in UTF-8 text; write it in text of kind w");
                } else {
                    putUtf8(code);
                }
            } else {
                ++i;  // white space and `+` between the texts
            }
        }
        flushUnits();
        if (high != 0)
            loneSurrogate();
        const std::string_view bytes(start, static_cast<std::size_t>(out - start));
        if (letter == 0) {
            unsigned char any = 0;
            for (const char ch : bytes)
                any |= static_cast<unsigned char>(ch);
            if (any < 0x80)
                v.kind = bytes.size() <= 255 ? ValueKind::String : ValueKind::LString;
        }
        return bytes;
    }

    // The line and column of the byte at `at`, counted from the token
    // `from` (at or before it) as Advance counts them.
    std::pair<int, int> LineColumnAt(const Token& from, std::size_t at) const
    {
        int line = from.line, column = from.column;
        for (std::size_t j = from.start; j < at; ++j) {
            if (text_[j] == '\n' || (text_[j] == '\r' && At(j + 1) != '\n')) {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return {line, column};
    }

private:
    // ---- the speculation: a text decoded as TakeText lexes it
    static constexpr std::size_t kKeptSpeculation = std::size_t{1} << 20;  // bytes of room
    void StartSpeculation(std::size_t start)
    {
        speculating_ = true;
        specWide_ = false;
        specStart_ = start;
        specOut_ = specBegin_;
        specLazy_ = false;
        specNonAscii_ = false;
        specHighCode_ = false;
    }

    // Room for `count` more bytes: the room doubles, so a long text grows
    // a few times, not once for every piece.
    void SpecReserve(std::size_t count)
    {
        const auto used = static_cast<std::size_t>(specOut_ - specBegin_);
        const auto room = static_cast<std::size_t>(specLimit_ - specBegin_);
        if (room - used >= count)
            return;
        const std::size_t bigger = std::max({room * 2, used + count, std::size_t{4096}});
        // realloc: a large block grows by moving its pages, not by copying
        // them into a second block, so the peak is the text, not twice it.
        char* const grown = static_cast<char*>(std::realloc(spec_.get(), bigger));
        if (grown == nullptr)
            throw std::bad_alloc();
        (void)spec_.release();  // realloc has freed or kept it
        spec_.reset(grown);
        specBegin_ = grown;
        specOut_ = specBegin_ + used;
        specLimit_ = specBegin_ + bigger;
    }

    [[gnu::always_inline]] void SpecAppend(const char* bytes, std::size_t count)
    {
        if (specWide_) {
            WideAppend(bytes, count);
            return;
        }
        SpecReserve(count);
        // Most pieces are a few bytes: copied without a call.
        byteruns::Copy(specOut_, bytes, count);
        specOut_ += count;
    }

    // The first quoted piece, copied now that more than it follows.
    void Materialize()
    {
        if (!specLazy_)
            return;
        specLazy_ = false;
        SpecAppend(text_.data() + lazyFrom_, lazyTo_ - lazyFrom_);
    }

    // A `#n` code as UTF-8 (kinds 0 and u); a surrogate code ends the
    // speculation, which DecodeText then does as the kind has it.
    void SpecCode(std::uint32_t code)
    {
        // A code above 127 makes the text WString, or byte text that holds
        // it as a byte (a, l), unless a letter u follows; only that letter
        // could use the UTF-8 decoded so far, and it is decoded anew then.
        if (code >= 0x80) {
            specHighCode_ = true;
            specNonAscii_ = true;
            // Without a letter, or with w, the text is WString: its code
            // units are gathered from here on, in the same pass, when
            // what came before is short (it is held twice for a moment).
            if (static_cast<std::size_t>(specOut_ - specBegin_) > kKeptSpeculation) {
                speculating_ = false;
                return;
            }
            StartWide();
            PutWide(code);
            return;
        }
        SpecReserve(4);
        specOut_ = PutUtf8(specOut_, code);
    }

    // ---- the wide mode: the speculation as UTF-16 code units, which join
    // wide_ a block at a time. Its room is taken once for the most units
    // the rest of the text can make (one a byte), of which only the pages
    // it fills are ever touched.
    [[gnu::noinline]] void StartWide()
    {
        wide_.clear();
        wide_.reserve(text_.size() - specStart_);
        wideCount_ = 0;
        // What was decoded so far: UTF-8 that LexText has checked.
        WideAppend(specBegin_, static_cast<std::size_t>(specOut_ - specBegin_));
        specOut_ = specBegin_;
        specWide_ = true;
    }

    void FlushWide()
    {
        wide_.append(wideBlock_, wideCount_);
        wideCount_ = 0;
    }

    // A `#n` code as its UTF-16 code units: two for one above U+FFFF.
    void PutWide(std::uint32_t code)
    {
        if (wideCount_ + 2 > std::size(wideBlock_)) [[unlikely]]
            FlushWide();
        wideCount_ = static_cast<std::size_t>(PutUnits(wideBlock_ + wideCount_, code) - wideBlock_);
    }

    // `code` as UTF-16 code units at `u`, which has room for two: the place
    // after them.
    static char16_t* PutUnits(char16_t* u, std::uint32_t code)
    {
        if (code < 0x10000) {
            *u++ = static_cast<char16_t>(code);
        } else {
            *u++ = static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10));
            *u++ = static_cast<char16_t>(0xDC00 | ((code - 0x10000) & 0x3FF));
        }
        return u;
    }

    // The common run of `#n` codes, each of one to five digits, at `pos`:
    // the place after them, and what they decode to, by the mode: nothing,
    // bytes at `out` (codes below 128 while there is room, up to `limit`),
    // or UTF-16 code units into wideBlock_. Anything else (a code of
    // another kind, a longer one, a fault, the text's last six bytes) is
    // left to the caller.
    enum Into { kIntoNothing, kIntoBytes, kIntoWide };
    template <Into kInto>
    std::size_t CommonCodes(const char* text, std::size_t size, std::size_t pos, char*& out, const char* limit)
    {
        const auto digit = [text](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) - '0';
        };
        char16_t* u = wideBlock_ + wideCount_;
        char16_t* const full = wideBlock_ + std::size(wideBlock_) - 2;
        char* o = out;
        // '#', up to five digits and the byte after them before the end.
        while (size - pos > 6 && text[pos] == '#') {
            const std::uint32_t d0 = digit(pos + 1), d1 = digit(pos + 2);
            std::uint32_t code;
            std::size_t length;
            if (d0 > 9) {
                break;
            } else if (d1 > 9) {
                code = d0, length = 1;
            } else if (const std::uint32_t d2 = digit(pos + 3); d2 > 9) {
                code = d0 * 10 + d1, length = 2;
            } else if (const std::uint32_t d3 = digit(pos + 4); d3 > 9) {
                code = d0 * 100 + d1 * 10 + d2, length = 3;
            } else if (const std::uint32_t d4 = digit(pos + 5); d4 > 9) {
                code = d0 * 1000 + d1 * 100 + d2 * 10 + d3, length = 4;
            } else if (digit(pos + 6) > 9) {
                code = d0 * 10000 + d1 * 1000 + d2 * 100 + d3 * 10 + d4, length = 5;
            } else {
                break;
            }
            if constexpr (kInto == kIntoBytes) {
                if (code >= 0x80 || o == limit)
                    break;
                *o++ = static_cast<char>(code);
            } else if constexpr (kInto == kIntoWide) {
                if (u > full) [[unlikely]] {
                    wideCount_ = static_cast<std::size_t>(u - wideBlock_);
                    FlushWide();
                    u = wideBlock_;
                }
                u = PutUnits(u, code);
            }
            pos += 1 + length;
        }
        if constexpr (kInto == kIntoBytes)
            out = o;
        if constexpr (kInto == kIntoWide)
            wideCount_ = static_cast<std::size_t>(u - wideBlock_);
        return pos;
    }

    // Checked UTF-8 as UTF-16 code units.
    [[gnu::noinline]] void WideAppend(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count;) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte < 0x80) {
                if (wideCount_ == std::size(wideBlock_)) [[unlikely]]
                    FlushWide();
                wideBlock_[wideCount_++] = byte;
                ++i;
                continue;
            }
            char32_t c = 0;
            i += byteruns::Utf8At(bytes, i, count, c);
            PutWide(c);
        }
    }

    // `c` as UTF-8 at `out`, which has room for 4 bytes: the place after it.
    static char* PutUtf8(char* out, char32_t c)
    {
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<char>(0xF0 | (c >> 18));
            *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    }

    // ---- binary: hex digit pairs between braces, white space anywhere
    // Into binary_, which has room for half the rest of the text: the value
    // is never longer.
    void LexBinary(int line, int column)
    {
        Advance();
        const std::size_t bound = (text_.size() - pos_) / 2 + 1;
        if (bound > binaryRoom_) {
            binary_.reset();
            binary_.reset(new std::uint8_t[bound]);
            binaryRoom_ = bound;
        }
        std::uint8_t* const start = binary_.get();
        std::uint8_t* out = start;
        int high = -1;
        for (;;) {
            // Whole pairs of digits, the common case, one column each.
            if (high < 0) {
                const char* const text = text_.data();
                const std::size_t size = text_.size();
                std::size_t pos = pos_;
                while (pos + 1 < size) {
                    const int h = kHexDigit[static_cast<unsigned char>(text[pos])];
                    const int l = kHexDigit[static_cast<unsigned char>(text[pos + 1])];
                    if ((h | l) < 0)
                        break;
                    *out++ = static_cast<std::uint8_t>(h << 4 | l);
                    pos += 2;
                }
                column_ += static_cast<int>(pos - pos_);
                pos_ = pos;
            }
            SkipSpace();
            if (AtEnd())
                Fail(line, column, "expected '}' to close the binary value");
            if (text_[pos_] == '}') {
                if (high >= 0)
                    Fail(line_, column_, "odd number of hex digits in the binary value");
                Advance();
                binarySize_ = static_cast<std::size_t>(out - start);
                return;
            }
            const int digit = HexDigit(text_[pos_]);
            if (digit < 0)
                Fail(line_, column_, "expected a hex digit or '}' in the binary value");
            if (high < 0) {
                high = digit;
            } else {
                *out++ = static_cast<std::uint8_t>(high << 4 | digit);
                high = -1;
            }
            Advance();
        }
    }

    std::string_view text_;
    std::string_view file_;
    std::unique_ptr<std::uint8_t[]> binary_;  // the bytes of the last Binary token
    std::size_t binaryRoom_ = 0;
    std::size_t binarySize_ = 0;
    std::unique_ptr<char[]> decoded_;  // the bytes of the last text decoded
    std::size_t decodedRoom_ = 0;
    // The speculation: the text that TakeText lexes, from specStart_ to
    // specEnd_, decoded into spec_ as far as specOut_ (the first quoted
    // piece, lazyFrom_ to lazyTo_, not yet while specLazy_).
    struct FreeBytes {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeBytes> spec_;
    char* specBegin_ = nullptr;
    char* specOut_ = nullptr;
    char* specLimit_ = nullptr;
    std::size_t specStart_ = 0;
    std::size_t specEnd_ = 0;
    std::size_t lazyFrom_ = 0;
    std::size_t lazyTo_ = 0;
    bool speculating_ = false;
    bool specLazy_ = false;
    bool specNonAscii_ = false;  // a byte above 127 in it
    bool specHighCode_ = false;  // a code above 127 in it
    // The wide mode: the speculation goes on as UTF-16 code units, in
    // wide_ and then wideBlock_.
    bool specWide_ = false;
    std::u16string wide_;
    char16_t wideBlock_[1024];
    std::size_t wideCount_ = 0;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    Token next_;
    bool peeked_ = false;
};

// ---- the parser ---------------------------------------------------------------
class Parser {
public:
    Parser(std::string_view text, std::string_view file, FormVisitor& visitor)
        : lex_(text, file), visitor_(visitor)
    {
    }

    void ParseRoot()
    {
        const Token& first = lex_.Peek();
        if (!IsObjectKeyword(first))
            Fail(first, "expected 'object', 'inherited' or 'inline'");
        ParseObject(1);
        const Token& rest = lex_.Peek();
        if (rest.type != TokenType::EndOfFile)
            Fail(rest, "unexpected text after the root object's 'end'");
    }

private:
    [[noreturn]] void Fail(const Token& t, const std::string& reason) const
    {
        lex_.Fail(t.line, t.column, reason);
    }

    static bool IsWord(const Token& t, std::string_view word)
    {
        return t.type == TokenType::Name && names::Same(t.text, word);
    }
    static bool IsSymbol(const Token& t, char c) { return t.type == TokenType::Symbol && t.text[0] == c; }
    static bool IsObjectKeyword(const Token& t)
    {
        return IsWord(t, "object") || IsWord(t, "inherited") || IsWord(t, "inline");
    }

    // to.assign(from), without the call to the string's general replace when
    // the length stays (objects one after another often have names and
    // classes of one length).
    static void AssignName(std::string& to, std::string_view from)
    {
        if (to.size() != from.size())
            to.assign(from);
        else if (!from.empty())
            std::memcpy(to.data(), from.data(), from.size());
    }

    void CheckDepth(const Token& at, int depth) const
    {
        if (depth > kMaxFormDepth)
            Fail(at, "nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");
    }

    // Names are stored as short strings in the binary stream.
    std::string TakeName(const char* expected)
    {
        Token t = lex_.Take();
        if (t.type != TokenType::Name)
            Fail(t, expected);
        if (t.text.size() > 255)
            Fail(t, "name longer than 255 bytes");
        return std::string(t.text);
    }

    // TakeName as a view of the text.
    std::string_view TakeNameView(const char* expected)
    {
        if (std::string_view name; lex_.TakeShortName(name))
            return name;
        const Token t = lex_.Take();
        if (t.type != TokenType::Name)
            Fail(t, expected);
        if (t.text.size() > 255)
            Fail(t, "name longer than 255 bytes");
        return t.text;  // a Name token's text is a view of the text
    }

    // TakeName, without a token where the name is short.
    std::string TakeShortName(const char* expected)
    {
        if (std::string_view name; lex_.TakeShortName(name))
            return std::string(name);
        return TakeName(expected);
    }

    void Expect(char symbol, const char* reason)
    {
        const Token t = lex_.Take();
        if (!IsSymbol(t, symbol))
            Fail(t, reason);
    }

    FormValue TakeInteger(const char* expected)
    {
        Token t = lex_.Take();
        if (t.type != TokenType::Number || !t.number.IsInteger())
            Fail(t, expected);
        return t.number.Value();
    }

    // ---- objects
    void ParseObject(int depth)
    {
        const Token keyword = lex_.Take();
        ParseObject(depth, keyword.text, keyword.line, keyword.column);
    }

    // The object whose keyword (`object`, `inherited` or `inline`, at
    // `line` and `column`) has just been taken.
    void ParseObject(int depth, std::string_view keyword, int line, int column)
    {
        if (depth > kMaxFormDepth)
            lex_.Fail(line, column, "nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");
        // One header reused for every object: the visitor takes it in
        // BeginObject, before any child is read; the names stay as views of
        // the text for the message below.
        FormObject& object = header_;
        object.hasPrefix = false;
        object.flags = 0;
        object.childPos.reset();
        if (names::Same(keyword, "inherited")) {
            object.hasPrefix = true;
            object.flags = FormObject::Inherited;
        } else if (names::Same(keyword, "inline")) {
            object.hasPrefix = true;
            object.flags = FormObject::Inline;
        }

        // The keyword was peeked and taken: the rest goes without tokens
        // where it can (a fault takes the way through tokens).
        std::string_view name, className;
        if (lex_.TakeSymbol(':')) {
            className = TakeNameView("expected a class name after ':'");
        } else {
            const std::string_view first = TakeNameView("expected an object name or a class name");
            if (lex_.TakeSymbol(':')) {
                name = first;
                className = TakeNameView("expected a class name after ':'");
            } else {
                className = first;
            }
        }
        AssignName(object.name, name);
        AssignName(object.className, className);
        if (lex_.TakeSymbol('[')) {
            object.hasPrefix = true;
            object.flags |= FormObject::ChildPos;
            object.childPos = TakeInteger("expected an integer child position after '['");
            Expect(']', "expected ']' after the child position");
        }
        visitor_.BeginObject(object);

        for (;;) {
            // A name next, lexed once: `end`, a child's keyword, or a
            // property with its '='. Anything else goes back and takes the
            // way through tokens, which gives the message.
            if (lex_.AtNameStart()) {
                const Lexer::Mark mark = lex_.Here();
                if (std::string_view word; lex_.TakeShortNameHere(word)) {
                    if (IsKeyword(word, "end")) {
                        visitor_.EndObject();
                        return;
                    }
                    if (IsKeyword(word, "object") || IsKeyword(word, "inherited") || IsKeyword(word, "inline")) {
                        ParseObject(depth + 1, word, mark.line, mark.column);
                        continue;
                    }
                    if (!IsKeyword(word, "item") && lex_.TakeSymbol('=')) {
                        visitor_.Property(word, 0);
                        ParseValue(depth);
                        continue;
                    }
                    lex_.Back(mark);
                }
            }
            const Token& t = lex_.Peek();
            if (IsWord(t, "end")) {
                lex_.Take();
                visitor_.EndObject();
                return;
            }
            if (IsObjectKeyword(t)) {
                ParseObject(depth + 1);
            } else if (t.type == TokenType::Name) {
                ParseProperty(depth);
            } else if (t.type == TokenType::EndOfFile) {
                Fail(t, "expected 'end' to close object '" + std::string(name.empty() ? className : name) + "'");
            } else {
                Fail(t, "expected a property name, an object or 'end'");
            }
        }
    }

    void ParseProperty(int depth)
    {
        const std::string name = TakeName("expected a property name");
        Expect('=', "expected '=' after property name");
        visitor_.Property(name, 0);
        ParseValue(depth);
    }

    // ---- values
    void ParseValue(int depth)
    {
        // The common values without a token.
        const int next = lex_.NextChar();
        if (std::int64_t small; lex_.TakeSmallInteger(small)) {
            visitor_.Integers({&small, 1}, 0);
            return;
        }
        if (next == '\'' || next == '#') {
            if (!TakeLonePlainText()) {
                lex_.TakeText(firstPiece_);
                ParseText(firstPiece_);
            }
            return;
        }
        if (next == '[' && lex_.TakeSymbol('[')) {
            ParseSet();
            return;
        }
        if (next > 0 && names::IsIdentifierStart(static_cast<char>(next))) {
            const int line = lex_.Line(), column = lex_.Column();
            if (std::string_view name; lex_.TakeShortName(name)) {
                Word(name, line, column);
                return;
            }
        }
        Token t = lex_.Take();
        switch (t.type) {
        case TokenType::Number:
            // One value reused: only its numeric fields are ever set.
            number_.kind = t.number.kind;
            number_.integer = t.number.integer;
            number_.extended = t.number.extended;
            number_.real = t.number.real;
            visitor_.Scalar(number_);
            return;
        case TokenType::Binary:
            visitor_.BinaryData(lex_.BinaryBytes(), 0);
            return;
        case TokenType::Text:
            ParseText(t);
            return;
        case TokenType::Name:
            Word(t.text, t.line, t.column);
            return;
        case TokenType::Symbol:
            if (t.text[0] == '[') {
                ParseSet();
                return;
            }
            if (t.text[0] == '(') {
                ParseList(t, depth + 1);
                return;
            }
            if (t.text[0] == '<') {
                ParseCollection(t, depth + 1);
                return;
            }
            break;
        case TokenType::EndOfFile:
            break;
        }
        Fail(t, "expected a value");
    }

    // A name as a value: True, False, nil or an identifier.
    void Word(std::string_view text, int line, int column)
    {
        FormValue& v = word_;  // reused: only its kind and text are ever set
        v.text.clear();
        if (IsKeyword(text, "true")) {
            v.kind = ValueKind::True;
        } else if (IsKeyword(text, "false")) {
            v.kind = ValueKind::False;
        } else if (IsKeyword(text, "nil")) {
            v.kind = ValueKind::Nil;
        } else if (IsKeywordText(text)) {
            // A keyword here means the value was left out: `Left =` before `end`.
            lex_.Fail(line, column, "expected a value before '" + std::string(text) + "'");
        } else {
            if (text.size() > 255)
                lex_.Fail(line, column, "identifier longer than 255 bytes");
            visitor_.Text(ValueKind::Ident, text, 0);
            return;
        }
        visitor_.Scalar(v);
    }

    void ParseSet()
    {
        visitor_.BeginSet(0);
        if (lex_.TakeSymbol(']')) {  // nothing is peeked here: '[' was just taken
            visitor_.EndSet();
            return;
        }
        for (;;) {
            // Most elements come in runs; what a run leaves goes one at a
            // time.
            bool afterComma = false;
            const std::size_t count = lex_.TakeSetRun(setRun_, std::size(setRun_), afterComma);
            if (count != 0)
                visitor_.SetElements({setRun_, count});
            if (count == 0 || afterComma) {
                if (std::string_view element; lex_.TakeShortName(element))
                    visitor_.SetElement(element);
                else
                    visitor_.SetElement(TakeName("expected a set element name"));
            }
            if (lex_.TakeSymbol(','))
                continue;
            if (lex_.TakeSymbol(']')) {
                visitor_.EndSet();
                return;
            }
            const Token t = lex_.Take();
            if (IsSymbol(t, ']')) {
                visitor_.EndSet();
                return;
            }
            if (!IsSymbol(t, ','))
                Fail(t, "expected ',' or ']' in the set");
        }
    }

    void ParseList(const Token& open, int depth)
    {
        CheckDepth(open, depth);
        visitor_.BeginList(0);
        for (;;) {
            const int next = lex_.NextChar();
            if ((next >= '0' && next <= '9') || next == '-') {
                // No token to peek for the common case, small integers, a
                // run at a time.
                if (const std::size_t count = lex_.TakeIntegerRun(run_, std::size(run_)); count != 0)
                    visitor_.Integers({run_, count}, 0);
                else
                    ParseValue(depth);
                continue;
            }
            if (next == '\'' || next == '#') {
                // Nor for a text; string lists' lines a run at a time.
                if (const std::size_t count = lex_.TakeLonePlainTexts(texts_, std::size(texts_)); count != 0) {
                    visitor_.Strings({texts_, count}, 0);
                } else if (!TakeLonePlainText()) {
                    lex_.TakeText(firstPiece_);
                    ParseText(firstPiece_);
                }
                continue;
            }
            const Token& t = lex_.Peek();
            if (IsSymbol(t, ')')) {
                lex_.Take();
                visitor_.EndList();
                return;
            }
            if (t.type == TokenType::EndOfFile)
                Fail(t, "expected ')' to close the list");
            ParseValue(depth);
        }
    }

    void ParseCollection(const Token& open, int depth)
    {
        CheckDepth(open, depth);
        visitor_.BeginCollection(0);
        for (;;) {
            // `>` and a plain `item` without tokens; anything else through
            // them.
            if (lex_.TakeSymbol('>')) {
                visitor_.EndCollection();
                return;
            }
            const FormValue* order = nullptr;  // order_ when the item has one
            if (!lex_.TakeKeyword("item")) {
                Token t = lex_.Take();
                if (IsSymbol(t, '>')) {
                    visitor_.EndCollection();
                    return;
                }
                if (IsSymbol(t, '[')) {
                    order_ = TakeInteger("expected an integer order after '['");
                    order = &order_;
                    Expect(']', "expected ']' after the item's order");
                    t = lex_.Take();
                }
                if (!IsWord(t, "item"))
                    Fail(t, "expected 'item' or '>' in the collection");
            }
            visitor_.BeginItem(order);
            for (;;) {
                // A name next, lexed once: `end`, or a property with its
                // '='; anything else goes back to the way through tokens.
                if (lex_.AtNameStart()) {
                    const Lexer::Mark mark = lex_.Here();
                    if (std::string_view word; lex_.TakeShortNameHere(word)) {
                        if (IsKeyword(word, "end"))
                            break;
                        if (!IsKeywordText(word) && lex_.TakeSymbol('=')) {
                            visitor_.Property(word, 0);
                            ParseValue(depth);
                            continue;
                        }
                        lex_.Back(mark);
                    }
                }
                const Token& p = lex_.Peek();
                if (IsWord(p, "end")) {
                    lex_.Take();
                    break;
                }
                if (p.type != TokenType::Name)
                    Fail(p, "expected a property name or 'end' in the collection item");
                ParseProperty(depth);
            }
            visitor_.EndItem();
        }
    }

    // ---- text kinds: `+` joins text values; the last one's letter decides.
    // To the visitor: one quoted piece as a view of the text, anything else
    // decoded into text_, one value reused for every text.
    void ParseText(const Token& first)
    {
        const Token* last = &first;
        Token& more = lastPiece_;  // the last piece after a '+'
        for (;;) {
            if (!lex_.TakeSymbol('+')) {
                // A plain text cannot fail to decode, so the token after it
                // may wait for whoever reads it: a fault in it is the same
                // there. Any other text peeks it, so that its fault comes
                // before a fault in decoding, as the text's order has them.
                if (lex_.PlainText(first, *last))
                    break;
                if (!IsSymbol(lex_.Peek(), '+'))
                    break;
                lex_.Take();
            }
            if (last->kindLetter != 0)
                lex_.Fail(last->kindLine, last->kindColumn,
                          "a text kind letter must end the whole text, after its last '+' piece");
            if (lex_.TakeText(more, last)) {
                last = &more;
                continue;
            }
            Token next = lex_.Take();
            if (next.type != TokenType::Text)
                Fail(next, "expected text after '+'");
            more = next;
            last = &more;
        }
        if (const std::optional<std::string_view> plain = lex_.PlainText(first, *last)) {
            visitor_.Text(TextKind(last->kindLetter, first.ascii, plain->size()), *plain, 0);
            return;
        }
        if (lex_.DecodedWide(first, *last, text_.wide)) {
            text_.kind = ValueKind::WString;
            visitor_.Scalar(text_);
            return;
        }
        if (ValueKind kind; const std::optional<std::string_view> decoded = lex_.Decoded(first, *last, kind)) {
            visitor_.Text(kind, *decoded, 0);
            return;
        }
        const std::string_view bytes = lex_.DecodeText(first, *last, last->kindLetter, text_);
        if (text_.kind == ValueKind::WString)
            visitor_.Scalar(text_);
        else
            visitor_.Text(text_.kind, bytes, 0);
    }

    // A text of one plain quoted piece, to the visitor as ParseText gives it
    // (kind 0, ASCII): true when it was there.
    bool TakeLonePlainText()
    {
        std::string_view bytes;
        if (!lex_.TakeLonePlainText(bytes))
            return false;
        visitor_.Text(TextKind(0, true, bytes.size()), bytes, 0);
        return true;
    }

    // The kind of a text of `size` bytes with this letter (DecodeText's rule
    // for all but w).
    static ValueKind TextKind(char letter, bool ascii, std::size_t size)
    {
        if (letter == 'a')
            return ValueKind::String;
        if (letter == 'l')
            return ValueKind::LString;
        if (letter == 'u' || !ascii)
            return ValueKind::UTF8String;
        return size <= 255 ? ValueKind::String : ValueKind::LString;
    }

    Lexer lex_;
    FormVisitor& visitor_;
    FormObject header_;  // the object being begun
    FormValue number_;
    FormValue word_;
    FormValue text_;
    FormValue order_;   // a collection item's order
    Token firstPiece_;  // a text's first piece, lexed without peeking
    Token lastPiece_;   // and its last after a '+'

    std::int64_t run_[256];         // a run of list items
    std::string_view setRun_[256];  // a run of set elements
    std::string_view texts_[256];   // a run of list texts
};

}  // namespace

// ---- entry point ---------------------------------------------------------------
void ReadTextForm(std::string_view text, std::string_view fileName, FormVisitor& visitor)
{
    // Editors may start a UTF-8 file with a byte-order mark; line 1, column 1
    // is the first character after it.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Parser(text, fileName, visitor).ParseRoot();
}

FormObject ParseTextForm(std::string_view text, std::string_view fileName)
{
    FormTreeBuilder builder;
    ReadTextForm(text, fileName, builder);
    return builder.Take();
}
