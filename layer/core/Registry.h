// The class registry: classes by name, their published properties, and a
// form class's published fields and methods.
//
// Each class registers itself beside its definition:
//
//     static const bool registered = RegisterClass<TButton, TWinControl>("TButton")
//         .String("Caption", &TButton::SetCaption)
//         .Event("OnClick", &TButton::SetOnClick);
//
// A property is declared once, with its name, its typed conversion from a
// stream value and its setter; a class falls back to its base's table. Form
// classes add their published fields and methods:
//
//     static const bool registered = RegisterFormClass<TForm2, TForm>("TForm2")
//         .Field("Memo1", &TForm2::Memo1)
//         .Method("Button1Click", &TForm2::Button1Click);
//
// Fields are Published<T> members that look their component up when the
// member itself is constructed, after the form reader has run in the base
// constructor; the reader only checks the field's class. Events bind to a
// method through the root object and are called only once it is complete.
// Nothing therefore writes into a derived form's members before they exist.
//
// Sections: conversions, class entries, the registry, builders, Published<T>.
#pragma once

#include "core/Arithmetic.h"
#include "core/Component.h"
#include "core/Exceptions.h"
#include "core/FormStream.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

// ---- conversions --------------------------------------------------------------------------------
// A stream value that does not fit the property. The form reader turns it into
// an EFormResourceError with the offset and object path.
class EPropertyValueError : public Exception {
public:
    using Exception::Exception;
};

struct IdentValue {
    const char* name;
    int value;
};

std::int64_t ValueToInt64(const FormValue& value);       // any integer tag
int ValueToInt(const FormValue& value);                  // ... within int's range
int ValueToInt(const FormValue& value, IntRange range);  // ... within `range`
bool ValueToBool(const FormValue& value);
AnsiString ValueToString(const FormValue& value);                             // any text tag, as UTF-8
int ValueToIdent(const FormValue& value, std::span<const IdentValue> names);  // Ident
int ValueToIdentOrInt(const FormValue& value, std::span<const IdentValue> names);
// A Set value as a bit mask: element i of `names` sets bit names[i].value.
std::uint32_t ValueToSet(const FormValue& value, std::span<const IdentValue> names);
std::vector<AnsiString> ValueToStringList(const FormValue& value);  // List of texts
std::vector<int> ValueToIntList(const FormValue& value);            // List of integers

// ---- class entries ------------------------------------------------------------------------------
struct ClassInfo;

// What a setter may need besides its value: the root being read, for
// events and component references.
struct ReadContext {
    TComponent* root = nullptr;
    const ClassInfo* rootClass = nullptr;
};

struct PropertyInfo {
    std::string name;
    // Sets the value; throws EPropertyValueError when it does not fit.
    std::function<void(TObject* target, const FormValue& value, const ReadContext& context)> set;
    // For an object-valued property reached by a dotted name ("Font" of
    // "Font.Name"): the sub-object whose own class table holds the rest.
    std::function<TPersistent*(TObject* target)> object;
};

struct FieldInfo {
    std::string name;
    std::type_index type;  // the T of Published<T>
};

struct MethodInfo {
    std::string name;
    void (*invoke)(TObject* self, const void* method, TObject* sender);
    std::shared_ptr<const void> method;  // the member pointer, type-erased
};

struct ClassInfo {
    std::string name;
    std::type_index type;
    std::type_index baseType;  // == type for the root of the hierarchy
    // Builds an instance owned by `owner`; empty for abstract classes and
    // form classes (a form is built by its own constructor).
    std::function<TComponent*(TComponent* owner)> create;
    // True when `object` is an instance of this class or of a derived one.
    bool (*isInstance)(const TObject* object) = nullptr;

    std::vector<PropertyInfo> properties;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;

