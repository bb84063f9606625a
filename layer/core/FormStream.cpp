// The binary form stream: parsing into a FormObject tree and writing it back.
//
// Sections: value kinds, value helpers, the byte reader, the parser, the
// writer.
#include "core/FormStream.h"

#include "core/Exceptions.h"
#include "core/Utf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// ---- value kinds --------------------------------------------------------------------------------
const char* ValueKindName(ValueKind kind)
{
    static const char* const names[] = {
        "Null",     "List", "Int8",    "Int16", "Int32",      "Extended", "String",     "Ident",
        "False",    "True", "Binary",  "Set",   "LString",    "Nil",      "Collection", "Single",
        "Currency", "Date", "WString", "Int64", "UTF8String", "Double",
    };
    auto index = static_cast<std::size_t>(kind);
    return index < std::size(names) ? names[index] : "unknown";
}

// ---- value helpers ------------------------------------------------------------------------------
bool FormValue::IsInteger() const
{
    return kind == ValueKind::Int8 || kind == ValueKind::Int16 || kind == ValueKind::Int32 ||
           kind == ValueKind::Int64;
}

bool FormValue::IsText() const
{
    return kind == ValueKind::String || kind == ValueKind::LString || kind == ValueKind::WString ||
           kind == ValueKind::UTF8String;
}

std::string FormValue::Utf8() const
{
    if (kind != ValueKind::WString)
        return text;
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size();) {
        char32_t c;
        i += utf::Utf16SequenceAt(wide, i, c);
        utf::AppendUtf8(out, utf::IsSurrogate(c) ? 0xFFFD : c);
    }
    return out;
}

// ---- the byte reader ----------------------------------------------------------------------------
namespace {

// Every read of a stream goes through this class: it checks each read
// against the end, knows its offset, and reports a fault with the resource
// name and the path of the object being read. The reads of a value or two
// bytes are inlined where they are made; the faults are made out of line.
class FormByteReader {
public:
    FormByteReader(std::span<const std::uint8_t> bytes, std::string_view resourceName)
        : bytes_(bytes), resourceName_(resourceName)
    {
    }

    std::size_t Offset() const { return pos_; }
    std::size_t Left() const { return bytes_.size() - pos_; }
    bool AtEnd() const { return pos_ == bytes_.size(); }

    [[noreturn, gnu::noinline, gnu::cold]] void Fail(std::size_t offset, const std::string& reason) const
    {
        std::string path;
        for (const std::string_view name : path_) {
            if (!path.empty())
                path += '.';
            path += name;
        }
        std::string full = property_.empty() ? reason : "property '" + std::string(property_) + "': " + reason;
        throw EFormResourceError(AnsiString(std::string(resourceName_)), offset, AnsiString(path),
                                 AnsiString(full));
    }

    // The path and the property being read, for messages only: views of
    // the objects being read and of the stream.
    void PushObject(std::string_view name) { path_.push_back(name); }
    void PopObject() { path_.pop_back(); }
    void SetProperty(std::string_view name) { property_ = name; }
    std::string_view Property() const { return property_; }

    // Whether there is a next byte and it is `b`, without consuming it.
    bool NextIs(std::uint8_t b) const { return pos_ < bytes_.size() && bytes_[pos_] == b; }

    // The next byte without consuming it.
    [[gnu::always_inline]] std::uint8_t Peek(const char* what)
    {
        Need(1, what);
        return bytes_[pos_];
    }

    [[gnu::always_inline]] std::uint8_t U8()
    {
        Need(1, "a byte");
        return bytes_[pos_++];
    }

    // Reads `size` bytes as a little-endian unsigned value.
    [[gnu::always_inline]] std::uint64_t Unsigned(std::size_t size, const char* what)
    {
        Need(size, what);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += size;
        return value;
    }

    // The next `count` bytes; `lengthOffset` is where their length was
    // written, which is what a reader of the message needs to see.
    [[gnu::always_inline]] std::span<const std::uint8_t> Bytes(std::size_t count, std::size_t lengthOffset,
                                                               const char* what)
    {
        if (count > Left()) [[unlikely]]
            FailPastEnd(count, lengthOffset, what);
        auto out = bytes_.subspan(pos_, count);
        pos_ += count;
        return out;
    }

    std::string ShortString(const char* what)
    {
        const std::string_view data = ShortView(what);
        return std::string(data);
    }

    // A length byte and that many bytes, as a view of the stream.
    [[gnu::always_inline]] std::string_view ShortView(const char* what)
    {
        std::size_t at = pos_;
        std::size_t length = U8();
        auto data = Bytes(length, at, what);
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }

    // Int8 values one after another, each a tag and its byte, into `out`
    // (at most `max`); stops before anything else, a missing byte included.
    std::size_t Int8Run(std::int64_t* out, std::size_t max)
    {
        std::size_t count = 0;
        const std::uint8_t* p = bytes_.data() + pos_;
        std::size_t left = Left();
        while (count < max && left >= 2 && p[0] == static_cast<std::uint8_t>(ValueKind::Int8)) {
            out[count++] = static_cast<std::int8_t>(p[1]);
            p += 2;
            left -= 2;
        }
        pos_ += 2 * count;
        return count;
    }

