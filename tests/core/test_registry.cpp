// The class registry: lookup, inheritance of tables, conversions, events.
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Looks classes up by name and by C++ type, expects the same ClassInfo from both, and follows its
// base link and its property, field and method tables. Some tests register further classes, and
// nothing here removes them again, so a name or type used once stays taken for later tests. The
// conversion and event tests build FormValue objects with small helpers, run them through Convert
// and compare one string, either the result or the error text.
TEST(Registry, FindsClassesByNameAndType)
{
    const ClassInfo* button = registry::FindClass("ttestBUTTON");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->name, "TTestButton");
    EXPECT_EQ(registry::ClassOf<TTestButton>(), button);
    EXPECT_EQ(registry::FindClass("TNoSuchClass"), nullptr);

    // Base classes resolve through the layer's own registrations.
    EXPECT_EQ(button->Base(), registry::ClassOf<TTestWidget>());
    EXPECT_TRUE(button->InheritsFrom(registry::ClassOf<TComponent>()));
    EXPECT_TRUE(button->InheritsFrom(registry::ClassOf<TObject>()));
    EXPECT_FALSE(registry::ClassOf<TTestWidget>()->InheritsFrom(button));
    EXPECT_EQ(registry::ClassOf<TObject>()->Base(), nullptr);
    EXPECT_TRUE(registry::ClassOf<TStringList>()->InheritsFrom(registry::ClassOf<TPersistent>()));
}