    // The registered base class; nullptr at the top.
    const ClassInfo* Base() const;
    bool InheritsFrom(const ClassInfo* other) const;
    // Looked up here first, then in the base classes; names compare ASCII
    // case-insensitively.
    const PropertyInfo* FindProperty(std::string_view name) const;
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
};

// ---- the registry -------------------------------------------------------------------------------
namespace registry {
ClassInfo& Add(std::string name, std::type_index type, std::type_index baseType,
               bool (*isInstance)(const TObject*));
const ClassInfo* FindClass(std::string_view name);  // by registered name
const ClassInfo* FindClass(std::type_index type);   // by C++ type
template <class C>
const ClassInfo* ClassOf()
{
    return FindClass(std::type_index(typeid(C)));
}
}  // namespace registry

// ---- builders -----------------------------------------------------------------------------------
template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    ClassBuilder& Int(const char* name, void (C::*setter)(int))
    {
        return Add(name, [setter](C* c, const FormValue& v, const ReadContext&) { (c->*setter)(ValueToInt(v)); });
    }
    ClassBuilder& Int(const char* name, void (C::*setter)(int), IntRange range)
    {
        return Add(name, [setter, range](C* c, const FormValue& v, const ReadContext&) {
            (c->*setter)(ValueToInt(v, range));
        });
    }
    ClassBuilder& Bool(const char* name, void (C::*setter)(bool))
    {
        return Add(name, [setter](C* c, const FormValue& v, const ReadContext&) { (c->*setter)(ValueToBool(v)); });
    }
    ClassBuilder& String(const char* name, void (C::*setter)(const AnsiString&))
    {
        return Add(name,
                   [setter](C* c, const FormValue& v, const ReadContext&) { (c->*setter)(ValueToString(v)); });
    }
    // An enumeration written as an identifier from `names`.
    template <class E, std::size_t N>
    ClassBuilder& Enum(const char* name, void (C::*setter)(E), const IdentValue (&names)[N])
    {
        std::span<const IdentValue> table(names);
        return Add(name, [setter, table](C* c, const FormValue& v, const ReadContext&) {
            (c->*setter)(static_cast<E>(ValueToIdent(v, table)));
        });
    }
    // An integer that may also be written as a named constant (colours).
    template <class T, std::size_t N>
    ClassBuilder& IdentOrInt(const char* name, void (C::*setter)(T), const IdentValue (&names)[N])
    {
        std::span<const IdentValue> table(names);
        return Add(name, [setter, table](C* c, const FormValue& v, const ReadContext&) {
            (c->*setter)(static_cast<T>(ValueToIdentOrInt(v, table)));
        });
    }
    // A set written as element names from `names`, passed on as a bit mask.
    template <class S, std::size_t N>
    ClassBuilder& Set(const char* name, void (C::*setter)(S), const IdentValue (&names)[N])
    {
        std::span<const IdentValue> table(names);
        return Add(name, [setter, table](C* c, const FormValue& v, const ReadContext&) {
            (c->*setter)(static_cast<S>(ValueToSet(v, table)));
        });
    }
    // An event property: an identifier naming a published method of the root.
    ClassBuilder& Event(const char* name, void (C::*setter)(TNotifyEvent));
    // A nested object property ("Font" for "Font.Name").
    template <class P>
    ClassBuilder& Object(const char* name, P* (C::*getter)() const)
    {
        PropertyInfo p;
        p.name = name;
        p.object = [getter](TObject* t) -> TPersistent* { return (static_cast<C*>(t)->*getter)(); };
        info_.properties.push_back(std::move(p));
        return *this;
    }
    // A property the class reads itself ("DesignSize", "Strings").
    ClassBuilder& Custom(const char* name, std::function<void(C*, const FormValue&)> read)
    {
        return Add(name, [read = std::move(read)](C* c, const FormValue& v, const ReadContext&) { read(c, v); });
    }

    // Form classes only.
    template <class T>
    ClassBuilder& Field(const char* name, T C::*);
    template <class M>
    ClassBuilder& Method(const char* name, M method);

    operator bool() const { return true; }

