// The binary form stream as a tree of values, and its reader and writer.
//
// ParseFormStream reads one stream completely through one bounds-checked
// reader and returns the object tree; every fault throws EFormResourceError
// with the resource name, the byte offset and the object path. Building
// components from the tree is FormReader.h's job.
//
// The same walk is also offered as calls on a FormVisitor, so that a form can
// be converted without holding its tree: the reader, the tree, the writer
// and the text form converter all speak it.
//
// Sections: value kinds, values, objects, visiting, reading, writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---- value kinds: one tag byte each -------------------------------------------------------------
enum class ValueKind : std::uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6,
    Ident = 7,
    False = 8,
    True = 9,
    Binary = 10,
    Set = 11,
    LString = 12,
    Nil = 13,
    Collection = 14,
    Single = 15,
    Currency = 16,
    Date = 17,
    WString = 18,
    Int64 = 19,
    UTF8String = 20,
    Double = 21,
};
inline constexpr std::uint8_t kLastValueKind = 21;

const char* ValueKindName(ValueKind kind);

// The smallest of Int8, Int16, Int32 and Int64 that holds the value: the tag
// the writer stores an integer with, and the kind the text form converter
// gives a number it reads.
inline ValueKind SmallestIntegerKind(std::int64_t value)
{
    if (value >= INT8_MIN && value <= INT8_MAX)
        return ValueKind::Int8;
    if (value >= INT16_MIN && value <= INT16_MAX)
        return ValueKind::Int16;
    if (value >= INT32_MIN && value <= INT32_MAX)
        return ValueKind::Int32;
    return ValueKind::Int64;
}

// ---- values -------------------------------------------------------------------------------------
struct FormProperty;
struct FormCollectionItem;

struct FormValue {
    ValueKind kind = ValueKind::Null;
    std::size_t offset = 0;  // offset of the tag byte; 0 when built in memory

    std::int64_t integer = 0;           // Int8..Int64; Currency as value x 10,000
    long double extended = 0;           // Extended (x86-64: the 80-bit format itself)
    double real = 0;                    // Double, Date; Single widened from float
    std::string text;                   // String, Ident, LString, UTF8String (bytes as stored)
    std::u16string wide;                // WString, code units as stored
    std::vector<std::uint8_t> bytes;    // Binary
    std::vector<std::string> elements;  // Set
    std::vector<FormValue> items;       // List
    std::vector<FormCollectionItem> collection;

    bool IsInteger() const;  // Int8, Int16, Int32, Int64
    bool IsText() const;     // String, LString, WString, UTF8String
    bool IsBoolean() const { return kind == ValueKind::False || kind == ValueKind::True; }
    // The text of a text value as UTF-8 (WString converted; a lone surrogate
    // becomes U+FFFD).
    std::string Utf8() const;
};

struct FormProperty {
    std::string name;  // dotted for nested properties: "Font.Name"
    FormValue value;
    std::size_t offset = 0;  // offset of the name's length byte
};

struct FormCollectionItem {
    std::optional<FormValue> order;  // an integer value, when the item has one
    std::vector<FormProperty> properties;
};

// ---- objects ------------------------------------------------------------------------------------
struct FormObject {
    enum Flags : std::uint8_t { Inherited = 1, ChildPos = 2, Inline = 4 };

    bool hasPrefix = false;
    std::uint8_t flags = 0;             // low nibble of the prefix byte
    std::optional<FormValue> childPos;  // present with the ChildPos flag
    std::string className;
    std::string name;
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;
    std::size_t offset = 0;  // offset of the prefix or class name
};

// ---- visiting -----------------------------------------------------------------------------------
// A form as a sequence of calls, in stream order:
//
//   BeginObject(header)       the object without its properties and children
//     Property(name, offset)  followed by exactly one value:
//       Scalar(value)           any kind but List and Collection, or
//       Integers, Text, BinaryData, or BeginSet ... EndSet (below)
//       BeginList(offset) value* EndList()
//       BeginCollection(offset)
//         (BeginItem(order) Property-and-value* EndItem())*
//       EndCollection()
//     BeginObject ... EndObject   children
//   EndObject()
//
// The binary reader and VisitFormObject give all of an object's properties
// before its first child; the text form reader gives them as the text
// orders them, and every visitor here accepts a property after a child.
class FormVisitor {
public:
    virtual ~FormVisitor() = default;
    virtual void BeginObject(const FormObject& header) = 0;
    virtual void EndObject() = 0;
    // `name`: valid during the call only.
    virtual void Property(std::string_view name, std::size_t offset) = 0;
    virtual void Scalar(const FormValue& value) = 0;
    virtual void BeginList(std::size_t offset) = 0;
    virtual void EndList() = 0;
    virtual void BeginCollection(std::size_t offset) = 0;
    // `order`: null when the item has none; valid during the call only.
    virtual void BeginItem(const FormValue* order) = 0;
    virtual void EndItem() = 0;
    virtual void EndCollection() = 0;