    // A 4-byte length followed by that many units of `unitSize` bytes.
    std::span<const std::uint8_t> LongBytes(std::size_t unitSize, const char* what)
    {
        std::size_t at = pos_;
        std::uint64_t count = Unsigned(4, "a length");
        std::uint64_t size = count * unitSize;  // cannot overflow: count < 2^32, unitSize <= 2
        if (size > Left())
            Fail(at, std::string(what) + " length " + std::to_string(count) + " runs past the end (" +
                         std::to_string(Left()) + " bytes left)");
        return Bytes(static_cast<std::size_t>(size), at, what);
    }

private:
    // Inlined where bytes are read; the message is made out of line.
    [[gnu::always_inline]] void Need(std::size_t count, const char* what)
    {
        if (count > Left()) [[unlikely]]
            FailAtEnd(what);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void FailAtEnd(const char* what) const
    {
        Fail(pos_, std::string("unexpected end of stream reading ") + what);
    }

    [[noreturn, gnu::noinline, gnu::cold]] void FailPastEnd(std::size_t count, std::size_t lengthOffset,
                                                            const char* what) const
    {
        Fail(lengthOffset, std::string(what) + " of " + std::to_string(count) + " bytes runs past the end (" +
                               std::to_string(Left()) + " left)");
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::string_view resourceName_;
    std::vector<std::string_view> path_;
    std::string_view property_;
};

// ---- the parser ---------------------------------------------------------------------------------
class FormParser {
public:
    FormParser(std::span<const std::uint8_t> bytes, std::string_view resourceName, FormVisitor& visitor)
        : in_(bytes, resourceName), visitor_(visitor)
    {
    }

    void Parse()
    {
        auto signature = in_.Bytes(std::min<std::size_t>(4, in_.Left()), 0, "signature");
        if (signature.size() < 4 || std::memcmp(signature.data(), "TPF0", 4) != 0)
            in_.Fail(0, "not a form stream (no TPF0 signature)");
        Object(1);
        if (!in_.AtEnd())
            in_.Fail(in_.Offset(), "trailing data after the root object (" + std::to_string(in_.Left()) +
                                       (in_.Left() == 1 ? " byte)" : " bytes)"));
    }

private:
    void CheckDepth(int depth, std::size_t offset)
    {
        if (depth > kMaxFormDepth)
            in_.Fail(offset, "nesting deeper than " + std::to_string(kMaxFormDepth) + " levels");
    }

    void Object(int depth)
    {
        FormObject object;
        object.offset = in_.Offset();
        CheckDepth(depth, object.offset);
        in_.SetProperty({});

        std::size_t at = in_.Offset();
        std::uint8_t first = in_.Peek("an object");
        if ((first & 0xF0) == 0xF0) {
            in_.U8();
            object.hasPrefix = true;
            object.flags = first & 0x0F;
            if (object.flags & ~(FormObject::Inherited | FormObject::ChildPos | FormObject::Inline))
                in_.Fail(at, "bad object prefix 0x" + Hex(first));
            if (object.flags & FormObject::ChildPos)
                object.childPos = IntegerValue("child position");
        }
        at = in_.Offset();
        object.className = in_.ShortString("class name");
        if (object.className.empty())
            in_.Fail(at, "empty class name");
        object.name = in_.ShortString("object name");
        in_.PushObject(object.name.empty() ? object.className : object.name);
        visitor_.BeginObject(object);

        Properties(depth);
        while (in_.Peek("the child list") != 0)
            Object(depth + 1);
        in_.U8();
        in_.PopObject();
        visitor_.EndObject();
    }

    // Properties until an empty name.
    void Properties(int depth)
    {
        for (;;) {
            in_.SetProperty({});
            const std::size_t offset = in_.Offset();
            const std::string_view name = in_.ShortView("property name");
            if (name.empty())
                break;
            in_.SetProperty(name);
            visitor_.Property(name, offset);
            Value(depth);
        }
        in_.SetProperty({});
    }

    // One value of any kind; lists and collections as calls around their
    // contents, everything else read whole.
    void Value(int depth)
    {
        const std::size_t offset = in_.Offset();
        std::uint8_t tag = in_.U8();
        if (tag > kLastValueKind)
            in_.Fail(offset, "unknown value tag " + std::to_string(tag));
        switch (static_cast<ValueKind>(tag)) {
        case ValueKind::List:
            CheckDepth(depth + 1, offset);
            visitor_.BeginList(offset);
            for (;;) {
                const std::uint8_t next = in_.Peek("a list");
                if (next == 0)
                    break;
                // The common list, small integers, a run at a time.
                if (next == static_cast<std::uint8_t>(ValueKind::Int8)) {
                    const std::size_t first = in_.Offset();
                    if (const std::size_t count = in_.Int8Run(run_, std::size(run_)); count != 0) {
                        visitor_.Integers({run_, count}, first);
                        continue;
                    }
                }
                // And string lists, a run of strings at a time.
                if (next == static_cast<std::uint8_t>(ValueKind::String)) {
                    const std::size_t first = in_.Offset();
                    std::size_t count = 0;
                    do {
                        in_.U8();
                        texts_[count++] = in_.ShortView("string");
                    } while (count < std::size(texts_) &&
                             in_.NextIs(static_cast<std::uint8_t>(ValueKind::String)));
                    visitor_.Strings({texts_, count}, first);
                    continue;
                }
                Value(depth + 1);
            }
            in_.U8();
            visitor_.EndList();
            return;
        case ValueKind::Collection:
            CheckDepth(depth + 1, offset);
            visitor_.BeginCollection(offset);
            while (in_.Peek("a collection") != 0)
                CollectionItem(depth + 1);
            in_.U8();
            visitor_.EndCollection();
            return;
        case ValueKind::Set:
            visitor_.BeginSet(offset);
            // The elements a run at a time.
            for (bool end = false; !end;) {
                std::size_t count = 0;
                while (count < std::size(texts_)) {
                    const std::string_view element = in_.ShortView("set element");
                    if (element.empty()) {
                        end = true;
                        break;
                    }
                    texts_[count++] = element;
                }
                if (count != 0)
                    visitor_.SetElements({texts_, count});
            }
            visitor_.EndSet();
            return;
        case ValueKind::String:
        case ValueKind::Ident:
            visitor_.Text(
                static_cast<ValueKind>(tag),
                in_.ShortView(tag == static_cast<std::uint8_t>(ValueKind::String) ? "string" : "identifier"),
                offset);
            return;
        case ValueKind::LString:
        case ValueKind::UTF8String: {
            const auto data = in_.LongBytes(1, "string");
            visitor_.Text(static_cast<ValueKind>(tag), {reinterpret_cast<const char*>(data.data()), data.size()},
                          offset);
            return;
        }
        case ValueKind::Binary:
            visitor_.BinaryData(in_.LongBytes(1, "binary"), offset);
            return;
        case ValueKind::Int8: {
            const std::int64_t value = static_cast<std::int8_t>(in_.Unsigned(1, "an Int8"));
            visitor_.Integers({&value, 1}, offset);
            return;
        }
        default:
            // One value reused for every scalar: its fields are emptied,
            // not made and destroyed again for each one.
            scalar_.text.clear();
            scalar_.wide.clear();
            scalar_.bytes.clear();
            scalar_.elements.clear();
            scalar_.integer = 0;
            scalar_.extended = 0;
            scalar_.real = 0;
            ScalarPayload(static_cast<ValueKind>(tag), offset, scalar_);
            visitor_.Scalar(scalar_);
            return;
        }
    }

    FormValue ScalarPayload(ValueKind kind, std::size_t offset)
    {
        FormValue value;
        ScalarPayload(kind, offset, value);
        return value;
    }

    // The payload of a value whose tag has been read: any kind but List and
    // Collection.
    void ScalarPayload(ValueKind kind, std::size_t offset, FormValue& value)
    {
        value.kind = kind;
        value.offset = offset;
        switch (value.kind) {
        case ValueKind::Null:
            in_.Fail(value.offset, "end-of-list marker where a value was expected");
        case ValueKind::List:
        case ValueKind::Collection:
            break;  // read by Value()
        case ValueKind::Int8:
            value.integer = static_cast<std::int8_t>(in_.Unsigned(1, "an Int8"));
            break;
        case ValueKind::Int16:
            value.integer = static_cast<std::int16_t>(in_.Unsigned(2, "an Int16"));
            break;
        case ValueKind::Int32:
            value.integer = static_cast<std::int32_t>(in_.Unsigned(4, "an Int32"));
            break;
        case ValueKind::Int64:
        case ValueKind::Currency:
            value.integer = static_cast<std::int64_t>(in_.Unsigned(8, "a 64-bit integer"));
            break;
        case ValueKind::Extended: {
            auto raw = in_.Bytes(10, value.offset, "an Extended");
            value.extended = ExtendedFromBytes(raw.data());
            break;
        }
        case ValueKind::Single: {
            auto bits = static_cast<std::uint32_t>(in_.Unsigned(4, "a Single"));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            value.real = f;
            break;
        }
        case ValueKind::Date:
        case ValueKind::Double: {
            std::uint64_t bits = in_.Unsigned(8, "a Double");
            std::memcpy(&value.real, &bits, sizeof value.real);
            break;
        }
        case ValueKind::String:
        case ValueKind::Ident:
            value.text = in_.ShortString(value.kind == ValueKind::String ? "string" : "identifier");
            break;
        case ValueKind::LString:
        case ValueKind::UTF8String: {
            auto data = in_.LongBytes(1, "string");
            value.text.assign(data.begin(), data.end());
            break;
        }
        case ValueKind::WString: {
            auto data = in_.LongBytes(2, "wide string");
            // A block at a time through a buffer of the right type: the
            // stream's units may sit at any address, and a resize would
            // first fill the whole value with zeros.
            const std::size_t count = data.size() / 2;
            value.wide.clear();
            value.wide.reserve(count);
            char16_t block[1024];
            for (std::size_t i = 0; i < count;) {
                const std::size_t take = std::min(std::size(block), count - i);
                if constexpr (std::endian::native == std::endian::little) {
                    std::memcpy(block, data.data() + 2 * i, 2 * take);
                } else {
                    for (std::size_t j = 0; j < take; ++j)
                        block[j] = static_cast<char16_t>(data[2 * (i + j)] | (data[2 * (i + j) + 1] << 8));
                }
                value.wide.append(block, take);
                i += take;
            }
            break;
        }
        case ValueKind::Binary: {
            auto data = in_.LongBytes(1, "binary");
            value.bytes.assign(data.begin(), data.end());
            break;
        }
        case ValueKind::Set:
            for (;;) {
                std::string element = in_.ShortString("set element");
                if (element.empty())
                    break;
                value.elements.push_back(std::move(element));
            }
            break;
        case ValueKind::False:
        case ValueKind::True:
        case ValueKind::Nil:
            break;
        }
    }

    // A value that must be an integer. The tag is checked before the value
    // is read, so the fault is reported at the tag rather than somewhere
    // inside a nested list or collection.
    FormValue IntegerValue(const char* what)
    {
        std::size_t at = in_.Offset();
        std::uint8_t tag = in_.Peek(what);
        bool integer = tag == static_cast<std::uint8_t>(ValueKind::Int8) ||
                       tag == static_cast<std::uint8_t>(ValueKind::Int16) ||
                       tag == static_cast<std::uint8_t>(ValueKind::Int32) ||
                       tag == static_cast<std::uint8_t>(ValueKind::Int64);
        if (!integer) {
            std::string found = tag <= kLastValueKind ? ValueKindName(static_cast<ValueKind>(tag))
                                                      : "unknown tag " + std::to_string(tag);
            in_.Fail(at, std::string(what) + " must be an integer, found " + found);
        }
        in_.U8();
        return ScalarPayload(static_cast<ValueKind>(tag), at);
    }

    void CollectionItem(int depth)
    {
        // The order in one value reused: a FormValue made and destroyed for
        // every item costs more than the item. Visitors read it in BeginItem
        // only, so an item inside this one may reuse it.
        const std::string_view property = in_.Property();
        const bool ordered = in_.Peek("a collection item") != static_cast<std::uint8_t>(ValueKind::List);
        if (ordered)
            order_ = IntegerValue("collection item order");
        std::size_t at = in_.Offset();
        if (in_.U8() != static_cast<std::uint8_t>(ValueKind::List))
            in_.Fail(at, "collection item does not start with a List tag");
        visitor_.BeginItem(ordered ? &order_ : nullptr);
        Properties(depth);
        visitor_.EndItem();
        // Properties() forgets which property holds the collection; later
        // faults in the same collection should still name it.
        in_.SetProperty(property);
    }

    static std::string Hex(std::uint8_t b)
    {
        const char* digits = "0123456789ABCDEF";
        return {digits[b >> 4], digits[b & 15]};
    }

    FormByteReader in_;
    FormVisitor& visitor_;
    FormValue scalar_;
    FormValue order_;              // a collection item's order
    std::int64_t run_[256];        // a run of list items
    std::string_view texts_[256];  // a run of list strings or set elements
};

}  // namespace

void ReadFormStream(std::span<const std::uint8_t> bytes, std::string_view resourceName, FormVisitor& visitor)
{
    FormParser(bytes, resourceName, visitor).Parse();
}

FormObject ParseFormStream(std::span<const std::uint8_t> bytes, std::string_view resourceName)
{
    FormTreeBuilder builder;
    ReadFormStream(bytes, resourceName, builder);
    return builder.Take();
}

// ---- the tree as calls --------------------------------------------------------------------------
namespace {

void VisitProperties(const std::vector<FormProperty>& properties, FormVisitor& visitor);

void VisitValue(const FormValue& value, FormVisitor& visitor)
{
    switch (value.kind) {
    case ValueKind::List:
        visitor.BeginList(value.offset);
        for (const FormValue& item : value.items)
            VisitValue(item, visitor);
        visitor.EndList();
        return;
    case ValueKind::Collection:
        visitor.BeginCollection(value.offset);
        for (const FormCollectionItem& item : value.collection) {
            visitor.BeginItem(item.order ? &*item.order : nullptr);
            VisitProperties(item.properties, visitor);
            visitor.EndItem();
        }
        visitor.EndCollection();
        return;
    default:
        visitor.Scalar(value);
        return;
    }
}

void VisitProperties(const std::vector<FormProperty>& properties, FormVisitor& visitor)
{
    for (const FormProperty& property : properties) {
        visitor.Property(property.name, property.offset);
        VisitValue(property.value, visitor);
    }
}

}  // namespace

void FormVisitor::BeginSet(std::size_t offset)
{
    set_ = FormValue{};
    set_.kind = ValueKind::Set;
    set_.offset = offset;
}

void FormVisitor::SetElement(std::string_view name)
{
    set_.elements.emplace_back(name);
}

void FormVisitor::Strings(std::span<const std::string_view> texts, std::size_t offset)
{
    for (const std::string_view text : texts) {
        Text(text.size() <= 255 ? ValueKind::String : ValueKind::LString, text, offset);
        if (offset != 0)
            offset += (text.size() <= 255 ? 2 : 5) + text.size();  // tag, length, bytes
    }
}

void FormVisitor::SetElements(std::span<const std::string_view> names)
{
    for (const std::string_view name : names)
        SetElement(name);
}

void FormVisitor::EndSet()
{
    const FormValue set = std::move(set_);
    set_ = FormValue{};
    Scalar(set);
}

void FormVisitor::Integers(std::span<const std::int64_t> values, std::size_t offset)
{
    scalar_.text.clear();
    for (const std::int64_t value : values) {
        scalar_.kind = SmallestIntegerKind(value);
        scalar_.integer = value;
        scalar_.offset = offset;
        Scalar(scalar_);
        if (offset != 0)
            offset += StoredIntegerSize(value);
    }
}

void FormVisitor::Text(ValueKind kind, std::string_view bytes, std::size_t offset)
{
    scalar_.kind = kind;
    scalar_.integer = 0;
    scalar_.offset = offset;
    scalar_.text.assign(bytes);
    Scalar(scalar_);
    scalar_.text.clear();
}

void FormVisitor::BinaryData(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    scalar_.kind = ValueKind::Binary;
    scalar_.offset = offset;
    scalar_.text.clear();
    scalar_.bytes.assign(bytes.begin(), bytes.end());
    Scalar(scalar_);
    scalar_.bytes.clear();
}

void VisitFormObject(const FormObject& root, FormVisitor& visitor)
{
    FormObject header;
    header.hasPrefix = root.hasPrefix;
    header.flags = root.flags;
    header.childPos = root.childPos;
    header.className = root.className;
    header.name = root.name;
    header.offset = root.offset;
    visitor.BeginObject(header);
    VisitProperties(root.properties, visitor);
    for (const FormObject& child : root.children)
        VisitFormObject(child, visitor);
    visitor.EndObject();
}

// ---- the tree builder ---------------------------------------------------------------------------
// Pointers into the tree stay valid while they are on the stack: a vector
// only grows at the innermost open level, and what it moves is finished.
void FormTreeBuilder::BeginObject(const FormObject& header)
{
    if (frames_.empty()) {
        root_ = header;
        frames_.push_back({&root_});
        return;
    }
    FormObject* parent = frames_.back().object;
    parent->children.push_back(header);
    frames_.push_back({&parent->children.back()});
}

void FormTreeBuilder::EndObject()
{
    frames_.pop_back();
}

void FormTreeBuilder::Property(std::string_view name, std::size_t offset)
{
    const Frame& top = frames_.back();
    std::vector<FormProperty>& properties = top.object ? top.object->properties : top.item->properties;
    FormProperty& property = properties.emplace_back();
    property.name = name;
    property.offset = offset;
    pending_ = &property.value;
}

FormValue* FormTreeBuilder::Place(FormValue value)
{
    FormValue* slot = pending_;
    if (slot)
        pending_ = nullptr;
    else
        slot = &frames_.back().container->items.emplace_back();
    *slot = std::move(value);
    return slot;
}

void FormTreeBuilder::Scalar(const FormValue& value)
{
    Place(value);
}

void FormTreeBuilder::BeginList(std::size_t offset)
{
    FormValue list;
    list.kind = ValueKind::List;
    list.offset = offset;
    frames_.push_back({nullptr, Place(std::move(list))});
}

void FormTreeBuilder::EndList()
{
    frames_.pop_back();
}

void FormTreeBuilder::BeginCollection(std::size_t offset)
{
    FormValue collection;
    collection.kind = ValueKind::Collection;
    collection.offset = offset;
    frames_.push_back({nullptr, Place(std::move(collection))});
}

void FormTreeBuilder::BeginItem(const FormValue* order)
{
    FormCollectionItem& item = frames_.back().container->collection.emplace_back();
    if (order)
        item.order = *order;
    frames_.push_back({nullptr, nullptr, &item});
}

void FormTreeBuilder::EndItem()
{
    frames_.pop_back();
}

void FormTreeBuilder::EndCollection()
{
    frames_.pop_back();
}

// ---- extended floats ----------------------------------------------------------------------------
long double ExtendedFromBytes(const std::uint8_t* raw)
{
#if defined(__x86_64__) || defined(__i386__)
    // long double is the 80-bit format itself: copy the bits so that every
    // value, NaNs included, is written back unchanged.
    long double value = 0;
    std::memcpy(&value, raw, 10);
    return value;
#else
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
    int exponent = (raw[8] | (raw[9] << 8)) & 0x7FFF;
    bool negative = raw[9] & 0x80;
    long double value;
    if (exponent == 0x7FFF)
        value = (mantissa << 1) ? std::numeric_limits<long double>::quiet_NaN()
                                : std::numeric_limits<long double>::infinity();
    else
        value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
#endif
}

void ExtendedToBytes(long double value, std::uint8_t (&raw)[10])
{
    std::fill(std::begin(raw), std::end(raw), std::uint8_t{0});
#if defined(__x86_64__) || defined(__i386__)
    std::memcpy(raw, &value, 10);
#else
    bool negative = std::signbit(value);
    value = std::fabs(value);
    std::uint64_t mantissa = 0;
    int exponent = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e;
        long double m = std::frexp(value, &e);  // value = m * 2^e, 0.5 <= m < 1
        mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        exponent = e - 1 + 16383;
    }
    for (int i = 0; i < 8; ++i)
        raw[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    raw[8] = static_cast<std::uint8_t>(exponent & 0xFF);
    raw[9] = static_cast<std::uint8_t>((exponent >> 8) | (negative ? 0x80 : 0));
#endif
}

// ---- the writer ---------------------------------------------------------------------------------
void FormStreamWriter::Bytes::Grow(std::size_t count)
{
    std::vector<std::uint8_t>& v = Vector();
    // Within the capacity a megabyte at a time; beyond it the vector's own
    // growth (doubling).
    constexpr std::size_t kStep = std::size_t{1} << 20;
    std::size_t size = std::max(used + count, std::min(v.capacity(), used + kStep));
    v.resize(size);
    data = v.data();
    room = v.size();
}

FormStreamWriter::FormStreamWriter(std::vector<std::uint8_t>& out)
{
    main_.into = &out;
    main_.data = out.data();
    main_.room = main_.used = out.size();
    static const std::uint8_t signature[] = {'T', 'P', 'F', '0'};
    std::memcpy(main_.Room(4), signature, 4);
}

FormStreamWriter::~FormStreamWriter()
{
    main_.Trim();
}

void FormStreamWriter::CloseProperties()
{
    OpenObject& object = objects_.back();
    if (!object.propertiesClosed) {
        object.propertiesEnd = handed_ + main_.used;
        *main_.Room(1) = 0;
        object.propertiesClosed = true;
    }
}

void FormStreamWriter::BeginObject(const FormObject& object)
{
    out_ = &main_;
    if (!objects_.empty())
        CloseProperties();
    if (object.hasPrefix) {
        Byte(static_cast<std::uint8_t>(0xF0 | (object.flags & 0x0F)));
        if (object.flags & FormObject::ChildPos) {
            if (!object.childPos || !object.childPos->IsInteger())
                throw Exception("WriteFormStream: object '" + object.name +
                                "' has the child-position flag but no integer position");
            Integer(object.childPos->integer);
        }
    }
    if (object.className.empty())
        throw Exception("WriteFormStream: an object has no class name");
    ShortString(object.className, "class name");
    ShortString(object.name, "object name");
    objects_.emplace_back();
}

void FormStreamWriter::EndObject()
{
    out_ = &main_;
    CloseProperties();
    *main_.Room(1) = 0;
    OpenObject& object = objects_.back();
    if (object.late.used != 0) {
        // The late properties go in before the property list's zero byte
        // (nothing has been handed on since the first of them).
        const std::size_t count = object.late.used;
        const std::size_t tail = main_.used - object.propertiesEnd;
        main_.Room(count);
        std::uint8_t* at = main_.data + object.propertiesEnd;
        std::memmove(at + count, at, tail);
        std::memcpy(at, object.late.data, count);
    }
    objects_.pop_back();
    if (objects_.empty()) {
        if (sink_ && main_.used != 0)
            HandOnAll();
        main_.Trim();
        return;
    }
    HandOnIfLarge();
}

void FormStreamWriter::HandOnAll()
{
    if (sink_->Write({main_.data, main_.used})) {
        handed_ += main_.used;
        main_.used = 0;
    } else {
        Refused();
    }
}

// A sink that refuses its first bytes is not used; one that took some
// must take the rest.
// The writer's refusals, out of the way of the paths that write: a throw
// in a function that writes makes it save and restore registers each call.
[[noreturn, gnu::cold, gnu::noinline]] static void RefuseWrite(const char* message)
{
    throw Exception(std::string("WriteFormStream: ") + message);
}

[[noreturn, gnu::cold, gnu::noinline]] static void RefuseLongName(const char* what)
{
    throw Exception(std::string("WriteFormStream: ") + what + " longer than 255 bytes");
}

void FormStreamWriter::Refused()
{
    if (handed_ != 0)
        throw Exception("WriteFormStream: the stream's sink refused bytes after taking some");
    sink_ = nullptr;
}

// The bytes handed on come back in front of the ones held.
void FormStreamWriter::TakeBack()
{
    if (handed_ != 0) {
        std::vector<std::uint8_t> bytes = sink_->TakeBack();
        if (bytes.size() != handed_)
            throw Exception("WriteFormStream: the stream handed on did not come back whole");
        main_.Room(handed_);
        std::memmove(main_.data + handed_, main_.data, main_.used - handed_);
        std::memcpy(main_.data, bytes.data(), handed_);
        handed_ = 0;
    }
    sink_ = nullptr;
}

void FormStreamWriter::Property(std::string_view name, std::size_t)
{
    if (openValues_ == 0) {
        OpenObject& object = objects_.back();
        if (object.propertiesClosed && sink_)
            TakeBack();
        out_ = object.propertiesClosed ? &object.late : &main_;
        HandOnIfLarge();
    }
    if (name.empty())
        RefuseWrite("a property has an empty name");
    ShortString(name, "property name");
}

void FormStreamWriter::Scalar(const FormValue& value)
{
    switch (value.kind) {
    case ValueKind::Null:
        throw Exception("WriteFormStream: a Null value can only end a list");
    case ValueKind::List:
    case ValueKind::Collection:
        throw Exception("WriteFormStream: a list or collection given as a scalar");
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
        Integer(value.integer);
        return;
    case ValueKind::String:
    case ValueKind::Ident:
    case ValueKind::LString:
    case ValueKind::UTF8String:
        Text(value.kind, value.text, value.offset);
        return;
    case ValueKind::Binary:
        BinaryData(value.bytes, value.offset);
        return;
    default:
        break;
    }
    Tag(value.kind);
    switch (value.kind) {
    case ValueKind::Extended: {
        std::uint8_t raw[10];
        ExtendedToBytes(value.extended, raw);
        std::memcpy(Out().Room(10), raw, 10);
        break;
    }
    case ValueKind::Set:
        for (const std::string& element : value.elements) {
            if (element.empty())
                throw Exception("WriteFormStream: a set has an empty element name");
            ShortString(element, "set element");
        }
        Byte(0);
        break;
    case ValueKind::Single: {
        float f = static_cast<float>(value.real);
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Little(bits, 4);
        break;
    }
    case ValueKind::Currency:
        Little(static_cast<std::uint64_t>(value.integer), 8);
        break;
    case ValueKind::Date:
    case ValueKind::Double: {
        std::uint64_t bits;
        std::memcpy(&bits, &value.real, sizeof bits);
        Little(bits, 8);
        break;
    }
    case ValueKind::WString: {
        if constexpr (std::endian::native == std::endian::little) {
            // The units are the stream's bytes: a large value goes on
            // from them, as a long byte text does.
            LongBytes(value.wide.data(), 2 * value.wide.size(), value.wide.size());
        } else {
            if (value.wide.size() > UINT32_MAX)
                throw Exception("WriteFormStream: a value is longer than 4 GiB");
            Little(value.wide.size(), 4);
            std::uint8_t* p = Out().Room(2 * value.wide.size());
            for (char16_t unit : value.wide) {
                *p++ = static_cast<std::uint8_t>(unit & 0xFF);
                *p++ = static_cast<std::uint8_t>(unit >> 8);
            }
        }
        break;
    }
    default:  // False, True, Nil: the tag says it all
        break;
    }
    HandOnIfLarge();
}

void FormStreamWriter::Integers(std::span<const std::int64_t> values, std::size_t)
{
    // One small value, a property's as most are: a tag and a byte.
    if (values.size() == 1 && values[0] >= INT8_MIN && values[0] <= INT8_MAX) {
        std::uint8_t* const p = Out().Room(2);
        p[0] = static_cast<std::uint8_t>(ValueKind::Int8);
        p[1] = static_cast<std::uint8_t>(values[0]);
        HandOnIfLarge();
        return;
    }
    // Room for the largest, 9 bytes each, taken once; what is left over is
    // given back.
    Bytes& out = Out();
    std::uint8_t* const start = out.Room(9 * values.size());
    std::uint8_t* p = start;
    for (const std::int64_t value : values) {
        if (value >= INT8_MIN && value <= INT8_MAX) {
            // The commonest: a tag and one byte.
            p[0] = static_cast<std::uint8_t>(ValueKind::Int8);
            p[1] = static_cast<std::uint8_t>(value);
            p += 2;
            continue;
        }
        const ValueKind kind = SmallestIntegerKind(value);
        const int size = kind == ValueKind::Int8    ? 1
                         : kind == ValueKind::Int16 ? 2
                         : kind == ValueKind::Int32 ? 4
                                                    : 8;
        *p++ = static_cast<std::uint8_t>(kind);
        if constexpr (std::endian::native == std::endian::little) {
            // All eight bytes at once, the next value's tag over those
            // beyond its size.
            std::memcpy(p, &value, 8);
            p += size;
        } else {
            for (int i = 0; i < size; ++i)
                *p++ = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
        }
    }
    out.used -= static_cast<std::size_t>(start + 9 * values.size() - p);
    HandOnIfLarge();
}

void FormStreamWriter::Text(ValueKind kind, std::string_view bytes, std::size_t)
{
    switch (kind) {
    case ValueKind::String:
        if (bytes.size() > 255) {
            Tag(ValueKind::LString);
            LongBytes(bytes.data(), bytes.size(), bytes.size());
        } else {
            TaggedShortString(ValueKind::String, bytes, "string");
        }
        HandOnIfLarge();
        return;
    case ValueKind::Ident:
        TaggedShortString(kind, bytes, "identifier");
        HandOnIfLarge();
        return;
    case ValueKind::LString:
    case ValueKind::UTF8String:
        Tag(kind);
        LongBytes(bytes.data(), bytes.size(), bytes.size());
        HandOnIfLarge();
        return;
    default:
        throw Exception(std::string("WriteFormStream: a value of kind ") + ValueKindName(kind) + " given as text");
    }
}

// A run of texts (list items): the room of short ones taken once, handed
// on once (a run is its caller's batch of a few kilobytes); a run with a
// long one text by text.
void FormStreamWriter::Strings(std::span<const std::string_view> texts, std::size_t)
{
    std::size_t size = 0;
    bool allShort = true;
    for (const std::string_view text : texts) {
        size += 2 + text.size();
        allShort = allShort && text.size() <= 255;
    }
    if (!allShort) {
        for (const std::string_view text : texts)
            Text(ValueKind::String, text, 0);
        return;
    }
    std::uint8_t* p = Out().Room(size);
    for (const std::string_view text : texts) {
        p[0] = static_cast<std::uint8_t>(ValueKind::String);
        PutShortString(p + 1, text);
        p += 2 + text.size();
    }
    HandOnIfLarge();
}

void FormStreamWriter::BinaryData(std::span<const std::uint8_t> bytes, std::size_t)
{
    Tag(ValueKind::Binary);
    LongBytes(bytes.data(), bytes.size(), bytes.size());
    HandOnIfLarge();
}

void FormStreamWriter::BeginList(std::size_t)
{
    ++openValues_;
    Tag(ValueKind::List);
}

void FormStreamWriter::EndList()
{
    --openValues_;
    Byte(0);
}

void FormStreamWriter::BeginCollection(std::size_t)
{
    ++openValues_;
    Tag(ValueKind::Collection);
}

void FormStreamWriter::BeginItem(const FormValue* order)
{
    ++openValues_;
    if (order) {
        if (!order->IsInteger())
            throw Exception("WriteFormStream: a collection item's order is not an integer");
        Integer(order->integer);
    }
    Tag(ValueKind::List);
}

void FormStreamWriter::EndItem()
{
    --openValues_;
    Byte(0);
    HandOnIfLarge();
}

void FormStreamWriter::EndCollection()
{
    --openValues_;
    Byte(0);
}

void FormStreamWriter::BeginSet(std::size_t)
{
    Tag(ValueKind::Set);
}

void FormStreamWriter::SetElement(std::string_view name)
{
    if (name.empty())
        RefuseWrite("a set has an empty element name");
    ShortString(name, "set element");
    HandOnIfLarge();
}

// A run of elements: their room taken once, handed on once (a run is a
// few kilobytes at most: its caller's batch of short names).
void FormStreamWriter::SetElements(std::span<const std::string_view> names)
{
    std::size_t size = 0;
    for (const std::string_view name : names) {
        if (name.empty())
            RefuseWrite("a set has an empty element name");
        if (name.size() > 255)
            RefuseLongName("set element");
        size += 1 + name.size();
    }
    std::uint8_t* p = Out().Room(size);
    for (const std::string_view name : names) {
        PutShortString(p, name);
        p += 1 + name.size();
    }
    HandOnIfLarge();
}

void FormStreamWriter::EndSet()
{
    Byte(0);
    HandOnIfLarge();
}

void FormStreamWriter::Tag(ValueKind kind)
{
    Byte(static_cast<std::uint8_t>(kind));
}

// The smallest integer tag that holds the value, and its bytes.
void FormStreamWriter::Integer(std::int64_t value)
{
    const ValueKind kind = SmallestIntegerKind(value);
    const int size = kind == ValueKind::Int8 ? 1 : kind == ValueKind::Int16 ? 2 : kind == ValueKind::Int32 ? 4 : 8;
    std::uint8_t* p = Out().Room(1 + static_cast<std::size_t>(size));
    p[0] = static_cast<std::uint8_t>(kind);
    for (int i = 0; i < size; ++i)
        p[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

void FormStreamWriter::Little(std::uint64_t value, int size)
{
    std::uint8_t* p = Out().Room(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void FormStreamWriter::ShortString(std::string_view text, const char* what)
{
    if (text.size() > 255)
        RefuseLongName(what);
    PutShortString(Out().Room(1 + text.size()), text);
}

// A tag and a short string in one step: most values of a form.
void FormStreamWriter::TaggedShortString(ValueKind kind, std::string_view text, const char* what)
{
    if (text.size() > 255)
        RefuseLongName(what);
    std::uint8_t* const p = Out().Room(2 + text.size());
    p[0] = static_cast<std::uint8_t>(kind);
    PutShortString(p + 1, text);
}

// Its length byte and its bytes at p, which has room for them.
inline void FormStreamWriter::PutShortString(std::uint8_t* p, std::string_view text)
{
    p[0] = static_cast<std::uint8_t>(text.size());
    // Most are names of a few bytes: two overlapping copies up to sixteen,
    // without a call.
    const std::size_t n = text.size();
    const auto* const in = reinterpret_cast<const unsigned char*>(text.data());
    if (n > 16) {
        std::memcpy(p + 1, in, n);
    } else if (n >= 8) {
        std::memcpy(p + 1, in, 8);
        std::memcpy(p + 1 + n - 8, in + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(p + 1, in, 4);
        std::memcpy(p + 1 + n - 4, in + n - 4, 4);
    } else if (n != 0) {
        p[1] = in[0];
        p[1 + n / 2] = in[n / 2];
        p[n] = in[n - 1];
    }
}

// A 4-byte count followed by the payload.
void FormStreamWriter::LongBytes(const void* data, std::size_t size, std::size_t count)
{
    if (count > UINT32_MAX)
        throw Exception("WriteFormStream: a value is longer than 4 GiB");
    Little(count, 4);
    // A large value goes on from its own bytes, not through the buffer.
    if (size >= kHandOnBytes && sink_ && out_ == &main_) {
        HandOnAll();
        if (sink_) {
            if (!sink_->Write({static_cast<const std::uint8_t*>(data), size}))
                throw Exception("WriteFormStream: the stream's sink refused bytes after taking some");
            handed_ += size;
            return;
        }
    }
    if (size != 0)
        std::memcpy(Out().Room(size), data, size);
}

std::vector<std::uint8_t> WriteFormStream(const FormObject& root)
{
    std::vector<std::uint8_t> out;
    FormStreamWriter writer(out);
    VisitFormObject(root, writer);
    return out;
}
