// An input method's composition pending when the panel moves: in the log
// and in a node's in-place editor, floating and docked, with Dock and Float
// pressed through the accessible action and the move made by the program
// itself. With no input method running here to commit it, what the editor
// shows is what the user typed, and that is what must be in the text.
#include "program_fixture.h"

#include "gui/internal/platform/ControlPeer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

// A pinyin composition as an input method shows it: two syllables, the
// caret after them, not yet committed.
const QString kComposed = QStringLiteral("ni hao");

void ShowComposition(QWidget* editor)
{
    QList<QInputMethodEvent::Attribute> attributes{
        {QInputMethodEvent::Cursor, static_cast<int>(kComposed.size()), 1, QVariant()}};
    QInputMethodEvent preedit(kComposed, attributes);
    QApplication::sendEvent(editor, &preedit);
    ProcessEvents();
}

void Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ProcessEvents();
}

enum class Editor { Log, Node };
enum class Move { PressedAccessibly, ByTheProgram };

struct CompositionCase {
    const char* label;
    Editor editor;
    bool docked;  // where the panel is when the composition is made
    Move move;
};

void PrintTo(const CompositionCase& c, std::ostream* os)
{
    *os << c.label;
}

class CompositionTest : public ProgramTest, public ::testing::WithParamInterface<CompositionCase> {
protected:
    // Dock when floating, Float when docked; waits for the command's report.
    void MovePanel(Move move, bool docked)
    {
        const std::size_t lines = LogLines(Form2->Memo1).size();
        if (move == Move::PressedAccessibly) {
            QAccessibleInterface* button =
                QAccessible::queryAccessibleInterface(WidgetOf(docked ? Form2->Button2 : Form2->Button1));
            ASSERT_TRUE(button && button->actionInterface());
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            // The toolkit's button clicks a moment after the press.
            EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(Form2->Memo1).size() >= lines + 4; }, 5000));
        } else if (docked) {
            Form2->Button2Click(nullptr);
        } else {
            Form2->Button1Click(nullptr);
        }
        ProcessEvents();
    }
};

TEST_P(CompositionTest, PendingCompositionIsCommittedBeforeThePanelMoves)
{
    const CompositionCase& c = GetParam();
    if (c.docked) {
        Form2->Button1Click(nullptr);
        ProcessEvents();
        ASSERT_EQ(Form2->Parent(), Form1);
    }
    const char* command = c.docked ? "Float" : "Dock";

    std::vector<std::string> before;
    QTreeWidget* tree = qobject_cast<QTreeWidget*>(WidgetOf(Form2->TreeView1));
    ASSERT_NE(tree, nullptr);
    if (c.editor == Editor::Log) {
        QWidget* memo = WidgetOf(Form2->Memo1);
        Activate(memo->window());
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        before = LogLines(Form2->Memo1);
        ShowComposition(memo);
        ASSERT_EQ(LogLines(Form2->Memo1), before) << "a composition is not yet text";
    } else {
        Activate(tree->window());
        tree->setFocus();
        tree->setCurrentItem(tree->topLevelItem(0));
        QTest::keyClick(tree, Qt::Key_F2);
        auto* editor = tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << "no in-place editor opened";
        ASSERT_TRUE(editor->hasFocus());
        ShowComposition(editor);
        ASSERT_EQ(Form2->TreeView1->Items()->Item(0)->Text().str(), "First node");
    }

    MovePanel(c.move, c.docked);
    ASSERT_EQ(Form2->Parent(), c.docked ? nullptr : Form1);

    const std::vector<std::string> log = LogLines(Form2->Memo1);
    if (c.editor == Editor::Log) {
        // The composition on the line the caret was on (the log's last,
        // empty one), once, then the command's report.
        ASSERT_GE(log.size(), before.size() + 5);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(before.size())), before);
        EXPECT_EQ(log[before.size()], kComposed.toStdString());
        EXPECT_EQ(log[before.size() + 1], command);
        EXPECT_EQ(log.size(), before.size() + 5);
    } else {
        // The editor ended as on a click elsewhere: the node holds the
        // committed text (it replaced the selected old one), the report
        // already shows it, and no editor is left open.
        EXPECT_EQ(Form2->TreeView1->Items()->Item(0)->Text().str(), kComposed.toStdString());
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[log.size() - 4], command);
        EXPECT_EQ(log[log.size() - 3].rfind(kComposed.toStdString() + "'s Address : ", 0), 0u)
            << log[log.size() - 3];
        EXPECT_EQ(tree->indexWidget(tree->model()->index(0, 0)), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, CompositionTest,
    ::testing::Values(CompositionCase{"LogFloatingDockPressed", Editor::Log, false, Move::PressedAccessibly},
                      CompositionCase{"LogDockedFloatPressed", Editor::Log, true, Move::PressedAccessibly},
                      CompositionCase{"NodeFloatingDockPressed", Editor::Node, false, Move::PressedAccessibly},
                      CompositionCase{"NodeDockedFloatPressed", Editor::Node, true, Move::PressedAccessibly},
                      CompositionCase{"LogFloatingDockByTheProgram", Editor::Log, false, Move::ByTheProgram},
                      CompositionCase{"NodeDockedFloatByTheProgram", Editor::Node, true, Move::ByTheProgram}),
    [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.label); });

}  // namespace
