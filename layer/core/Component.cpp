// Components and ownership: an owner's list, unique names, destruction order.
#include "core/Component.h"

#include "core/Exceptions.h"
#include "core/Names.h"
#include "core/Registry.h"

#include <algorithm>
#include <string>

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Insert(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_)
        owner_->Remove(this);
}

void TComponent::DestroyComponents()
{
    // Each component is taken off the list before it is deleted, so its
    // destructor finds no owner to leave and nothing is deleted twice.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        last->owner_ = nullptr;
        ComponentRemoved(last);
        delete last;
    }
}

void TComponent::Insert(TComponent* component)
{
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component)
{
    // Searched from the end: the component removed is usually a recent one.
    auto it = std::find(components_.rbegin(), components_.rend(), component);
    if (it != components_.rend())
        components_.erase(std::next(it).base());
    component->owner_ = nullptr;
    ComponentRemoved(component);
}

void TComponent::SetName(const AnsiString& name)
{
    if (name == name_)
        return;
    // Names become identifiers in form sources and published fields, so they
    // follow identifier rules.
    if (!name.IsEmpty() && !names::IsIdentifier(name.str()))
        throw EComponentError("'" + name.str() + "' is not a valid component name");
    if (owner_ && !name.IsEmpty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("a component named '" + name.str() + "' already exists in " +
                                  ComponentPath(owner_).str());
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError("Component index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (TComponent* component : components_) {
        if (names::Same(component->Name().str(), name.str()))
            return component;
    }
    return nullptr;
}

AnsiString ComponentPath(const TComponent* component)
{
    // Unnamed owners (the application object) are left out; an unnamed
    // component itself is shown by its class so the path is never empty.
    std::string path = component->Name().IsEmpty() ? component->ClassName().str() : component->Name().str();
    for (const TComponent* owner = component->Owner(); owner; owner = owner->Owner()) {
        if (!owner->Name().IsEmpty())
            path = owner->Name().str() + "." + path;
    }
    return AnsiString(std::move(path));
}
