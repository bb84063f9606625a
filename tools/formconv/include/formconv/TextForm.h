// The text form format: reading it into a FormObject tree and printing a tree
// back as text. The build turns the program's .form files into binary form
// streams with this, and `formconv to-text` shows a binary stream as text.
//
// Sections: the text syntax, errors, reading, printing.
#pragma once

#include "core/Exceptions.h"
#include "core/FormStream.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

// ---- the text syntax ----------------------------------------------------------
//
// One root object; `object`, `inherited` or `inline` opens an object and
// `end` closes it. Keywords, True, False and nil are matched without regard
// to case; everything else keeps its case.
//
//   object Name: TClass          no prefix byte
//   object TClass                an object with an empty name
//   inherited Name: TClass       prefix with the inherited flag
//   inline Name: TClass          prefix with the inline flag
//   object Name: TClass [3]      a child position after the class adds the
//                                child-position flag and its integer
//
// Property names are identifiers joined by dots (`Font.Name`). Values, and
// the kind each one becomes:
//
//   12  -11  $FF  -$10      the smallest of Int8, Int16, Int32, Int64 that holds
//                           the value; `$` hex is read as an unsigned 64-bit
//                           pattern, so $FFFFFFFFFFFFFFFF is -1
//   1.5  -2.0e-3  7e3       Extended (a `.` or an exponent makes a float)
//   $3FFF8000000000000000   Extended given by its 80 bits: exactly 20 hex
//                           digits, sign and exponent first, then the 64-bit
//                           mantissa; no minus sign. The printer uses it for
//                           NaNs, infinities and non-canonical patterns
//   1.5s                    Single
//   1.5d                    Double
//   1.5t                    Date (a double counting days; "t" for time)
//   1.5c                    Currency (at most 4 decimals, no exponent; stored
//                           exactly as the value times 10,000)
//   True  False  nil        True, False, Nil
//   clBtnFace  Form1.Edit1  Ident
//   [a, b]  []              Set
//   ( 1 'two' (3) )         List; items are separated by white space
//   { 0A1B 2C }             Binary; hex digit pairs, white space anywhere
//   < item X = 1 end  [4] item end >
//                           Collection; `[n]` before `item` is its order
//   'it''s' #13#10 'a'#9'b'  text, see below
//
// Text: quoted pieces and `#n` codes written next to each other (no space
// between them) join into one value, and `+` joins such values across lines.
// Bytes inside quotes are taken as they stand and must be UTF-8, as the
// whole file must; a UTF-8 byte-order mark at its start is skipped. The kind:
// plain ASCII up to 255 bytes is String, longer ASCII is LString, a text
// with a `#n` code above 127 is WString (as for letter w below), and one
// whose non-ASCII characters all stand raw inside quotes is UTF8String. A
// letter glued to the end of the last piece picks the kind instead, and
// with it the meaning of `#n`:
//
//   'x'u          UTF8String; `#n` is the character U+n, written as UTF-8; a
//                 UTF-16 surrogate pair `#55357#56832` joins into the
//                 character it encodes, a lone surrogate is refused
//   'x'a          String; `#n` is one byte (0..255)
//   'x'l          LString; `#n` is one byte (0..255)
//   'x'w          WString; the quoted UTF-8 is converted to UTF-16 and `#n`
//                 is one UTF-16 code unit (two for n above $FFFF), so a lone
//                 surrogate can be written as #55296
//
// Keywords (`object`, `inherited`, `inline`, `end`, `item`) are not
// identifier values, and the object keywords and `end` are not property
// names: `Left =` followed by `end` is a missing value, not the identifier
// "end". Lines end with LF, CR LF or a lone CR, all counted alike; columns
// in error messages count bytes from 1.
//
// Printing writes the layout the design tools write: two spaces per level,
// lists and collections opening on the property's line and closing after
// their last item, a child position after a space (`TLabel [0]`), integers
// in decimal, floats with 18 decimals (`1.250000000000000000`,
// `1.000000000000000000E300`) where that text reads back to the same bits
// (the shortest such digits padded with zeros, so a computed value a tool
// wrote with 16 significant digits, `105.833333333333300000`, comes back
// as written) and in the shortest such text otherwise, and the kind letter
// only when the reading rule above would pick another kind. Printable ASCII
// but the quote stays in quotes; the quote (`#39`) and control characters
// become `#n`. The non-ASCII characters of a UTF8String stand raw inside
// quotes, but for those a reader cannot see or a file should not hold (C1
// controls, line and paragraph separators, noncharacters, invisible format
// characters such as the byte-order mark, soft hyphen and direction
// controls), which become `#n` with the letter u; every non-ASCII character
// of a WString becomes `#n` (UTF-16 code units, a surrogate pair above
// U+FFFF), with the letter w only for a WString without one. String and
// LString bytes above 127 are `#n` bytes. A text of more than 64 characters
// starts on a new line one level deeper and goes on in pieces of 64
// characters, each line but the last ending in ` +`; characters are counted
// as UTF-16 code units, two for a pair (a raw character beyond U+FFFF that
// would straddle a break starts the next piece). So
// printing a tree and reading it back gives a tree that writes the same
// binary stream.

// ---- errors ---------------------------------------------------------------------
// A text form that cannot be read. The message reads
// "<file>:<line>:<column>: <reason>".
class ETextFormError : public Exception {
public:
    ETextFormError(std::string file, int line, int column, std::string reason);

    std::string File;
    int Line;
    int Column;
    std::string Reason;
};

// A tree that has no text form: an identifier or name that is not an
// identifier, a NaN or infinite float, a prefix byte without flags, ...
// The message reads "cannot print <object path>: <reason>", after
// "<file> at byte <offset>: " when PrintTextForm was given the file's name;
// names are escaped as in EFormResourceError's messages.
class ETextFormPrintError : public Exception {
public:
    using Exception::Exception;
};

// ---- reading --------------------------------------------------------------------
// Reads one whole text form. `fileName` only labels the error messages.
// Nesting of objects, lists and collections deeper than kMaxFormDepth is
// refused, as the binary reader refuses it.
FormObject ParseTextForm(std::string_view text, std::string_view fileName);

// The same reading as calls on `visitor` (FormStream.h), in the text's own
// order, without building the tree. A fault throws after the calls for
// everything before it.
void ReadTextForm(std::string_view text, std::string_view fileName, FormVisitor& visitor);

// ---- printing -------------------------------------------------------------------
// Prints the tree in the canonical layout, ending with a newline.
// `fileName`, when given, labels the error messages with the stream's file
// and the offset of the value or name that cannot be printed.
std::string PrintTextForm(const FormObject& root, std::string_view fileName = {});

// Prints a binary stream as it reads it, handing the text to `sink` in
// pieces of some kilobytes; memory does not grow with the stream. The
// stream's faults throw EFormResourceError, labelled with `fileName`, and
// what cannot be printed ETextFormPrintError as above: either after some
// pieces have gone to the sink.
using TextSink = std::function<void(std::string_view)>;
void PrintTextForm(std::span<const std::uint8_t> stream, std::string_view fileName, const TextSink& sink);
