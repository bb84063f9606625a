// Printing a FormObject tree as text in the canonical layout (TextForm.h).
//
// Sections: names, numbers, text, values, objects, entry point.
#include "formconv/TextForm.h"

#include "core/Names.h"
#include "core/Utf.h"

#include <charconv>
#include <cmath>

namespace {

class Printer {
public:
    explicit Printer(std::string_view fileName) : file_(fileName) {}

    std::string Print(const FormObject& root)
    {
        PrintObject(root, 0, "");
        return std::move(out_);
    }

private:
    // Names in the tree come from a stream as they stand, so the message is
    // escaped to stay one line; with a file it names the byte, as the
    // stream reader's messages do.
    [[noreturn]] void Fail(const std::string& reason) const
    {
        std::string message =
            "cannot print " + (path_.empty() ? std::string("the root object") : path_) + ": " + reason;
        if (!file_.empty())
            message = std::string(file_) + " at byte " + std::to_string(offset_) + ": " + message;
        throw ETextFormPrintError(AnsiString(utf::EscapeForMessage(message)));
    }

    void Indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }
    void NewLine(int level)
    {
        out_ += '\n';
        Indent(level);
    }

    // ---- names: only what the reader reads back as the same name, identifiers
    // joined by dots
    static bool IsName(std::string_view s)
    {
        for (;;) {
            const std::size_t dot = s.find('.');
            if (!names::IsIdentifier(s.substr(0, dot)))
                return false;
            if (dot == std::string_view::npos)
                return true;
            s.remove_prefix(dot + 1);
        }
    }

    void CheckName(std::string_view name, const char* what)
    {
        if (!IsName(name))
            Fail(std::string(what) + " '" + std::string(name) + "' is not an identifier");
    }

    void CheckPropertyName(std::string_view name)
    {
        CheckName(name, "property name");
        for (const char* keyword : {"object", "inherited", "inline", "end"})
            if (names::Same(name, keyword))
                Fail("property name '" + std::string(name) + "' reads as the keyword '" + keyword + "'");
    }