// A lookup starts in the class itself and goes on to its bases, ignoring case, and returns null
// when none has the name. The entry found keeps the spelling it was registered with.
TEST(Registry, TablesFallBackToTheBaseClass)
{
    const ClassInfo* button = registry::ClassOf<TTestButton>();
    const PropertyInfo* caption = button->FindProperty("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->name, "Caption");
    EXPECT_EQ(button->FindProperty("NoSuch"), nullptr);

    const ClassInfo* form = registry::ClassOf<TTestForm>();
    EXPECT_NE(form->FindProperty("OnCreate"), nullptr);  // from TTestFormBase
    ASSERT_NE(form->FindField("memo1"), nullptr);
    // The recorded type is the class the field points to, not the type of the field itself; this
    // is what a component read from the stream has to match.
    EXPECT_EQ(form->FindField("memo1")->type, std::type_index(typeid(TTestWidget)));
    EXPECT_NE(form->FindMethod("BUTTON1CLICK"), nullptr);
    EXPECT_EQ(form->FindMethod("Button2Click"), nullptr);
    // The search goes only from derived to base, so a method of TTestForm is not visible from
    // TTestFormBase.
    EXPECT_EQ(registry::ClassOf<TTestFormBase>()->FindMethod("Button1Click"), nullptr);

    // Only classes built from an owner get a factory.
    EXPECT_TRUE(button->create);
    EXPECT_FALSE(form->create);
    EXPECT_FALSE(registry::ClassOf<TTestFont>()->create);
}

// Must stay unregistered until the test below registers it, as that test first needs a base that
// cannot be found.
struct LateBase : TComponent {
    using TComponent::TComponent;
};
struct LateDerived : LateBase {
    using LateBase::LateBase;
};

TEST(Registry, BaseIsResolvedWhenFirstNeeded)
{
    // A derived class may register before its base, as translation units
    // initialise in any order; the link to the base is found on use.
    const ClassInfo& derived =
        registry::Add("LateDerived", typeid(LateDerived), typeid(LateBase),
                      [](const TObject* o) { return dynamic_cast<const LateDerived*>(o) != nullptr; });
    // A base that is named but not registered throws, unlike the null that TObject returns for
    // having no base at all.
    EXPECT_THROW(derived.Base(), EComponentError);
    RegisterClass<LateBase, TComponent>("LateBase");
    // The failed attempt above must not be remembered: the same ClassInfo finds its base once that
    // is registered.
    EXPECT_EQ(derived.Base(), registry::ClassOf<LateBase>());
}

TEST(Registry, DuplicateRegistrationIsRefused)
{
    // A type of its own, so that in the first check only the name can clash.
    struct Other : TComponent {
        using TComponent::TComponent;
    };
    // The lower-case spelling shows that names clash regardless of case. The extra parentheses
    // keep the macro from splitting its argument at the comma in the template list.
    EXPECT_THROW((RegisterClass<Other, TComponent>("ttestwidget")), EComponentError);         // name taken
    EXPECT_THROW((RegisterClass<TTestWidget, TComponent>("TTestWidget2")), EComponentError);  // type taken
}

TEST(Registry, ClassNameComesFromTheDynamicType)
{
    TComponent owner(nullptr);
    // Held through a base pointer on purpose, so that a lookup by static type would give
    // TComponent and fail.
    TComponent* button = new TTestButton(&owner);
    EXPECT_EQ(button->ClassName().str(), "TTestButton");
    EXPECT_EQ(button->ClassType(), registry::ClassOf<TTestButton>());

    struct Unregistered : TComponent {
        using TComponent::TComponent;
    };
    Unregistered u(nullptr);
    EXPECT_EQ(u.ClassType(), nullptr);
    // With no ClassInfo the name comes from the C++ type. Its exact spelling differs between
    // compilers, so only a part of it is checked.
    EXPECT_NE(u.ClassName().str().find("Unregistered"), std::string::npos);
}

// ---- conversions -------------------------------------------------------------------
FormValue Int(std::int64_t v, ValueKind kind = ValueKind::Int32)
{
    FormValue f;
    f.kind = kind;
    f.integer = v;
    return f;
}
// For the kinds that keep their characters in text, Ident among them. A WString keeps UTF-16 in
// wide and needs the next helper.
FormValue Text(ValueKind kind, std::string text)
{
    FormValue f;
    f.kind = kind;
    f.text = std::move(text);
    return f;
}
FormValue Wide(std::u16string text)
{
    FormValue f;
    f.kind = ValueKind::WString;
    f.wide = std::move(text);
    return f;
}
// For kinds without a payload, such as True and Nil, and for cases where the kind alone decides.
FormValue Kind(ValueKind kind)
{
    FormValue f;
    f.kind = kind;
    return f;
}
FormValue SetOf(std::vector<std::string> elements)
{
    FormValue f;
    f.kind = ValueKind::Set;
    f.elements = std::move(elements);
    return f;
}
FormValue ListOf(std::vector<FormValue> items)
{
    FormValue f;
    f.kind = ValueKind::List;
    f.items = std::move(items);
    return f;
}

// Serves both as an enumeration and as a set. An enumeration returns the number itself, while a
// set takes it as a bit position, so bit40 is a valid identifier value but cannot be a set
// element.
const IdentValue kNames[] = {{"alNone", 0}, {"alTop", 1}, {"clRed", 0xFF}, {"bit5", 5}, {"bit40", 40}};

struct ConversionCase {
    const char* label;
    std::function<std::string()> convert;
    const char* expected;  // the result, or the error message
};

// Turns a conversion error into a string so that good and bad cases share one table. Other
// exception types are not caught and fail the whole test.
std::string Convert(const ConversionCase& c)
{
    try {
        return c.convert();
    } catch (const EPropertyValueError& e) {
        return "error: " + e.Message.str();
    }
}

TEST(Registry, ConversionsFromStreamValues)
{
    using std::to_string;
    // Out-of-range numbers and wrong kinds are refused, never clipped or converted: the text "5"
    // is no integer and the integer 1 is no bool. The one repair is in wide strings, where a
    // surrogate pair becomes one four-byte character and a lone surrogate becomes U+FFFD, the
    // bytes EF BF BD.
    const ConversionCase cases[] = {
        {"every integer tag",
         [] {
             // 2^40 - 5 = 1099511627771, so the sum is right only if the narrow value keeps its
             // sign and the wide one its upper bits.
             return to_string(ValueToInt64(Int(-5, ValueKind::Int8)) +
                              ValueToInt64(Int(1LL << 40, ValueKind::Int64)));
         },
         "1099511627771"},
        {"int range", [] { return to_string(ValueToInt(Int(5000000000, ValueKind::Int64))); },
         "error: integer 5000000000 is out of range"},
        {"int lowest", [] { return to_string(ValueToInt(Int(INT32_MIN))); }, "-2147483648"},
        {"integer from text", [] { return to_string(ValueToInt(Text(ValueKind::String, "5"))); },
         "error: expected an integer, found String"},
        {"bool", [] { return to_string(ValueToBool(Kind(ValueKind::True))); }, "1"},
        {"bool from integer", [] { return to_string(ValueToBool(Int(1))); },
         "error: expected True or False, found Int32"},
        {"string kinds",
         [] {
             return (ValueToString(Text(ValueKind::LString, "a")) +
                     ValueToString(Text(ValueKind::UTF8String, "\xC3\xA9")))
                 .str();
         },
         "a\xC3\xA9"},
        {"wide string with a pair and a lone surrogate",
         [] { return ValueToString(Wide(u"\u00e9\U0001F600\xD800x")).str(); },
         "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx"},
        {"identifier is not a string", [] { return ValueToString(Text(ValueKind::Ident, "a")).str(); },
         "error: expected a string, found Ident"},
        {"ident, any case", [] { return to_string(ValueToIdent(Text(ValueKind::Ident, "ALTOP"), kNames)); }, "1"},
        {"unknown ident", [] { return to_string(ValueToIdent(Text(ValueKind::Ident, "alLeft"), kNames)); },
         "error: unknown value 'alLeft' (expected one of alNone, alTop, clRed, bit5, bit40)"},
        {"ident or int: ident",
         [] { return to_string(ValueToIdentOrInt(Text(ValueKind::Ident, "clRed"), kNames)); }, "255"},
        {"ident or int: int", [] { return to_string(ValueToIdentOrInt(Int(-16, ValueKind::Int8), kNames)); },
         "-16"},
        {"ident or int: string",
         [] { return to_string(ValueToIdentOrInt(Text(ValueKind::String, "clRed"), kNames)); },
         "error: expected an identifier or an integer, found String"},
        {"set bits",
         [] {
             // alTop is bit 1 and bit5 is bit 5, so the result is 2 + 32 = 34.
             return to_string(ValueToSet(SetOf({"alTop", "bit5"}), kNames));
         },
         "34"},
        {"empty set", [] { return to_string(ValueToSet(SetOf({}), kNames)); }, "0"},
        {"set element unknown",
         [] {
             return to_string(ValueToSet(SetOf({"alTop", "x"}), kNames));
         },
         "error: unknown set element 'x' (expected one of alNone, alTop, clRed, bit5, bit40)"},
        {"set element beyond 32 bits", [] { return to_string(ValueToSet(SetOf({"bit40"}), kNames)); },
         "error: set element 'bit40' has no bit in a 32-bit set"},
        {"string list",
         [] {
             // The two items have different string kinds, since a list may mix them.
             auto l = ValueToStringList(ListOf({Text(ValueKind::String, "a"), Wide(u"b")}));
             return l[0].str() + l[1].str();
         },
         "ab"},
        {"string list with an integer", [] { return to_string(ValueToStringList(ListOf({Int(1)})).size()); },
         "error: expected a string in the list, found Int32"},
        {"int list",
         [] {
             auto l = ValueToIntList(ListOf({Int(439, ValueKind::Int16), Int(-1, ValueKind::Int8)}));
             return to_string(l[0]) + "," + to_string(l[1]);
         },
         "439,-1"},
        {"int list from a set", [] { return to_string(ValueToIntList(SetOf({})).size()); },
         "error: expected a list of integers, found Set"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Convert(c), c.expected);
    }
}

TEST(Registry, BindEventCallsTheRootsMethodLater)
{
    TTestFormBase root(nullptr);  // stands in for a TTestForm: only the method table is used
    // The class is passed apart from the root object, and methods are looked up in that class: the
    // root here is only a TTestFormBase, which has no Button1Click.
    ReadContext context{&root, registry::ClassOf<TTestForm>()};

    const ConversionCase cases[] = {
        {"string",
         [&] {
             BindEvent(Text(ValueKind::String, "Button1Click"), context);
             return std::string("bound");
         },
         "error: expected an identifier, found String"},
        {"unknown",
         [&] {
             BindEvent(Text(ValueKind::Ident, "Foo"), context);
             return std::string("bound");
         },
         "error: unknown method 'Foo'"},
        {"nil", [&] { return std::string(BindEvent(Kind(ValueKind::Nil), context) ? "handler" : "empty"); },
         "empty"},
        {"found",
         [&] {
             // The handler is only tested for being set and is not called, because the root is not
             // really a TTestForm.
             return std::string(BindEvent(Text(ValueKind::Ident, "button1click"), context) ? "handler" : "empty");
         },
         "handler"},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Convert(c), c.expected);
    }
}

}  // namespace