    // A set element by element, so that a set of any size needs no string
    // for each element: BeginSet(offset) SetElement(name)* EndSet() stands
    // for one Scalar call. By default the elements are gathered and given
    // to Scalar.
    virtual void BeginSet(std::size_t offset);
    virtual void SetElement(std::string_view name);
    virtual void EndSet();
    // Some elements of the set at once, as SetElement for each (the
    // default); `names` are valid during the call only.
    virtual void SetElements(std::span<const std::string_view> names);

    // Values without a FormValue, so that the readers need not fill one
    // for each; by default each is given to Scalar as one.
    //
    // Integers: a run of integer values, one after another (list items, or
    // one property's value), each of the smallest kind that holds it.
    // `offset` is the first one's; each next one's follows its tag and bytes
    // (all 0 when the values do not come from a stream).
    virtual void Integers(std::span<const std::int64_t> values, std::size_t offset);
    // Text: a String, LString, UTF8String or Ident value, its bytes as stored.
    virtual void Text(ValueKind kind, std::string_view bytes, std::size_t offset);
    // BinaryData: a Binary value.
    virtual void BinaryData(std::span<const std::uint8_t> bytes, std::size_t offset);
    // Strings: a run of texts, one after another (list items), each a
    // String, or an LString when longer than 255 bytes, as Text for each
    // (the default); `offset` as for Integers. The texts are valid during
    // the call only.
    virtual void Strings(std::span<const std::string_view> texts, std::size_t offset);

private:
    FormValue set_;     // the set being gathered
    FormValue scalar_;  // the value the defaults above give to Scalar
};

// The bytes an integer of the smallest kind that holds it takes in a
// stream, its tag included.
inline std::size_t StoredIntegerSize(std::int64_t value)
{
    const ValueKind kind = SmallestIntegerKind(value);
    return kind == ValueKind::Int8 ? 2 : kind == ValueKind::Int16 ? 3 : kind == ValueKind::Int32 ? 5 : 9;
}

// Walks a tree as calls on `visitor`.
void VisitFormObject(const FormObject& root, FormVisitor& visitor);

// Builds the tree from the calls; Take() after the root's EndObject.
class FormTreeBuilder : public FormVisitor {
public:
    FormObject Take() { return std::move(root_); }

    void BeginObject(const FormObject& header) override;
    void EndObject() override;
    void Property(std::string_view name, std::size_t offset) override;
    void Scalar(const FormValue& value) override;
    void BeginList(std::size_t offset) override;
    void EndList() override;
    void BeginCollection(std::size_t offset) override;
    void BeginItem(const FormValue* order) override;
    void EndItem() override;
    void EndCollection() override;

private:
    struct Frame {
        FormObject* object = nullptr;        // an open object, or
        FormValue* container = nullptr;      // an open list or collection, or
        FormCollectionItem* item = nullptr;  // an open collection item
    };
    FormValue* Place(FormValue value);

    FormObject root_;
    std::vector<Frame> frames_;
    FormValue* pending_ = nullptr;  // the value of the property just named
};

// ---- reading ------------------------------------------------------------------------------------
// Reads a whole stream ("TPF0" and one root object, nothing after it).
// Nesting deeper than kMaxFormDepth (objects, lists, collections) is refused.
inline constexpr int kMaxFormDepth = 64;
FormObject ParseFormStream(std::span<const std::uint8_t> bytes, std::string_view resourceName);

// The same reading as calls on `visitor`, holding no more than the object
// path: a fault throws as ParseFormStream's does, after the calls for
// everything before it.
void ReadFormStream(std::span<const std::uint8_t> bytes, std::string_view resourceName, FormVisitor& visitor);

// The 10 bytes of an Extended as the stream stores them, and back. On x86
// the value is the 80-bit format itself, so every pattern (NaNs, and the
// non-canonical ones the hardware would not make) comes back unchanged.
void ExtendedToBytes(long double value, std::uint8_t (&raw)[10]);
long double ExtendedFromBytes(const std::uint8_t* raw);

// ---- writing ------------------------------------------------------------------------------------
// Writes the tree back; integers take the smallest tag that holds them, texts
// keep their kind unless a String is longer than 255 bytes (then LString).
std::vector<std::uint8_t> WriteFormStream(const FormObject& root);

