// Components and their owners: destruction order, early deletion, names.
#include "core/Component.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Appends its name to a shared log when destroyed.
class Logged : public TComponent {
public:
    Logged(TComponent* owner, const char* name, std::string& log) : TComponent(owner), log_(log) { SetName(name); }
    ~Logged() override { log_ += Name().str() + " "; }

private:
    std::string& log_;
};

std::string Names(const TComponent& owner)
{
    std::string out;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        out += owner.Components(i)->Name().str() + " ";
    return out;
}

TEST(TComponent, OwnerDestroysLastCreatedFirst)
{
    std::string log;
    {
        Logged root(nullptr, "Root", log);
        auto* a = new Logged(&root, "A", log);
        new Logged(a, "A1", log);
        new Logged(a, "A2", log);
        new Logged(&root, "B", log);
        new Logged(&root, "C", log);
        EXPECT_EQ(Names(root), "A B C ");
    }
    // The root's own destructor body runs first, then its components go,
    // each one taking its own components with it.
    EXPECT_EQ(log, "Root C B A A2 A1 ");
}

TEST(TComponent, DeletedComponentLeavesItsOwner)
{
    std::string log;
    TComponent root(nullptr);
    new Logged(&root, "A", log);
    auto* b = new Logged(&root, "B", log);
    new Logged(&root, "C", log);
    delete b;
    EXPECT_EQ(Names(root), "A C ");
    EXPECT_EQ(root.FindComponent("B"), nullptr);
    // A destroyed component's name is free again.
    new Logged(&root, "B", log);
    EXPECT_EQ(Names(root), "A C B ");
    log.clear();
    // ASan reports a double free here if "B" were still listed.
}

TEST(TComponent, NamesAreUniqueAmongOneOwnersComponents)
{
    TComponent root(nullptr);
    auto* a = new TComponent(&root);
    a->SetName("Button1");
    auto* b = new TComponent(&root);
    EXPECT_THROW(b->SetName("button1"), EComponentError);  // ASCII case-insensitive
    EXPECT_TRUE(b->Name().IsEmpty());
    a->SetName("BUTTON1");  // renaming itself is no clash
    EXPECT_EQ(root.FindComponent("Button1"), a);

    // Empty names never clash; other owners have their own name space.
    new TComponent(&root);
    auto* nested = new TComponent(a);
    nested->SetName("Button1");
    EXPECT_EQ(ComponentPath(nested).str(), "BUTTON1.Button1");

    EXPECT_THROW(b->SetName("1st"), EComponentError);
    EXPECT_THROW(b->SetName("a b"), EComponentError);
    EXPECT_THROW(root.Components(3), EListError);
}

TEST(TComponent, ComponentPathSkipsUnnamedOwners)
{
    TComponent application(nullptr);
    auto* form = new TComponent(&application);
    form->SetName("Form2");
    auto* memo = new TComponent(form);
    memo->SetName("Memo1");
    EXPECT_EQ(ComponentPath(memo).str(), "Form2.Memo1");
    EXPECT_EQ(ComponentPath(&application).str(), "TComponent");
}

// A component whose destructor destroys its own components first, as the
// header suggests for components that depend on their own state.
class EarlyDestroyer : public TComponent {
public:
    EarlyDestroyer(TComponent* owner, std::string& log) : TComponent(owner), log_(log) {}
    ~EarlyDestroyer() override
    {
        DestroyComponents();
        log_ += "body ";
    }

private:
    std::string& log_;
};

TEST(TComponent, DestroyComponentsEmptiesTheListOnce)
{
    std::string log;
    {
        EarlyDestroyer owner(nullptr, log);
        new Logged(&owner, "A", log);
        new Logged(&owner, "B", log);
    }
    EXPECT_EQ(log, "B A body ");
}

}  // namespace
