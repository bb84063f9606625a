// Objects, persistent objects and components with owners.
//
// An owner destroys what it owns when it is destroyed, the last created
// first. A component destroyed earlier (by its owner or by anyone else) leaves
// its owner's list first, so nothing is freed twice.
#pragma once

#include "core/AnsiString.h"

#include <functional>
#include <vector>

struct ClassInfo;

class TObject {
public:
    virtual ~TObject() = default;
    // The registered class of the object's dynamic type ("TMemo", "TForm2").
    AnsiString ClassName() const;
    // The registry entry of the object's dynamic type, found through typeid;
    // nullptr for an unregistered type.
    const ClassInfo* ClassType() const;
};

// Objects whose properties a form resource can set.
class TPersistent : public TObject {};

// An event handler bound to an object: what an OnClick property holds.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const noexcept { return owner_; }
    const AnsiString& Name() const noexcept { return name_; }
    // Names are unique among the components of one owner (compared ASCII
    // case-insensitively); an empty name is always allowed.
    void SetName(const AnsiString& name);

    int ComponentCount() const noexcept { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    TComponent* FindComponent(const AnsiString& name) const;

    // Called at the end of reading a form resource for every component it
    // created, root last.
    virtual void Loaded() {}
    // Called by the form reader right after creating a child object inside
    // `parent` (the object that encloses it in the stream). Controls take it
    // as their parent control; other components ignore it.
    virtual void SetParentComponent(TComponent* parent) { (void)parent; }

protected:
    // Destroys the owned components now, last created first. Derived classes
    // whose owned components depend on their own state call it from their
    // destructor; ~TComponent calls it again for whatever is left.
    void DestroyComponents();
    // Called when `component` leaves this owner's list: destroyed by the
    // owner or by anyone else. An owner that keeps a pointer to one of its
    // components forgets it here.
    virtual void ComponentRemoved(TComponent* component) { (void)component; }

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    TComponent* owner_ = nullptr;
    AnsiString name_;
    std::vector<TComponent*> components_;
};

// The path of a component from its root owner, as "Form2.Memo1".
AnsiString ComponentPath(const TComponent* component);