// Where a writer may hand on the start of its stream while it writes, so
// that the stream need not be held whole. Write takes the next bytes, or
// refuses them (false), and the writer keeps everything from then on.
// TakeBack returns every byte written so far, which the writer needs again
// (a property after a child goes in before them), and ends the handing on.
class FormStreamSink {
public:
    virtual ~FormStreamSink() = default;
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    virtual std::vector<std::uint8_t> TakeBack() = 0;
};

// The writer as a visitor: appends "TPF0" and the stream for the calls to
// `out`. A property that comes after a child is stored with the object's
// other properties, where the stream keeps them. While the calls go on,
// `out` may hold room not yet written at its end; it holds exactly the
// stream once the root object has ended or the writer is gone, but for
// what went to a sink (HandOn).
class FormStreamWriter : public FormVisitor {
public:
    explicit FormStreamWriter(std::vector<std::uint8_t>& out);
    ~FormStreamWriter() override;
    FormStreamWriter(const FormStreamWriter&) = delete;
    FormStreamWriter& operator=(const FormStreamWriter&) = delete;

    // Hands the stream on to `sink` a megabyte or so at a time, and large
    // text and binary values straight from their bytes; the rest when the
    // root object ends. Called before the first call.
    void HandOn(FormStreamSink* sink) { sink_ = sink; }

    void BeginObject(const FormObject& header) override;
    void EndObject() override;
    void Property(std::string_view name, std::size_t offset) override;
    void Scalar(const FormValue& value) override;
    void Integers(std::span<const std::int64_t> values, std::size_t offset) override;
    void Text(ValueKind kind, std::string_view bytes, std::size_t offset) override;
    void BinaryData(std::span<const std::uint8_t> bytes, std::size_t offset) override;
    void Strings(std::span<const std::string_view> texts, std::size_t offset) override;
    void BeginList(std::size_t offset) override;
    void EndList() override;
    void BeginCollection(std::size_t offset) override;
    void BeginItem(const FormValue* order) override;
    void EndItem() override;
    void EndCollection() override;
    void BeginSet(std::size_t offset) override;
    void SetElement(std::string_view name) override;
    void SetElements(std::span<const std::string_view> names) override;
    void EndSet() override;

private:
    // Bytes written into a vector through a pointer: the vector is grown
    // (and zeroed) a megabyte at a time, not for every value, and cut to
    // what was written at the end.
    struct Bytes {
        std::vector<std::uint8_t>* into = nullptr;  // the caller's vector, or
        std::vector<std::uint8_t> own;              // (into null) one of our own
        std::uint8_t* data = nullptr;               // the vector's data, and
        std::size_t room = 0;                       // its size
        std::size_t used = 0;

        std::vector<std::uint8_t>& Vector() { return into ? *into : own; }
        std::uint8_t* Room(std::size_t count)
        {
            if (count > room - used) [[unlikely]]
                Grow(count);
            std::uint8_t* p = data + used;
            used += count;
            return p;
        }
        void Grow(std::size_t count);
        void Trim()
        {
            Vector().resize(used);
            data = Vector().data();
            room = used;
        }
    };
    struct OpenObject {
        std::size_t propertiesEnd = 0;  // where the property list's zero byte is (from the stream's start)
        bool propertiesClosed = false;  // a child has been written
        Bytes late;                     // properties given after a child
    };
    Bytes& Out() { return *out_; }
    void Byte(std::uint8_t b) { *Out().Room(1) = b; }
    void CloseProperties();
    void Tag(ValueKind kind);
    void Integer(std::int64_t value);
    void Little(std::uint64_t value, int size);
    [[gnu::always_inline]] void ShortString(std::string_view text, const char* what);
    void TaggedShortString(ValueKind kind, std::string_view text, const char* what);
    [[gnu::always_inline]] static void PutShortString(std::uint8_t* p, std::string_view text);
    void LongBytes(const void* data, std::size_t size, std::size_t count);
    void HandOnIfLarge()
    {
        if (sink_ && out_ == &main_ && main_.used >= kHandOnBytes) [[unlikely]]
            HandOnAll();
    }
    void HandOnAll();
    void Refused();
    void TakeBack();

    static constexpr std::size_t kHandOnBytes = std::size_t{1} << 20;
    Bytes main_;           // the stream from handed_ on
    Bytes* out_ = &main_;  // main_, or the open object's `late`
    FormStreamSink* sink_ = nullptr;
    std::size_t handed_ = 0;  // bytes handed on
    std::vector<OpenObject> objects_;
    int openValues_ = 0;  // lists, collections and items inside the current property
};