    // ---- numbers
    // Shortest text that reads back to the same bits, always with a '.' so
    // that it reads as a float and never as an integer.
    template <typename Float>
    void PrintFloat(Float value, const char* kindLetter)
    {
        if (!std::isfinite(value))
            Fail("a NaN or infinite float has no text form");
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, result.ptr);
        const std::size_t exponent = text.find('e');
        if (text.find('.') == std::string::npos)
            text.insert(exponent == std::string::npos ? text.size() : exponent, ".0");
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
        out_ += '.' + fraction + 'c';
    }

    // ---- text
    // Builds `'quoted'#13'pieces'` from a sequence of characters, each either
    // written inside quotes or as a `#n` code.
    class TextBuilder {
    public:
        void Quoted(std::string_view bytes)
        {
            if (!inQuotes_) {
                text_ += '\'';
                inQuotes_ = true;
            }
            for (char c : bytes) {
                if (c == '\'')
                    text_ += '\'';
                text_ += c;
            }
        }
        void Code(std::uint32_t code)
        {
            Close();
            text_ += '#' + std::to_string(code);
        }
        std::string Finish()
        {
            if (text_.empty())
                text_ = "''";
            Close();
            return std::move(text_);
        }

    private:
        void Close()
        {
            if (inQuotes_) {
                text_ += '\'';
                inQuotes_ = false;
            }
        }
        std::string text_;
        bool inQuotes_ = false;
    };

    static bool IsPrintableAscii(std::uint32_t c) { return c >= 0x20 && c < 0x7F; }

    void PrintByteText(const FormValue& v)
    {
        ValueKind kind = v.kind;
        if (kind == ValueKind::String && v.text.size() > 255)
            kind = ValueKind::LString;  // as the writer will store it
        const bool utf8 = kind == ValueKind::UTF8String;
        TextBuilder builder;
        bool ascii = true;
        for (std::size_t i = 0; i < v.text.size(); ++i) {
            const char c = v.text[i];
            const auto byte = static_cast<unsigned char>(c);
            ascii = ascii && byte < 0x80;
            if (utf8 && byte >= 0x80) {
                // A text form is UTF-8 throughout, and `#n` here means U+n:
                // bytes that are not UTF-8 have no way in.
                char32_t ignored;
                const std::size_t length = utf::Utf8SequenceAt(v.text, i, ignored);
                if (length == 0)
                    Fail("UTF-8 text holds byte #" + std::to_string(byte) + ", which is not UTF-8");
                builder.Quoted(std::string_view(v.text).substr(i, length));
                i += length - 1;
            } else if (IsPrintableAscii(byte)) {
                builder.Quoted(std::string_view(&c, 1));
            } else {
                builder.Code(byte);
            }
        }
        out_ += builder.Finish();
        // The letter is needed only where the reading rule picks another kind.
        const ValueKind inferred = !ascii                 ? ValueKind::UTF8String
                                   : v.text.size() <= 255 ? ValueKind::String
                                                          : ValueKind::LString;
        if (kind != inferred)
            out_ += kind == ValueKind::UTF8String ? 'u' : kind == ValueKind::String ? 'a' : 'l';
    }

    void PrintWideText(const std::u16string& wide)
    {
        TextBuilder builder;
        for (std::size_t i = 0; i < wide.size();) {
            char32_t c;
            i += utf::Utf16SequenceAt(wide, i, c);
            if (utf::IsSurrogate(c)) {
                builder.Code(c);  // a lone surrogate has no UTF-8 form
                continue;
            }
            if (IsPrintableAscii(c) || c >= 0x80) {
                std::string utf8;
                utf::AppendUtf8(utf8, c);
                builder.Quoted(utf8);
            } else {
                builder.Code(c);
            }
        }
        out_ += builder.Finish();
        out_ += 'w';
    }

    // ---- values: the first line continues the current one; continuation
    // lines are indented one level deeper than `level`.
    void PrintValue(const FormValue& v, int level, int depth)
    {
        offset_ = v.offset;
        if (depth > kMaxFormDepth)
            Fail("nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");
        switch (v.kind) {
        case ValueKind::Int8:
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64:
            out_ += std::to_string(v.integer);
            return;
        case ValueKind::Extended:
            PrintExtended(v.extended);
            return;
        case ValueKind::Single:
            PrintFloat(static_cast<float>(v.real), "s");
            return;
        case ValueKind::Double:
            PrintFloat(v.real, "d");
            return;
        case ValueKind::Date:
            PrintFloat(v.real, "t");
            return;
        case ValueKind::Currency:
            PrintCurrency(v.integer);
            return;
        case ValueKind::String:
        case ValueKind::LString:
        case ValueKind::UTF8String:
            PrintByteText(v);
            return;
        case ValueKind::WString:
            PrintWideText(v.wide);
            return;
        case ValueKind::True:
            out_ += "True";
            return;
        case ValueKind::False:
            out_ += "False";
            return;
        case ValueKind::Nil:
            out_ += "nil";
            return;
        case ValueKind::Ident:
            CheckName(v.text, "identifier");
            for (const char* word : {"True", "False", "nil", "end", "item", "object", "inherited", "inline"})
                if (names::Same(v.text, word))
                    Fail("identifier '" + v.text + "' reads as " + word);
            out_ += v.text;
            return;
        case ValueKind::Set:
            out_ += '[';
            for (std::size_t i = 0; i < v.elements.size(); ++i) {
                CheckName(v.elements[i], "set element");
                out_ += (i ? ", " : "") + v.elements[i];
            }
            out_ += ']';
            return;
        case ValueKind::Binary: {
            static const char digits[] = "0123456789ABCDEF";
            out_ += '{';
            for (std::size_t i = 0; i < v.bytes.size(); ++i) {
                if (i % 32 == 0)
                    NewLine(level + 1);
                out_ += digits[v.bytes[i] >> 4];
                out_ += digits[v.bytes[i] & 15];
            }
            out_ += '}';
            return;
        }
        case ValueKind::List:
            out_ += '(';
            for (const FormValue& item : v.items) {
                NewLine(level + 1);
                PrintValue(item, level + 1, depth + 1);
            }
            out_ += ')';
            return;
        case ValueKind::Collection:
            out_ += '<';
            for (const FormCollectionItem& item : v.collection) {
                NewLine(level + 1);
                if (item.order) {
                    if (!item.order->IsInteger())
                        Fail("a collection item's order is not an integer");
                    out_ += '[' + std::to_string(item.order->integer) + "] ";
                }
                out_ += "item";
                PrintProperties(item.properties, level + 2, depth + 1);
                NewLine(level + 1);
                out_ += "end";
            }
            out_ += '>';
            return;
        case ValueKind::Null:
            break;
        }
        Fail(std::string("a value of kind ") + ValueKindName(v.kind) + " has no text form");
    }

    void PrintProperties(const std::vector<FormProperty>& properties, int level, int depth)
    {
        const std::size_t pathLength = path_.size();
        for (const FormProperty& p : properties) {
            path_ += (pathLength ? "." : "") + p.name;
            offset_ = p.offset;
            CheckPropertyName(p.name);
            NewLine(level);
            out_ += p.name + " = ";
            PrintValue(p.value, level, depth);
            path_.resize(pathLength);
        }
    }

    // ---- objects
    void PrintObject(const FormObject& object, int level, const std::string& parentPath)
    {
        path_ = parentPath.empty() ? object.name : parentPath + "." + object.name;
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
            out_ += object.name + ": ";
        }
        CheckName(object.className, "class name");
        out_ += object.className;
        if (object.childPos)
            out_ += " [" + std::to_string(object.childPos->integer) + ']';

        const std::string objectPath = path_;
        PrintProperties(object.properties, level + 1, level + 1);
        out_ += '\n';
        for (const FormObject& child : object.children) {
            PrintObject(child, level + 1, objectPath);
            path_ = objectPath;
        }
        Indent(level);
        out_ += "end\n";
    }

    std::string_view file_;
    std::size_t offset_ = 0;
    std::string out_;
    std::string path_;
};

}  // namespace

// ---- entry point ---------------------------------------------------------------
std::string PrintTextForm(const FormObject& root, std::string_view fileName)
{
    return Printer(fileName).Print(root);
}
