// The panel's Dock and Float commands as sequences of user actions. After
// every action the test compares the program with a model of what it should
// be: where the panel is, its bounds, its node objects, the log line by line,
// the host's caption and size, the focus and the tab order.
#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <cstdint>
#include <cstdio>

namespace {

const std::vector<std::string> kTabOrder{"Memo1", "Button1", "Button2", "TreeView1"};

struct Step {
    enum Kind { Dock, Float, RenameFirstNode, ClearTree, ResizeHostClient, TypeInLog } kind;
    std::string text;    // RenameFirstNode, TypeInLog
    int dx = 0, dy = 0;  // ResizeHostClient
};

Step Dock()
{
    return {Step::Dock, {}, 0, 0};
}
Step Float()
{
    return {Step::Float, {}, 0, 0};
}
Step RenameFirstNode(std::string text)
{
    return {Step::RenameFirstNode, std::move(text), 0, 0};
}
Step ClearTree()
{
    return {Step::ClearTree, {}, 0, 0};
}
Step ResizeHostClient(int dx, int dy)
{
    return {Step::ResizeHostClient, {}, dx, dy};
}
Step TypeInLog(std::string text)
{
    return {Step::TypeInLog, std::move(text), 0, 0};
}

struct DockFloatCase {
    const char* label;
    std::vector<Step> steps;
};

void PrintTo(const DockFloatCase& c, std::ostream* os)
{
    *os << c.label;
}

// What the program should look like, kept up to date step by step.
struct Model {
    struct Node {
        TTreeNode* object;
        std::string text;
    };
    std::vector<Node> nodes;  // in tree order
    std::vector<std::string> log{"Memo1"};
    bool docked = false;
    TRect floatingBounds;  // the panel's bounds whenever it floats
    int hostClientWidth = 0, hostClientHeight = 0;
    std::string focused;  // the control a command left the focus on

    // "<text>'s Address : \t0x<HEX>", the address in upper-case hex digits,
    // at least eight of them.
    void Report(const char* command)
    {
        log.push_back(command);
        for (const Node& n : nodes) {
            char address[32];
            std::snprintf(address, sizeof address, "%08llX",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(n.object)));
            log.push_back(n.text + "'s Address : \t0x" + address);
        }
    }
};

std::vector<TTreeNode*> NodesInTreeOrder(const TTreeView* tree)
{
    // Parents before children, through first node, children and siblings.
    std::vector<TTreeNode*> out;
    std::vector<TTreeNode*> stack;
    std::vector<TTreeNode*> roots;
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNextSibling())
        roots.push_back(n);
    stack.assign(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (int i = n->Count() - 1; i >= 0; --i)
            stack.push_back(n->Item(i));
    }
    return out;
}

// Edits the first node's text the way a user does: F2's in-place editor,
// the new text committed by the input method, Return to accept.
void RenameFirstNodeInPlace(const std::string& text)
{
    auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(Form2->TreeView1));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* item = tree->topLevelItem(0);
    tree->setCurrentItem(item);
    tree->editItem(item, 0);
    ProcessEvents();
    auto* editor = tree->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no in-place editor opened";
    editor->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(text.c_str()));
    QApplication::sendEvent(editor, &commit);
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
}

void TypeAtEndOfLog(const std::string& text)
{
    QWidget* edit = WidgetOf(Form2->Memo1);
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromStdString(text));
    ProcessEvents();
}

class DockFloatTest : public ProgramTest, public ::testing::WithParamInterface<DockFloatCase> {
protected:
    void Apply(const Step& step, Model& m)
    {
        switch (step.kind) {
        case Step::Dock:
            if (!m.docked)
                m.floatingBounds = Form2->BoundsRect();
            ClickAsUser(Form2->Button1);
            m.docked = true;
            m.focused = "Button1";
            m.Report("Dock");
            break;
        case Step::Float:
            ClickAsUser(Form2->Button2);
            m.docked = false;
            m.focused = "Button2";
            m.Report("Float");
            break;
        case Step::RenameFirstNode:
            RenameFirstNodeInPlace(step.text);
            m.nodes[0].text = step.text;
            m.focused.clear();
            break;
        case Step::ClearTree:
            Form2->TreeView1->Items()->Clear();
            m.nodes.clear();
            break;
        case Step::ResizeHostClient:
            m.hostClientWidth += step.dx;
            m.hostClientHeight += step.dy;
            Form1->SetClientWidth(m.hostClientWidth);
            Form1->SetClientHeight(m.hostClientHeight);
            ProcessEvents();
            break;
        case Step::TypeInLog:
            TypeAtEndOfLog(step.text);
            m.log.push_back(step.text);
            break;
        }
    }

    // The native window the panel floats in when the test starts.
    WId floatingWindowId_ = 0;

