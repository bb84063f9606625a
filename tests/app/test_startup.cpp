// The program's state once Form1 and Form2 are created as main.cpp creates
// them and the host is shown.
#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace {

using StartUpTest = ProgramTest;

const std::vector<std::string> kTabOrder{"Memo1", "Button1", "Button2", "TreeView1"};

TEST_F(StartUpTest, WindowsCaptionsAndMainForm)
{
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form2->Parent(), nullptr);

    // The panel shows itself from its resource while it is created; the
    // host only when the loop starts.
    EXPECT_TRUE(panelShowingAfterCreation_);
    EXPECT_FALSE(hostShowingAfterCreation_);
    EXPECT_TRUE(Form2->Visible());
    EXPECT_TRUE(Form1->Showing());
    EXPECT_TRUE(Form2->Showing());
    // The panel floats in a window of its own, owned by the host.
    QWidget* panel = WidgetOf(Form2)->window();
    EXPECT_NE(panel, WidgetOf(Form1));
    EXPECT_EQ(panel->parentWidget(), WidgetOf(Form1));

    EXPECT_EQ(Form1->Caption().str(), "Form1");
    EXPECT_EQ(Form2->Caption().str(), "Form2");
    EXPECT_EQ(WidgetOf(Form1)->windowTitle(), "Form1");
    EXPECT_EQ(panel->windowTitle(), "Form2");
    EXPECT_EQ(Form2->Button1->Caption().str(), "Dock");
    EXPECT_EQ(Form2->Button2->Caption().str(), "Float");
    EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(Form2->Button1))->text(), "Dock");
    EXPECT_EQ(static_cast<QPushButton*>(WidgetOf(Form2->Button2))->text(), "Float");
}

TEST_F(StartUpTest, TreeAndLog)
{
    EXPECT_EQ(TreeShape(Form2->TreeView1), "First node, Second node [Third node]");
    EXPECT_EQ(LogLines(Form2->Memo1), std::vector<std::string>{"Memo1"});
    EXPECT_EQ(static_cast<QTextEdit*>(WidgetOf(Form2->Memo1))->toPlainText().trimmed(), "Memo1");
}

TEST_F(StartUpTest, SizesFollowTheTextHeight)
{
    // Kept in the XML report, so a run can tell which branch it checked.
    RecordProperty("host_text_height", TextHeightOf(Form1));
    RecordProperty("panel_text_height", TextHeightOf(Form2));
    if (TextHeightOf(Form1) == 13) {
        EXPECT_EQ(Form1->ClientWidth(), 409);
        EXPECT_EQ(Form1->ClientHeight(), 531);
    }
    if (TextHeightOf(Form2) == 13) {
        EXPECT_EQ(Form2->ClientWidth(), 439);
        EXPECT_EQ(Form2->ClientHeight(), 467);
    }
    EXPECT_EQ(Form1->ClientWidth(), ScaledForText(409, Form1));
    EXPECT_EQ(Form1->ClientHeight(), ScaledForText(531, Form1));
    EXPECT_EQ(Form2->ClientWidth(), ScaledForText(439, Form2));
    EXPECT_EQ(Form2->ClientHeight(), ScaledForText(467, Form2));

    struct Expected {
        TControl* control;
        TRect rect;
    };
    const Expected controls[] = {
        {Form2->Memo1, ScaledForText(135, 8, 296, 369, Form2)},
        {Form2->Button1, ScaledForText(64, 416, 75, 25, Form2)},
        {Form2->Button2, ScaledForText(168, 416, 75, 25, Form2)},
        {Form2->TreeView1, ScaledForText(8, 8, 121, 369, Form2)},
    };
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.control->Name().str());
        EXPECT_EQ(e.control->BoundsRect(), e.rect);
        const QRect g = WidgetOf(e.control)->geometry();
        EXPECT_EQ((TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}), e.rect);
    }
}

TEST_F(StartUpTest, TabOrderAndFocus)
{
    EXPECT_EQ(TabListNames(Form2), kTabOrder);
    EXPECT_EQ(FocusChainNames(Form2, Form2->Memo1), kTabOrder);
    // The panel's first control got the focus when it was first shown.
    ASSERT_NE(Form2->ActiveControl(), nullptr);
    EXPECT_EQ(Form2->ActiveControl()->Name().str(), "Memo1");
    EXPECT_EQ(FocusedControlName(Form2), "Memo1");
    // Tab goes round the four and back to the start.
    EXPECT_EQ(TabKeyNames(Form2->Memo1, 4),
              (std::vector<std::string>{"Button1", "Button2", "TreeView1", "Memo1"}));
}

TEST_F(StartUpTest, WideningThePanelWidensOnlyTheLog)
{
    constexpr int kWider = 57;
    std::vector<TRect> before;
    for (TControl* c : {(TControl*)Form2->Memo1, (TControl*)Form2->Button1, (TControl*)Form2->Button2,
                        (TControl*)Form2->TreeView1})
        before.push_back(c->BoundsRect());
    const int clientWidth = Form2->ClientWidth();

    Form2->SetWidth(Form2->Width() + kWider);
    ProcessEvents();

    EXPECT_EQ(Form2->ClientWidth(), clientWidth + kWider);
    TRect memo = before[0];
    memo.Right += kWider;
    EXPECT_EQ(Form2->Memo1->BoundsRect(), memo);
    EXPECT_EQ(WidgetOf(Form2->Memo1)->width(), memo.Width());
    EXPECT_EQ(Form2->Button1->BoundsRect(), before[1]);
    EXPECT_EQ(Form2->Button2->BoundsRect(), before[2]);
    EXPECT_EQ(Form2->TreeView1->BoundsRect(), before[3]);
}

}  // namespace

// The program's manifest declares the common controls in version 6, which
// selects the themed style; the offscreen suite of the controls embeds no
// manifest and gets the classic one (checked there).
TEST_F(StartUpTest, TheManifestSelectsTheThemedStyle)
{
    EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");
}

// What the toolkit shows on its own (the docked frame's system menu, message
// boxes) uses the forms' font, and the log's document was laid out in it.
TEST_F(StartUpTest, TheToolkitsDefaultFontIsTheFormsFont)
{
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family().toStdString(), "Tahoma");
    EXPECT_EQ(font.pixelSize(), 11);
    auto* log = static_cast<QTextEdit*>(WidgetOf(Form2->Memo1));
    EXPECT_EQ(log->document()->defaultFont(), log->font());
}
