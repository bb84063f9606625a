// The form reader: building a form from a stream, binding fields and events
// afterwards, and every bad fixture under tests/data/bad with its message.
#include "FixtureFaults.h"  // made by tests/data/make_form_fixtures.py
#include "TestClasses.h"
#include "TestData.h"

#include "core/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads forms out of byte streams and checks both outcomes: a good stream is compared through
// Describe, properties, bound fields and events, and a bad one through the text of its exception.
// The offsets in those texts are not written here; AtFault looks them up by fixture name, so a
// table row holds only the words after the offset. gLoadedLog and TTestWidget::live are shared by
// the tests in this program, so a test clears the log or notes the count before it reads.
std::string Describe(const TComponent& root)
{
    std::string out;
    for (int i = 0; i < root.ComponentCount(); ++i) {
        // The cast gives null for a component that is not a TTestWidget, so "?" stands both for
        // that and for a widget without a parent.
        const auto* w = dynamic_cast<const TTestWidget*>(root.Components(i));
        out += root.Components(i)->Name().str() + ":" + root.Components(i)->ClassName().str() + " in " +
               (w && w->parent ? w->parent->Name().str() : "?") + "; ";
    }
    return out;
}

TEST(FormReader, BuildsTheFormThenBindsFieldsAndEvents)
{
    // An earlier read in the same run may have left names here, which would break the exact
    // comparison below.
    gLoadedLog.clear();
    TComponent owner(nullptr);
    auto* form = new TTestForm(&owner, ReadTestData("forms/form.bin"));

    EXPECT_EQ(form->Name().str(), "Form1");
    EXPECT_EQ(form->caption.str(), "Main");
    // Ownership is flat while parents nest: Memo1 sits in Panel1 but is still listed among the
    // form's own components.
    EXPECT_EQ(Describe(*form),
              "Panel1:TTestWidget in Form1; Memo1:TTestWidget in Panel1; Button1:TTestButton in Form1; ");
    // Children first in stream order, the root last.
    EXPECT_EQ(gLoadedLog, "Panel1 Memo1 Button1 Form1 ");

    auto* panel = dynamic_cast<TTestWidget*>(form->FindComponent("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->count, 300);
    EXPECT_FALSE(panel->enabled);
    EXPECT_EQ(panel->align, TTestAlign::Client);
    // Each element sets the bit of its place in the order akLeft, akTop, akRight, akBottom: (1 <<
    // 0) | (1 << 2) = 5.
    EXPECT_EQ(panel->anchors, 0b101u);  // akLeft, akRight
    EXPECT_EQ(panel->color, 0xFF);
    EXPECT_EQ(panel->Font()->name.str(), "Mono");
    EXPECT_EQ(panel->Font()->size, -11);
    EXPECT_EQ(panel->Font()->style, 1u);

    // The field must point at the very object FindComponent returns, not at another with equal
    // contents.
    EXPECT_EQ(form->Memo1.get(), form->FindComponent("Memo1"));
    EXPECT_EQ(form->Memo1->caption.str(), "h\xC3\xA9llo");
    EXPECT_EQ(form->Memo1->color, 66000);
    // Text ends each line with a line feed, the last one included.
    EXPECT_EQ(form->Memo1->Lines()->Text().str(), "one\ntwo\n");
    EXPECT_EQ(form->Button1->caption.str(), "Go\xE2\x82\xAC");
    EXPECT_EQ(form->Button1->bounds, (std::vector<int>{1, 2, 3, 4}));

    // The events reach the derived form's methods once it is complete.
    ASSERT_TRUE(form->Memo1->onClick);
    form->Memo1->onClick(form->Memo1);
    EXPECT_EQ(form->clicks, 1);
    EXPECT_EQ(form->lastSender, form->Memo1.get());
    ASSERT_TRUE(form->onCreate);
    form->onCreate(form);
    EXPECT_TRUE(form->created);
}

// The message after "TTESTFORM at byte <offset>: "; the offset is the one
// make_form_fixtures.py marked when it made the file.
struct BadCase {
    // Both the file name under bad/ and the key into kFixtureFaults, so it must match an entry
    // there exactly.
    const char* file;
    const char* message;
};

// An unknown name adds a failure instead of throwing, and the returned -1 then ends up as "at byte
// -1" in the expected message. ADD_FAILURE is used because FAIL returns from the function without
// a value.
int FaultOffset(const std::string& file)
{
    for (const FixtureFault& f : kFixtureFaults) {
        if (file == f.file)
            return f.offset;
    }
    ADD_FAILURE() << file << " is not made by make_form_fixtures.py";
    return -1;
}

std::string AtFault(const std::string& file, const std::string& message)
{
    return "TTESTFORM at byte " + std::to_string(FaultOffset(file)) + ": " + message;
}

// The root counts as a level, so Form1 followed by W0 to W62 makes 64 names, the deepest path the
// reader accepts. The object that goes one deeper is not named.
const std::string kDeepPath = [] {
    std::string path = "Form1";
    for (int i = 0; i < 63; ++i)
        path += ".W" + std::to_string(i);
    return path;
}();

// The path in front of the colon names the objects open when the fault was found. It is absent
// where no object name is known yet, as for a bad signature or an empty class name, and after the
// root has ended, as for trailing bytes. The "panel1" row also shows that component names clash
// without regard to case.
const BadCase kBadCases[] = {
    // Faults of the stream itself.
    {"empty.bin", "not a form stream (no TPF0 signature)"},
    {"bad-signature.bin", "not a form stream (no TPF0 signature)"},
    {"truncated-in-string.bin", "Form1: property 'Caption': string of 10 bytes runs past the end (3 left)"},
    {"truncated-in-integer.bin", "Form1.Panel1: property 'Count': unexpected end of stream reading an Int32"},
    {"missing-end-of-children.bin", "Form1: unexpected end of stream reading the child list"},
    {"length-past-end.bin", "Form1: property 'Data': binary length 2147483647 runs past the end (2 bytes left)"},
    {"wstring-count-past-end.bin", "Form1: property 'Caption': wide string length "
                                   "2147483648 runs past the end (2 bytes left)"},
    {"unknown-tag.bin", "Form1: property 'Caption': unknown value tag 22"},
    {"null-value.bin", "Form1: property 'Caption': end-of-list marker where a value was expected"},
    {"bad-prefix.bin", "Form1: bad object prefix 0xF8"},
    {"child-position-not-integer.bin", "Form1: child position must be an integer, found String"},
    {"collection-item-without-list.bin",
     "Form1: property 'Items': collection item does not start with a List tag"},
    {"collection-order-not-integer.bin",
     "Form1: property 'Items': collection item order must be an integer, found Collection"},
    {"empty-class-name.bin", "empty class name"},
    {"trailing-bytes.bin", "trailing data after the root object (1 byte)"},
    {"too-deep-lists.bin", "Form1.Panel1: property 'Bounds': nesting deeper than 64 levels"},
    // Faults found while building components.
    {"wrong-root-class.bin", "Form1: the stream holds a TTestRoot, expected TTestForm"},
    {"unknown-class.bin", "Form1.Panel1: unknown class 'TNoSuch'"},
    {"not-a-component.bin", "Form1.Font1: class 'TTestFont' is not a component"},
    {"unknown-property.bin", "Form1.Panel1.Memo1: unknown property 'Lenes.Strings'"},
    {"unknown-sub-property.bin", "Form1.Panel1: unknown property 'Font.Nme'"},
    {"not-an-object-property.bin", "Form1.Panel1: property 'Caption' has no sub-properties"},
    {"wrong-value-kind.bin", "Form1.Panel1: property 'Count': expected an integer, found String"},
    {"int-out-of-range.bin", "Form1.Panel1: property 'Count': integer 5000000000 is out of range"},
    {"unknown-enum-value.bin", "Form1.Panel1: property 'Align': unknown value 'alMiddle' "
                               "(expected one of alNone, alTop, alClient)"},
    {"unknown-set-element.bin", "Form1.Panel1: property 'Anchors': unknown set element "
                                "'akCenter' (expected one of akLeft, akTop, akRight, akBottom)"},
    {"unknown-method.bin", "Form1.Panel1: property 'OnClick': unknown method 'Foo'"},
    {"event-not-ident.bin", "Form1.Panel1: property 'OnClick': expected an identifier, found String"},
    {"field-class-mismatch.bin", "Form1.Button1: field 'Button1' expects TTestButton, found TTestWidget"},
    {"duplicate-name.bin", "Form1.panel1: a component named 'panel1' already exists in Form1"},
    {"invalid-name.bin", "Form1.1Panel: '1Panel' is not a valid component name"},
};

// Carries no state of its own; it exists so that each row of kBadCases runs and is reported as a
// separate test.
class BadStream : public testing::TestWithParam<BadCase> {};

// Each fixture must fail with its message and leave nothing behind: the
// half-read form has left its owner and every widget it made is gone.
TEST_P(BadStream, FailsWithItsMessageAndLeavesNothing)
{
    const BadCase& c = GetParam();
    std::vector<std::uint8_t> bytes = ReadTestData(std::string("bad/") + c.file);
    gLoadedLog.clear();
    // A baseline rather than zero, so widgets that are alive for other reasons do not disturb the
    // check.
    int liveBefore = TTestWidget::live;
    // Declared outside the try block so that it outlives the failed form and can still be asked
    // for its components.
    TComponent owner(nullptr);
    try {
        // The throw leaves the constructor, so there is never a finished form to clean up
        // afterwards; detaching from owner and freeing the widgets must happen while the exception
        // passes through.
        TTestForm form(&owner, bytes);
        ADD_FAILURE() << "read without error";
    } catch (const EFormResourceError& e) {
        EXPECT_EQ(e.Message.str(), AtFault(c.file, c.message));
        EXPECT_EQ(e.ResourceName.str(), "TTESTFORM");
    }
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(TTestWidget::live, liveBefore);
    // An empty log means no component was told it had loaded, even where several were already
    // built when the fault was found.
    EXPECT_EQ(gLoadedLog, "");
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and needs each name
// to be unique, so "bad-signature.bin" becomes "bad_signature".
INSTANTIATE_TEST_SUITE_P(Fixtures, BadStream, testing::ValuesIn(kBadCases), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name) {
        if (ch == '-')
            ch = '_';
    }
    return name;
});

TEST(FormReader, TooDeepObjectsNameTheWholePath)
{
    TComponent owner(nullptr);
    try {
        TTestForm form(&owner, ReadTestData("bad/too-deep-objects.bin"));
        ADD_FAILURE() << "read without error";
    } catch (const EFormResourceError& e) {
        EXPECT_EQ(e.Message.str(), AtFault("too-deep-objects.bin", kDeepPath + ": nesting deeper than 64 levels"));
    }
}

// Here the root exists before the read and survives its failure, so it must come back as it was,
// with its earlier child kept.
TEST(FormReader, FailureRestoresTheRootsComponentsAndName)
{
    TTestFormBase root(nullptr);
    auto* existing = new TTestWidget(&root);
    existing->SetName("Existing");
    // Taken after Existing is made, so the later comparison covers only the widgets made by the
    // failed read.
    int liveBefore = TTestWidget::live;

    // Panel1 and Memo1 exist by the time Memo1's bad property is found.
    EXPECT_THROW(ReadComponentFromStream(&root, *registry::ClassOf<TTestForm>(),
                                         ReadTestData("bad/unknown-property.bin"), "TTESTFORM"),
                 EFormResourceError);
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.Components(0), existing);
    EXPECT_EQ(TTestWidget::live, liveBefore);
    // The stream names the root Form1, as this fixture's message in kBadCases shows, so an empty
    // name means that change was undone.
    EXPECT_TRUE(root.Name().IsEmpty());
}

TEST(FormReader, ReadsTheResourceNamedAfterTheClass)
{
    // Static because a ResourceEntry holds just a pointer and a size: the bytes have to stay alive
    // for as long as the registered resource may be read.
    static const std::vector<std::uint8_t> form = ReadTestData("forms/form.bin");
    const ResourceEntry entries[] = {{"TTestForm", form.data(), form.size()}};
    RegisterResources(entries);

    TComponent owner(nullptr);
    // Without a byte argument the constructor takes the stream from the registered resource.
    auto* read = new TTestForm(&owner);
    EXPECT_EQ(read->Button1->ClassName().str(), "TTestButton");

    TTestFormBase root(nullptr);
    try {
        // TTestFormBase has no resource registered under its own name, and the one for the derived
        // TTestForm must not be used in its place. With no stream to point into, the offset is 0.
        ReadComponentResource(&root, *registry::ClassOf<TTestFormBase>());
        ADD_FAILURE() << "read without error";
    } catch (const EFormResourceError& e) {
        EXPECT_EQ(e.Message.str(), "TTESTFORMBASE at byte 0: no form resource of that name");
    }
}

}  // namespace