    void Check(const Model& m)
    {
        EXPECT_EQ(LogLines(Form2->Memo1), m.log);

        std::vector<TTreeNode*> expectedNodes;
        for (const Model::Node& n : m.nodes) {
            expectedNodes.push_back(n.object);
            EXPECT_EQ(n.object->Text().str(), n.text);
        }
        EXPECT_EQ(NodesInTreeOrder(Form2->TreeView1), expectedNodes) << "the node objects must stay the same";

        // The host never moves into anything, and only the test resizes it.
        EXPECT_EQ(Application->MainForm(), Form1);
        EXPECT_EQ(Form1->Parent(), nullptr);
        EXPECT_EQ(Form1->Caption().str(), "Form1");
        EXPECT_EQ(Form1->ClientWidth(), m.hostClientWidth);
        EXPECT_EQ(Form1->ClientHeight(), m.hostClientHeight);
        EXPECT_TRUE(Form1->Showing());

        QWidget* panel = WidgetOf(Form2);
        EXPECT_TRUE(Form2->Visible());
        EXPECT_TRUE(Form2->Showing());
        if (m.docked) {
            EXPECT_EQ(Form2->Parent(), Form1);
            const TRect hostClient{0, 0, Form1->ClientWidth(), Form1->ClientHeight()};
            EXPECT_EQ(Form2->BoundsRect(), hostClient);
            EXPECT_EQ(panel->window(), WidgetOf(Form1));
            EXPECT_EQ(panel->parentWidget(), ClientWidgetOf(Form1));
            EXPECT_EQ(panel->geometry(), QRect(0, 0, hostClient.Width(), hostClient.Height()));
        } else {
            EXPECT_EQ(Form2->Parent(), nullptr);
            EXPECT_EQ(Form2->BoundsRect(), m.floatingBounds);
            QWidget* window = panel->window();
            EXPECT_NE(window, WidgetOf(Form1));
            EXPECT_EQ(window->parentWidget(), WidgetOf(Form1)) << "a floating panel is owned by the host";
            EXPECT_EQ(window->windowTitle(), "Form2");
            EXPECT_EQ(window->winId(), floatingWindowId_) << "the panel floats in the same window every time";
            const QRect outer = window->frameGeometry();
            EXPECT_EQ(
                (TRect{outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()}),
                m.floatingBounds);
        }

        EXPECT_EQ(TabListNames(Form2), kTabOrder);
        EXPECT_EQ(FocusChainNames(Form2, Form2->Memo1), kTabOrder);
        if (!m.focused.empty()) {
            ASSERT_NE(Form2->ActiveControl(), nullptr);
            EXPECT_EQ(Form2->ActiveControl()->Name().str(), m.focused);
            EXPECT_EQ(FocusedControlName(Form2), m.focused);
        }
    }
};

TEST_P(DockFloatTest, EachStepLeavesTheProgramAsExpected)
{
    Model m;
    for (TTreeNode* n : NodesInTreeOrder(Form2->TreeView1))
        m.nodes.push_back({n, n->Text().str()});
    ASSERT_EQ(m.nodes.size(), 3u);
    m.floatingBounds = Form2->BoundsRect();
    m.hostClientWidth = Form1->ClientWidth();
    m.hostClientHeight = Form1->ClientHeight();
    floatingWindowId_ = WidgetOf(Form2)->window()->winId();

    int index = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("after step " + std::to_string(++index));
        Apply(step, m);
        if (HasFatalFailure())
            return;
        Check(m);
    }
    EXPECT_TRUE(boxes_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, DockFloatTest,
    ::testing::Values(DockFloatCase{"Dock", {Dock()}}, DockFloatCase{"FloatWhileFloating", {Float()}},
                      DockFloatCase{"DockFloat", {Dock(), Float()}}, DockFloatCase{"DockDock", {Dock(), Dock()}},
                      DockFloatCase{"DockFloatDock", {Dock(), Float(), Dock()}},
                      // "Knoten ü 節点": two- and three-byte UTF-8 sequences must reach
                      // the report byte for byte.
                      DockFloatCase{"RenamedNodeThenDock",
                                    {RenameFirstNode("Knoten \xC3\xBC \xE7\xAF\x80\xE7\x82\xB9"), Dock()}},
                      DockFloatCase{"EmptyTreeThenDock", {ClearTree(), Dock()}},
                      DockFloatCase{"HostResizedWhileDocked",
                                    {Dock(), ResizeHostClient(60, 40), ResizeHostClient(-100, -30), Float()}},
                      DockFloatCase{
                          "TypedTextKept",
                          {TypeInLog("typed by hand"), Dock(), TypeInLog("typed while docked"), Float()}}),
    [](const ::testing::TestParamInfo<DockFloatCase>& info) { return std::string(info.param.label); });

}  // namespace

// Undo in the log is the user's: in a fresh program Ctrl+Z leaves "Memo1",
// and after a Dock four of them leave the Dock line and its report; what the
// user types after them is undone as usual.
TEST_F(ProgramTest, UndoInTheLogTakesBackOnlyTheUsersTyping)
{
    QWidget* log = WidgetOf(Form2->Memo1);
    ClickAsUser(Form2->Memo1);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(LogLines(Form2->Memo1), std::vector<std::string>{"Memo1"});

    Form2->Button1->Click();
    ProcessEvents();
    const std::vector<std::string> docked = LogLines(Form2->Memo1);
    ASSERT_GT(docked.size(), 2u);
    EXPECT_EQ(docked[1], "Dock");
    ClickAsUser(Form2->Memo1);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(WidgetOf(Form2->Memo1), Qt::Key_Z, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(LogLines(Form2->Memo1), docked);

    QTest::keyClick(WidgetOf(Form2->Memo1), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(WidgetOf(Form2->Memo1), "typed");
    std::vector<std::string> typed = docked;
    typed.push_back("typed");
    EXPECT_EQ(LogLines(Form2->Memo1), typed);
    QTest::keyClick(WidgetOf(Form2->Memo1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(LogLines(Form2->Memo1), docked);
}
