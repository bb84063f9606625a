// Building components from a parsed form stream.
//
// Sections: the builder (root, children, properties, clean-up), the entry
// points.
#include "core/FormReader.h"

#include "core/Names.h"
#include "core/Resources.h"

#include <string>
#include <vector>

namespace {

// An unnamed object is shown by its class: under "Form2", a child named Memo1 gives "Form2.Memo1"
// and an unnamed TLabel gives "Form2.TLabel". The root passes an empty parent path, so it gets no
// leading dot.
std::string PathOf(const std::string& parentPath, const FormObject& object)
{
    const std::string& name = object.name.empty() ? object.className : object.name;
    return parentPath.empty() ? name : parentPath + "." + name;
}

// ---- the builder --------------------------------------------------------------------------------
// Creates the components of one stream under a root and remembers each one,
// so that a failure anywhere can remove exactly what was built.
class ComponentBuilder {
public:
    // Class entry and resource name are kept by reference and view, so both must outlive the
    // builder.
    ComponentBuilder(TComponent* root, const ClassInfo& rootClass, std::string_view resourceName)
        : root_(root), rootClass_(rootClass), resourceName_(resourceName)
    {
        context_.root = root;
        context_.rootClass = &rootClass;
    }

    void Build(const FormObject& tree)
    {
        // A copy, because Name() returns a reference to the string that SetName overwrites.
        AnsiString oldName = root_->Name();
        try {
            BuildAll(tree);
        } catch (...) {
            // Only the created components and the root's name are rolled back; property values
            // already set on the root stay as they are.
            DestroyCreated();
            if (root_->Name() != oldName)
                root_->SetName(oldName);
            throw;
        }
    }

private:
    void BuildAll(const FormObject& tree)
    {
        std::string path = PathOf("", tree);
        if (!names::Same(tree.className, rootClass_.name))
            Fail(tree.offset, path, "the stream holds a " + tree.className + ", expected " + rootClass_.name);
        // A root that already has a name keeps it, while fault paths still show the name from the
        // stream.
        if (root_->Name().IsEmpty() && !tree.name.empty())
            Guard(tree.offset, path, [&] { root_->SetName(AnsiString(tree.name)); });
        // The root's properties are set before any child exists, so their setters cannot find the
        // stream's components yet.
        SetProperties(root_, &rootClass_, tree, path);
        CreateChildren(tree, root_, path);

        // Only now is every component in place, so each may look at the others.
        for (TComponent* component : created_)
            component->Loaded();
        // Loaded runs outside Guard, so an exception from it leaves as thrown, without offset or
        // path, after Build has cleaned up.
        root_->Loaded();
    }

    // Works depth first: each object is created, checked, named, given its parent and its
    // properties, and only then are its own children built. The enclosing object becomes the
    // parent, but the owner is the root at every level, so an Edit1 in one panel and an Edit1 in
    // another clash as duplicate names.
    void CreateChildren(const FormObject& object, TComponent* parent, const std::string& parentPath)
    {
        for (const FormObject& child : object.children) {
            std::string path = PathOf(parentPath, child);
            TComponent* component = Create(child, path);
            CheckField(child, component, path);
            Guard(child.offset, path, [&] {
                component->SetName(AnsiString(child.name));
                component->SetParentComponent(parent);
            });
            // FindClass cannot give nullptr here, since Create has already refused an unknown
            // class.
            SetProperties(component, registry::FindClass(child.className), child, path);
            CreateChildren(child, component, path);
        }
    }

    TComponent* Create(const FormObject& child, const std::string& path)
    {
        const ClassInfo* info = registry::FindClass(child.className);
        if (!info)
            Fail(child.offset, path, "unknown class '" + child.className + "'");
        TComponent* component = nullptr;
        Guard(child.offset, path, [&] {
            if (!info->InheritsFrom(registry::ClassOf<TComponent>()))
                Fail(child.offset, path, "class '" + info->name + "' is not a component");
            if (!info->create)
                Fail(child.offset, path, "class '" + info->name + "' cannot be created by the form reader");
            component = info->create(root_);
        });
        // Recorded before anything else can fail, so a fault in the field check, the naming or a
        // property still finds the component in the clean-up.
        created_.push_back(component);
        return component;
    }

    // An object named like a published field must be of the field's class;
    // the field itself binds later, when the form's members are constructed.
    void CheckField(const FormObject& child, TComponent* component, const std::string& path)
    {
        const FieldInfo* field = nullptr;
        Guard(child.offset, path, [&] { field = rootClass_.FindField(child.name); });
        // No published field of that name means there is nothing to check.
        if (!field)
            return;
        const ClassInfo* fieldClass = registry::FindClass(field->type);
        if (!fieldClass)
            Fail(child.offset, path, "field '" + field->name + "' has a class that is not registered");
        // The component itself is tested rather than the two class names compared.
        if (!fieldClass->isInstance(component))
            Fail(child.offset, path,
                 "field '" + field->name + "' expects " + fieldClass->name + ", found " + child.className);
    }

