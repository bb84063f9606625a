// Messages about damaged streams are one line that keeps its reason: names
// from the stream are quoted with control characters and bytes that are not
// UTF-8 written as #n, and a very deep path keeps its two ends.
#include "core/FormReader.h"
#include "core/Utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "TPF0", a TComponent named Form1 (21 bytes so far), then one property
// whose name is `name` and whose value is an Int8.
std::vector<std::uint8_t> StreamWithProperty(const std::string& name)
{
    std::vector<std::uint8_t> out = {'T', 'P', 'F', '0', 10};
    for (char c : std::string("TComponent") + '\5' + "Form1")
        out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), {2, 1, 0, 0});
    return out;
}

std::string ReadError(const std::vector<std::uint8_t>& bytes)
{
    TComponent root(nullptr);
    try {
        ReadComponentFromStream(&root, *registry::ClassOf<TComponent>(), bytes, "TFORM1");
    } catch (const EFormResourceError& e) {
        return e.what();
    }
    return "no error";
}

TEST(FormMessages, NamesFromTheStreamAreEscaped)
{
    struct Case {
        std::string name;
        const char* message;
    };
    const Case cases[] = {
        {std::string("Cap\0tion", 8), "TFORM1 at byte 21: Form1: unknown property 'Cap#0tion'"},
        {"Cap\ntion", "TFORM1 at byte 21: Form1: unknown property 'Cap#10tion'"},
        {"Caf\xE9", "TFORM1 at byte 21: Form1: unknown property 'Caf#233'"},
        {"\xC3\xA9t\xE9\x80", "TFORM1 at byte 21: Form1: unknown property '\xC3\xA9t#233#128'"},
        {"Tab\x7F", "TFORM1 at byte 21: Form1: unknown property 'Tab#127'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf::EscapeForMessage(c.name));
        EXPECT_EQ(ReadError(StreamWithProperty(c.name)), c.message);
    }
}

TEST(FormMessages, AVeryLongPathKeepsTheRootAndTheInnermostName)
{
    // Ten nested components with 200-character names, the innermost one with
    // a property nobody knows.
    FormObject root;
    root.className = "TComponent";
    root.name = "Form1";
    FormObject* parent = &root;
    std::string path = "Form1";
    for (int i = 0; i < 10; ++i) {
        FormObject child;
        child.className = "TComponent";
        child.name = std::string(199, 'N') + std::to_string(i);
        path += "." + child.name;
        parent->children.push_back(std::move(child));
        parent = &parent->children.back();
    }
    FormValue one;
    one.kind = ValueKind::Int8;
    one.integer = 1;
    parent->properties = {{"Bad", one}};
    const std::vector<std::uint8_t> bytes = WriteFormStream(root);
    TComponent owner(nullptr);
    try {
        ReadComponentFromStream(&owner, *registry::ClassOf<TComponent>(), bytes, "TFORM1");
        FAIL() << "no error";
    } catch (const EFormResourceError& e) {
        // The whole path stays in the exception's field for a program to use.
        EXPECT_EQ(e.ObjectPath.str(), path);
        // "Bad" and its value, then the two ends of the innermost object and
        // the ends of its ten ancestors' child lists.
        const std::size_t at = bytes.size() - 4 - 2 - 2 - 10;
        EXPECT_EQ(e.Message.str(), "TFORM1 at byte " + std::to_string(at) + ": Form1 ... " +
                                       std::string(199, 'N') + "9: unknown property 'Bad'");
    }
}

}  // namespace
