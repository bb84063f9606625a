// The class registry and the conversions from stream values.
//
// Sections: the registry, class entries, TObject, conversions, events, the
// layer's own classes.
#include "core/Registry.h"

#include "core/Names.h"

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>

namespace {

// ---- the registry -------------------------------------------------------------------------------
// Entries live behind unique_ptr so that the references handed out by Add
// stay valid while later classes register.
struct Registry {
    // Owns the entries. The key folds ASCII case, so "TButton" and "tbutton" are one key and
    // cannot both be registered.
    std::map<std::string, std::unique_ptr<ClassInfo>, names::Less> byName;
    // A second index over the entries that byName owns. Nothing here removes an entry, so these
    // plain pointers hold for as long as the registry does.
    std::unordered_map<std::type_index, const ClassInfo*> byType;
};

// A function-local static: classes register from static initialisers of
// other translation units, whose order is unspecified.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

namespace registry {

// Checks both indexes before changing either, so a duplicate name or type throws and leaves the
// registry as it was. The entry returned has no factory and empty tables; RegisterClass and the
// ClassBuilder calls fill them through this reference.
ClassInfo& Add(std::string name, std::type_index type, std::type_index baseType,
               bool (*isInstance)(const TObject*))
{
    Registry& r = TheRegistry();
    if (r.byName.count(name))
        throw EComponentError("class '" + name + "' is registered twice");
    if (r.byType.count(type))
        throw EComponentError("class '" + name + "': its C++ type is already registered as '" +
                              r.byType.at(type)->name + "'");
    // The initialisers follow the member order of ClassInfo: the first {} is the empty factory,
    // the last three are the property, field and method tables. The name is copied here because
    // the original is moved into the map key below.
    auto info = std::make_unique<ClassInfo>(ClassInfo{name, type, baseType, {}, isInstance, {}, {}, {}});
    // Taken before the pointer is moved into the map; the move changes the owner, not the address
    // of the entry.
    ClassInfo& entry = *info;
    r.byName.emplace(std::move(name), std::move(info));
    r.byType.emplace(type, &entry);
    return entry;
}

const ClassInfo* FindClass(std::string_view name)
{
    Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

// Matches the exact type only: a class that is not registered gives null, even when its base is
// registered.
const ClassInfo* FindClass(std::type_index type)
{
    Registry& r = TheRegistry();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

}  // namespace registry

// ---- class entries ------------------------------------------------------------------------------
const ClassInfo* ClassInfo::Base() const
{
    // Resolved on use rather than at registration, when the base class's
    // translation unit may not have registered it yet.
    if (baseType == type)
        return nullptr;
    // A missing base throws instead of ending the chain, so an unregistered class in the middle is
    // not mistaken for the top of the hierarchy. It shows only when a walk gets this far: a name
    // found in a derived class's own table never asks for the base.
    const ClassInfo* base = registry::FindClass(baseType);
    if (!base)
        throw EComponentError("class '" + name + "' derives from an unregistered class");
    return base;
}

// A class counts as inheriting from itself. Comparing addresses is enough because Add allows one
// entry per C++ type.
bool ClassInfo::InheritsFrom(const ClassInfo* other) const
{
    for (const ClassInfo* c = this; c; c = c->Base()) {
        if (c == other)
            return true;
    }
    return false;
}

namespace {

// `table` selects which of the three vectors to search. The nearest class wins, so a derived class
// can redeclare a base's name, and within one class the first entry declared wins. The result
// points into that vector, so adding to the same table later may invalidate it.
template <class Entry>
const Entry* FindIn(const ClassInfo* start, std::vector<Entry> ClassInfo::*table, std::string_view name)
{
    for (const ClassInfo* c = start; c; c = c->Base()) {
        for (const Entry& entry : c->*table) {
            if (names::Same(entry.name, name))
                return &entry;
        }
    }
    return nullptr;
}

}  // namespace

const PropertyInfo* ClassInfo::FindProperty(std::string_view name) const
{
    return FindIn(this, &ClassInfo::properties, name);
}

const FieldInfo* ClassInfo::FindField(std::string_view name) const
{
    return FindIn(this, &ClassInfo::fields, name);
}

const MethodInfo* ClassInfo::FindMethod(std::string_view name) const
{
    return FindIn(this, &ClassInfo::methods, name);
}

// ---- TObject ------------------------------------------------------------------------------------
const ClassInfo* TObject::ClassType() const
{
    // typeid gives the dynamic type, which during a base constructor is still that base: a call
    // made from there finds the base's entry, not the derived form's.
    return registry::FindClass(std::type_index(typeid(*this)));
}

AnsiString TObject::ClassName() const
{
    if (const ClassInfo* info = ClassType())
        return AnsiString(info->name);
    // An unregistered class still gets a readable name for messages.
    int status = 0;
    // The buffer is allocated with malloc, so it goes back through free, and only after `name` has
    // been built from it. On failure it is null, which free accepts, and the mangled name is used
    // instead.
    char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    AnsiString name(status == 0 && demangled ? demangled : typeid(*this).name());
    std::free(demangled);
    return name;
}

// ---- conversions --------------------------------------------------------------------------------
namespace {

[[noreturn]] void Expected(const char* what, const FormValue& value)
{
    throw EPropertyValueError(std::string("expected ") + what + ", found " + ValueKindName(value.kind));
}

std::string Names(std::span<const IdentValue> names)
{
    std::string list;
    for (const IdentValue& n : names)
        list += (list.empty() ? "" : ", ") + std::string(n.name);
    return list;
}

const IdentValue* FindIdent(std::span<const IdentValue> names, std::string_view name)
{
    for (const IdentValue& n : names) {
        if (names::Same(n.name, name))
            return &n;
    }
    return nullptr;
}

}  // namespace

std::int64_t ValueToInt64(const FormValue& value)
{
    if (!value.IsInteger())
        Expected("an integer", value);
    return value.integer;
}

int ValueToInt(const FormValue& value)
{
    std::int64_t v = ValueToInt64(value);
    // Compared while still 64 bits wide; narrowed first, 4294967301 would pass as 5 where int has
    // 32 bits.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EPropertyValueError("integer " + std::to_string(v) + " is out of range");
    return static_cast<int>(v);
}

int ValueToInt(const FormValue& value, IntRange range)
{
    std::int64_t v = ValueToInt64(value);
    // Both bounds are inclusive: with 1..10, 10 is accepted and 11 throws.
    if (v < range.min || v > range.max)
        throw EPropertyValueError("integer " + std::to_string(v) + " is out of range " +
                                  std::to_string(range.min) + ".." + std::to_string(range.max));
    return static_cast<int>(v);
}

bool ValueToBool(const FormValue& value)
{
    // True and False are kinds of their own, so an integer 0 or 1 is refused.
    if (!value.IsBoolean())
        Expected("True or False", value);
    return value.kind == ValueKind::True;
}

AnsiString ValueToString(const FormValue& value)
{
    if (!value.IsText())
        Expected("a string", value);
    return AnsiString(value.Utf8());
}

int ValueToIdent(const FormValue& value, std::span<const IdentValue> names)
{
    if (value.kind != ValueKind::Ident)
        Expected("an identifier", value);
    const IdentValue* found = FindIdent(names, value.text);
    if (!found)
        throw EPropertyValueError("unknown value '" + value.text + "' (expected one of " + Names(names) + ")");
    return found->value;
}

int ValueToIdentOrInt(const FormValue& value, std::span<const IdentValue> names)
{
    // An integer is taken as it is, without having to match a value in `names`.
    if (value.IsInteger())
        return ValueToInt(value);
    // ValueToIdent would refuse this too, but its message would not mention that an integer is
    // allowed.
    if (value.kind != ValueKind::Ident)
        Expected("an identifier or an integer", value);
    return ValueToIdent(value, names);
}

std::uint32_t ValueToSet(const FormValue& value, std::span<const IdentValue> names)
{
    if (value.kind != ValueKind::Set)
        Expected("a set", value);
    // An empty set gives 0. Elements whose values are 0 and 2 give 1 | 4 = 5, and a repeated
    // element changes nothing.
    std::uint32_t mask = 0;
    for (const std::string& element : value.elements) {
        const IdentValue* found = FindIdent(names, element);
        if (!found)
            throw EPropertyValueError("unknown set element '" + element + "' (expected one of " + Names(names) +
                                      ")");
        // Has to come before the shift, which is undefined for a negative count or one of 32 and
        // more; 31 is the highest usable value.
        if (found->value < 0 || found->value >= 32)
            throw EPropertyValueError("set element '" + element + "' has no bit in a 32-bit set");
        mask |= std::uint32_t{1} << found->value;
    }
    return mask;
}

// Keeps the order and any duplicates. One item that is not a text fails the whole list, and a lone
// text is not taken as a list of one.
std::vector<AnsiString> ValueToStringList(const FormValue& value)
{
    if (value.kind != ValueKind::List)
        Expected("a list of strings", value);
    std::vector<AnsiString> out;
    out.reserve(value.items.size());
    for (const FormValue& item : value.items) {
        if (!item.IsText())
            Expected("a string in the list", item);
        out.emplace_back(item.Utf8());
    }
    return out;
}

std::vector<int> ValueToIntList(const FormValue& value)
{
    if (value.kind != ValueKind::List)
        Expected("a list of integers", value);
    std::vector<int> out;
    out.reserve(value.items.size());
    for (const FormValue& item : value.items) {
        // ValueToInt makes the same check; this one comes first so that the message says the fault
        // is inside a list. An item outside int's range still throws from ValueToInt.
        if (!item.IsInteger())
            Expected("an integer in the list", item);
        out.push_back(ValueToInt(item));
    }
    return out;
}

// ---- events -------------------------------------------------------------------------------------
TNotifyEvent BindEvent(const FormValue& value, const ReadContext& context)
{
    // Nil stands for no handler and gives an empty event, without needing a root.
    if (value.kind == ValueKind::Nil)
        return {};
    if (value.kind != ValueKind::Ident)
        Expected("an identifier", value);
    if (!context.root || !context.rootClass)
        throw EPropertyValueError("no root object to find method '" + value.text + "' in");
    // The search starts at the root's class and goes up through its bases, so a form can bind a
    // method published by a form it derives from.
    const MethodInfo* method = context.rootClass->FindMethod(value.text);
    if (!method)
        throw EPropertyValueError("unknown method '" + value.text + "'");
    // The handler keeps its own copies of the invoker and the member pointer,
    // so it outlives any change to the class table.
    TComponent* root = context.root;
    auto invoke = method->invoke;
    std::shared_ptr<const void> member = method->method;
    // The root is captured as a plain pointer, so the handler must not be called after the root is
    // destroyed. `invoke` casts the erased pointer back to the member pointer type it was
    // registered with, so the two must come from the same MethodInfo.
    return [root, invoke, member](TObject* sender) { invoke(root, member.get(), sender); };
}

// ---- the layer's own classes --------------------------------------------------------------------
static const bool registeredObject = RegisterClass<TObject, TObject>("TObject");
// The order of these registrations does not matter, because Base() looks a base up only when
// asked. TObject names itself as its base, which is what ends each walk up the chain.
static const bool registeredPersistent = RegisterClass<TPersistent, TObject>("TPersistent");
static const bool registeredComponent = RegisterClass<TComponent, TPersistent>("TComponent");
