// Failures thrown from a handler while the loop runs: the dispatch point
// hands them to the application object, which drops an EAbort, shows an
// Exception's message and shows anything else as an empty box, and the loop
// goes on to the next click.
#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

struct HandlerFailureCase {
    const char* label;
    std::function<void()> fail;
    std::optional<std::string> boxText;  // nullopt: no box at all
};

void PrintTo(const HandlerFailureCase& c, std::ostream* os)
{
    *os << c.label;
}

class HandlerFailureTest : public ProgramTest, public ::testing::WithParamInterface<HandlerFailureCase> {};

TEST_P(HandlerFailureTest, BoxAndTheLoopGoesOn)
{
    const HandlerFailureCase& c = GetParam();
    int calls = 0;
    // The first click fails, the second completes.
    Form2->Button1->SetOnClick([&](TObject*) {
        if (++calls == 1)
            c.fail();
    });

    // The clicks are queued one after the other inside a running loop; each
    // goes straight to the button's widget, as the window system delivers it.
    QEventLoop loop;
    bool runningAfterFailure = false;
    auto click = [] { QTest::mouseClick(WidgetOf(Form2->Button1), Qt::LeftButton); };
    QTimer::singleShot(0, &loop, [&] {
        click();
        QTimer::singleShot(0, &loop, [&] {
            runningAfterFailure = loop.isRunning();
            click();
            loop.quit();
        });
    });
    loop.exec();

    EXPECT_TRUE(runningAfterFailure);
    EXPECT_EQ(calls, 2);
    if (c.boxText) {
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, *c.boxText);
        EXPECT_EQ(boxes_[0].caption, Application->Title().str());
        EXPECT_EQ(boxes_[0].caption, "app_tests");
    } else {
        EXPECT_TRUE(boxes_.empty());
    }
    EXPECT_FALSE(Application->Terminated());
    // The failed command changed nothing the program owns.
    EXPECT_EQ(LogLines(Form2->Memo1), std::vector<std::string>{"Memo1"});
    EXPECT_EQ(Form2->Parent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HandlerFailureTest,
    ::testing::Values(HandlerFailureCase{"EAbort", [] { throw EAbort("Operation aborted"); }, std::nullopt},
                      HandlerFailureCase{"Exception", [] { throw Exception("Node list is locked"); },
                                         "Node list is locked."},
                      HandlerFailureCase{"Int", [] { throw 42; }, ""},
                      // A standard exception's own message is not shown either.
                      HandlerFailureCase{"StandardException", [] { throw std::runtime_error("boom"); }, ""}),
    [](const ::testing::TestParamInfo<HandlerFailureCase>& info) { return std::string(info.param.label); });

// The program's own handler, reached through the same dispatch point, still
// works after a failed click on the other button.
TEST_F(ProgramTest, ProgramHandlerRunsAfterAFailedClick)
{
    Form2->Button2->SetOnClick([](TObject*) { throw Exception("Float failed"); });
    ClickAsUser(Form2->Button2);
    ClickAsUser(Form2->Button1);

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Float failed.");
    EXPECT_EQ(Form2->Parent(), Form1);
    ASSERT_GE(LogLines(Form2->Memo1).size(), 2u);
    EXPECT_EQ(LogLines(Form2->Memo1)[1], "Dock");
}

}  // namespace
