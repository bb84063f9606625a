// The push button: clicks reach OnClick, failures in OnClick stay inside the
// dispatch point, and the button never takes Return by default.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gui/Application.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each test drives a fresh, ownerless TButton through the Qt widget behind it or through its own
// methods, and checks the effect on the other side. A failure thrown in OnClick ends up at the
// Application's message box hook, which records the text in boxes. Application is shared by the
// whole test program, so the hook is set before each test and removed after it.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->SetMessageBoxHook(
            [this](const AnsiString& caption, const AnsiString& text) { boxes.push_back(text.str()); });
    }
    // The hook captures this fixture, which is destroyed after the test while Application lives
    // on.
    void TearDown() override { Application->SetMessageBoxHook(nullptr); }

    QPushButton* Widget() const { return qobject_cast<QPushButton*>(WidgetOf(button.get())); }

    std::unique_ptr<TButton> button = std::make_unique<TButton>(nullptr);
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(ButtonTest, AClickRunsOnClickWithTheButtonAsSender)
{
    std::vector<TObject*> senders;
    button->SetOnClick([&](TObject* sender) { senders.push_back(sender); });
    Widget()->click();
    button->Click();
    // One entry comes from the Qt click, the other from Click().
    EXPECT_EQ(senders, (std::vector<TObject*>{button.get(), button.get()}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ButtonTest, AFailureInOnClickIsShownAndDoesNotEscape)
{
    struct Case {
        const char* label;
        std::function<void()> fail;
        std::vector<std::string> boxes;
    };
    // An empty list means no box at all, while {""} means one box with empty text. The layer's
    // message is shown with a full stop added.
    const Case cases[] = {
        {"layer exception", [] { throw EInvalidOperation("Node list is empty"); }, {"Node list is empty."}},
        {"abort", [] { throw EAbort("stopped"); }, {}},
        {"foreign exception", [] { throw std::runtime_error("not ours"); }, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one fixture, so boxes from the previous case must go first.
        boxes.clear();
        bool after = false;
        button->SetOnClick([&](TObject*) {
            c.fail();
            after = true;
        });
        Widget()->click();  // returns normally: nothing crossed Qt
        EXPECT_FALSE(after);
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST_F(ButtonTest, CaptionAndDefaults)
{
    button->SetCaption("Kn\xC3\xB6pfchen");
    EXPECT_EQ(Widget()->text(), QString::fromUtf8("Knöpfchen"));
    EXPECT_FALSE(Widget()->autoDefault());
    EXPECT_FALSE(Widget()->isDefault());
    EXPECT_FALSE(button->Default());
    EXPECT_FALSE(button->Cancel());
}