    void SetProperties(TObject* target, const ClassInfo* info, const FormObject& object, const std::string& path)
    {
        for (const FormProperty& property : object.properties)
            SetProperty(target, info, property, path);
    }

    // "Font.Name" walks through the object property Font into the class table
    // of the font object itself.
    void SetProperty(TObject* target, const ClassInfo* info, const FormProperty& property, const std::string& path)
    {
        // Declared outside the step because the setter call below needs it. The walk also moves
        // `target` and `info` along, so afterwards all three describe the last part of the name.
        // For "Font.Name", the first round finds Font and moves to the font object with "Name"
        // left over; the second finds Name in the font's class, sees no dot and stops.
        const PropertyInfo* found = nullptr;
        Guard(property.offset, path, [&] {
            std::string_view rest = property.name;
            for (;;) {
                std::size_t dot = rest.find('.');
                std::string_view part = rest.substr(0, dot);
                // An empty part, as in "Font." or ".Name", is reported as an unknown property.
                found = part.empty() ? nullptr : info->FindProperty(part);
                if (!found)
                    Fail(property.offset, path, "unknown property '" + property.name + "'");
                if (dot == std::string_view::npos)
                    break;
                std::string partName(part);
                if (!found->object)
                    Fail(property.offset, path, "property '" + partName + "' has no sub-properties");
                TPersistent* sub = found->object(target);
                if (!sub)
                    Fail(property.offset, path, "property '" + partName + "' holds no object");
                info = sub->ClassType();
                if (!info)
                    Fail(property.offset, path,
                         "property '" + partName + "' holds a " + sub->ClassName().str() +
                             ", which is not registered");
                target = sub;
                rest = rest.substr(dot + 1);
            }
            // A property may offer only its sub-properties, in which case naming it alone is a
            // fault.
            if (!found->set)
                Fail(property.offset, path, "property '" + property.name + "' cannot be set directly");
        });
        // Not done through Guard: a refused value is reported at the value's offset, not at the
        // property name's, and with the property named in the reason.
        try {
            found->set(target, property.value, context_);
        } catch (const EFormResourceError&) {
            throw;
        } catch (const Exception& e) {
            Fail(property.value.offset, path, "property '" + property.name + "': " + e.Message.str());
        }
    }

    // Runs `step` and turns any layer exception it throws into a fault at
    // `offset`; faults that already carry a place pass through unchanged.
    template <class Step>
    void Guard(std::size_t offset, const std::string& path, Step&& step)
    {
        try {
            step();
        } catch (const EFormResourceError&) {
            // This handler must come before the one for Exception, the base class; otherwise the
            // message would be wrapped again with a second place. Exceptions outside the layer's
            // family pass both and reach Build's clean-up.
            throw;
        } catch (const Exception& e) {
            Fail(offset, path, e.Message.str());
        }
    }

    [[noreturn]] void Fail(std::size_t offset, const std::string& path, const std::string& reason) const
    {
        throw EFormResourceError(AnsiString(std::string(resourceName_)), offset, AnsiString(path),
                                 AnsiString(reason));
    }

    // Last created first, like an owner. A component that another one's
    // destructor already took away has left the root's list, so it is skipped.
    void DestroyCreated() noexcept
    {
        while (!created_.empty()) {
            TComponent* component = created_.back();
            created_.pop_back();
            if (StillOwned(component))
                delete component;
        }
    }

    // Compares addresses only and never dereferences `component`, which may already have been
    // deleted.
    bool StillOwned(const TComponent* component) const
    {
        for (int i = 0; i < root_->ComponentCount(); ++i) {
            if (root_->Components(i) == component)
                return true;
        }
        return false;
    }

    TComponent* root_;
    const ClassInfo& rootClass_;
    std::string_view resourceName_;
    ReadContext context_;
    // In creation order, parents before their children. These pointers do not own: the root does,
    // and after a successful build it simply keeps the components.
    std::vector<TComponent*> created_;
};

std::string UpperCase(std::string_view name)
{
    // Only ASCII letters change, whatever the locale: "TForm2" becomes "TFORM2".
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

// ---- the entry points ---------------------------------------------------------------------------
void ReadComponentFromStream(TComponent* root, const ClassInfo& rootClass, std::span<const std::uint8_t> bytes,
                             std::string_view resourceName)
{
    // Parsing the whole stream first means a malformed stream creates nothing.
    FormObject tree = ParseFormStream(bytes, resourceName);
    ComponentBuilder(root, rootClass, resourceName).Build(tree);
}

void ReadComponentResource(TComponent* root, const ClassInfo& rootClass)
{
    std::string name = UpperCase(rootClass.name);
    std::optional<std::span<const std::uint8_t>> bytes = FindResource(name);
    // With no stream to point into, the fault uses offset 0 and an empty path: "TFORM2 at byte 0:
    // no form resource of that name".
    if (!bytes)
        throw EFormResourceError(AnsiString(name), 0, AnsiString(), AnsiString("no form resource of that name"));
    ReadComponentFromStream(root, rootClass, *bytes, name);
}