private:
    ClassBuilder& Add(const char* name, std::function<void(C*, const FormValue&, const ReadContext&)> set)
    {
        PropertyInfo p;
        p.name = name;
        p.set = [set = std::move(set)](TObject* t, const FormValue& v, const ReadContext& ctx) {
            set(static_cast<C*>(t), v, ctx);
        };
        info_.properties.push_back(std::move(p));
        return *this;
    }

    ClassInfo& info_;
};

// Registers C under `name` as derived from Base (C itself for the root).
// A class constructible from an owner gets a factory.
template <class C, class Base>
ClassBuilder<C> RegisterClass(const char* name)
{
    static_assert(std::is_base_of_v<Base, C>);
    ClassInfo& info = registry::Add(name, typeid(C), typeid(Base),
                                    [](const TObject* o) { return dynamic_cast<const C*>(o) != nullptr; });
    if constexpr (std::is_constructible_v<C, TComponent*> && !std::is_abstract_v<C>)
        info.create = [](TComponent* owner) -> TComponent* { return new C(owner); };
    return ClassBuilder<C>(info);
}

// A form class: no factory (the form's own constructor reads its resource).
template <class C, class Base>
ClassBuilder<C> RegisterFormClass(const char* name)
{
    static_assert(std::is_base_of_v<Base, C>);
    ClassInfo& info = registry::Add(name, typeid(C), typeid(Base),
                                    [](const TObject* o) { return dynamic_cast<const C*>(o) != nullptr; });
    return ClassBuilder<C>(info);
}

// Binds an event property's identifier to the root's published method.
// Throws EPropertyValueError for a value that is not an identifier or names
// no method. Defined in Registry.cpp.
TNotifyEvent BindEvent(const FormValue& value, const ReadContext& context);

template <class C>
ClassBuilder<C>& ClassBuilder<C>::Event(const char* name, void (C::*setter)(TNotifyEvent))
{
    return Add(name,
               [setter](C* c, const FormValue& v, const ReadContext& ctx) { (c->*setter)(BindEvent(v, ctx)); });
}

// ---- Published<T> -------------------------------------------------------------------------------
// A published field of a form: a pointer to the component of the same name
// that the form reader created. It binds when the member is constructed, i.e.
// after the base constructor has read the resource.
template <class T>
class Published {
public:
    Published(TComponent* owner, const char* name) : component_(Find(owner, name)) {}

    T* operator->() const noexcept { return component_; }
    T& operator*() const noexcept { return *component_; }
    operator T*() const noexcept { return component_; }
    T* get() const noexcept { return component_; }
    using element_type = T;

private:
    static T* Find(TComponent* owner, const char* name)
    {
        TComponent* found = owner->FindComponent(name);
        T* typed = dynamic_cast<T*>(found);
        if (!typed)
            throw EComponentError(AnsiString(ComponentPath(owner)) + ": published field '" + name + "' has " +
                                  (found ? "a component of another class" : "no component"));
        return typed;
    }

    T* component_;
};

template <class C>
template <class T>
ClassBuilder<C>& ClassBuilder<C>::Field(const char* name, T C::*)
{
    info_.fields.push_back(FieldInfo{name, std::type_index(typeid(typename T::element_type))});
    return *this;
}

template <class C>
template <class M>
ClassBuilder<C>& ClassBuilder<C>::Method(const char* name, M method)
{
    static_assert(std::is_invocable_v<M, C*, TObject*>, "a published method takes the sender only");
    MethodInfo m;
    m.name = name;
    m.method = std::make_shared<M>(method);
    m.invoke = [](TObject* self, const void* erased, TObject* sender) {
        (static_cast<C*>(self)->*(*static_cast<const M*>(erased)))(sender);
    };
    info_.methods.push_back(std::move(m));
    return *this;
}
