// The docked panel's own frame driven with the mouse: dragging the caption,
// dragging an edge, the close button.
#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"

#include "../gui/frame_mouse.h"

#include <QAction>
#include <QMenu>
#include <QMetaEnum>
#include <QTest>

#include <optional>

#include "../param_name.h"

namespace {

using Part = FormFrame::Part;

using frame_mouse::pointOn;

void Drag(QWidget* w, QPoint from, QPoint delta)
{
    frame_mouse::drag(w, from, delta);
    ProcessEvents();
}

TRect Translated(TRect r, int dx, int dy)
{
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Form1's client area with the panel docked in it, filling it:
//
//   +-- Form1 client ------------------------------+
//   |+-[icon] Form2 ----------------- [_][□][X]-+   |
//   ||  TreeView1  | Memo1                      |   |
//   ||  Dock Float                              |   |
//   |+------------------------------------------+   |
//   +-----------------------------------------------+
class DockedFrameTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        preDock_ = Form2->BoundsRect();
        ClickAsUser(Form2->Button1);
        frame_ = qobject_cast<FormFrame*>(WidgetOf(Form2));
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(Form2->Parent(), Form1);
        ASSERT_FALSE(frame_->frameMargins().isNull()) << "docked, the frame draws itself";
    }

    FormFrame* frame_ = nullptr;
    TRect preDock_;
};

TEST_F(DockedFrameTest, CaptionDragMovesThePanelAndFloatTakesTheNumbers)
{
    const std::optional<QPoint> caption = pointOn(frame_, Part::Caption);
    ASSERT_TRUE(caption);
    const TRect docked = Form2->BoundsRect();

    Drag(frame_, *caption, {30, 20});

    const TRect moved = Translated(docked, 30, 20);
    EXPECT_EQ(Form2->BoundsRect(), moved);
    EXPECT_EQ(frame_->geometry(), QRect(moved.Left, moved.Top, moved.Width(), moved.Height()));
    EXPECT_EQ(Form2->Parent(), Form1);

    // Floating takes the panel's own numbers, now those the drag left,
    // as screen coordinates.
    ClickAsUser(Form2->Button2);
    EXPECT_EQ(Form2->Parent(), nullptr);
    EXPECT_EQ(Form2->BoundsRect(), moved);
    const QRect outer = WidgetOf(Form2)->window()->frameGeometry();
    EXPECT_EQ(outer, QRect(moved.Left, moved.Top, moved.Width(), moved.Height()));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(DockedFrameTest, CornerDragResizesThePanelAndItsLog)
{
    const std::optional<QPoint> corner = pointOn(frame_, Part::BottomRight);
    ASSERT_TRUE(corner);
    const TRect docked = Form2->BoundsRect();
    const TRect memo = Form2->Memo1->BoundsRect();
    const TRect tree = Form2->TreeView1->BoundsRect();

    Drag(frame_, *corner, {-40, -30});

    EXPECT_EQ(Form2->BoundsRect(), (TRect{docked.Left, docked.Top, docked.Right - 40, docked.Bottom - 30}));
    EXPECT_EQ(frame_->size(), QSize(docked.Width() - 40, docked.Height() - 30));
    // The log is anchored left and right: it narrows with the panel.
    EXPECT_EQ(Form2->Memo1->BoundsRect(), (TRect{memo.Left, memo.Top, memo.Right - 40, memo.Bottom}));
    EXPECT_EQ(Form2->TreeView1->BoundsRect(), tree);
}

TEST_F(DockedFrameTest, CloseButtonHidesThePanelAndTheProgramGoesOn)
{
    const std::optional<QPoint> close = pointOn(frame_, Part::Close);
    ASSERT_TRUE(close);

    QTest::mouseClick(frame_, Qt::LeftButton, {}, *close);
    ProcessEvents();

    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(Form2->Showing());
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(Form1->Showing());
    EXPECT_EQ(Form2->Parent(), Form1);
    // A host resize lays the hidden panel out again but does not show it.
    Form1->SetClientWidth(Form1->ClientWidth() + 20);
    ProcessEvents();
    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_TRUE(boxes_.empty());
}

// A keyboard user sees where the focus is after Dock and Float as before
// them: the window the panel moves into shows focus rectangles (the style
// draws them only in a window the focus was moved through by keyboard), and
// Alt+Minus opens the docked frame's system menu.
TEST_F(ProgramTest, KeyboardFocusStaysVisibleAcrossDockAndFloatAndAltMinusOpensTheSystemMenu)
{
    {
        QWidget* dock = WidgetOf(Form2->Button1);
        dock->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        dock->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dock, Qt::Key_Space);
        ProcessEvents();
        ASSERT_EQ(Form2->Parent(), Form1);
        EXPECT_EQ(Form2->ActiveControl(), Form2->Button1);
        EXPECT_TRUE(WidgetOf(Form1)->testAttribute(Qt::WA_KeyboardFocusChange)) << "docked";

        auto* frame = qobject_cast<FormFrame*>(WidgetOf(Form2));
        ASSERT_NE(frame, nullptr);
        QTest::keyClick(dock, Qt::Key_Minus, Qt::AltModifier);
        ProcessEvents();
        ASSERT_NE(frame->systemMenu(), nullptr);
        EXPECT_TRUE(frame->systemMenu()->isVisible());
        frame->systemMenu()->hide();

        QWidget* floatButton = WidgetOf(Form2->Button2);
        floatButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(floatButton, Qt::Key_Space);
        ProcessEvents();
        ASSERT_EQ(Form2->Parent(), nullptr);
        EXPECT_EQ(Form2->ActiveControl(), Form2->Button2);
        EXPECT_TRUE(floatButton->window()->testAttribute(Qt::WA_KeyboardFocusChange)) << "floating";
    }
}

// ---- window states -----------------------------------------------------------------------
// Sequences of the docked panel's states and what happens around them, with
// the panel's state and rectangle checked after every step. Restoring is
// done the three ways a user does it: the caption button, the system menu's
// Restore, a double-click on the caption.
struct StateStep {
    enum Action {
        Minimize,
        Maximize,
        RestoreByButton,
        RestoreByMenu,
        RestoreByDoubleClick,
        MinimizeAndRestoreHost,
        ResizeHost,
        MoveByCaption,
        Float
    } action;
    // After the step: the panel's docked state, or floating.
    enum Result { Normal, Minimized, Maximized, Floating } result;
    int dx = 0, dy = 0;  // ResizeHost, MoveByCaption
};

struct StateCase {
    const char* label;
    std::vector<StateStep> steps;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.label;
}

class DockedStateTest : public DockedFrameTest, public ::testing::WithParamInterface<StateCase> {
protected:
    void Act(const StateStep& step)
    {
        const auto press = [this](Part part) {
            const std::optional<QPoint> at = pointOn(frame_, part);
            ASSERT_TRUE(at) << "no " << QMetaEnum::fromType<Part>().valueToKey(int(part)) << " on the frame";
            QTest::mouseClick(frame_, Qt::LeftButton, {}, *at);
        };
        switch (step.action) {
        case StateStep::Minimize:
            press(Part::Minimize);
            break;
        case StateStep::Maximize:
            press(Part::Maximize);
            break;
        case StateStep::RestoreByButton:
            press(Part::Restore);
            break;
        case StateStep::RestoreByMenu:
            for (QAction* a : frame_->systemMenu()->actions())
                if (a->text().remove(QLatin1Char('&')) == QLatin1String("Restore"))
                    a->trigger();
            break;
        case StateStep::RestoreByDoubleClick: {
            const std::optional<QPoint> at = pointOn(frame_, Part::Caption);
            ASSERT_TRUE(at);
            QTest::mouseClick(frame_, Qt::LeftButton, {}, *at);
            QTest::mouseDClick(frame_, Qt::LeftButton, {}, *at);
            QTest::mouseRelease(frame_, Qt::LeftButton, {}, *at);
            break;
        }
        case StateStep::MinimizeAndRestoreHost:
            Form1->SetWindowState(wsMinimized);
            ProcessEvents();
            Form1->SetWindowState(wsNormal);
            break;
        case StateStep::ResizeHost:
            Form1->SetClientWidth(Form1->ClientWidth() + step.dx);
            Form1->SetClientHeight(Form1->ClientHeight() + step.dy);
            break;
        case StateStep::MoveByCaption: {
            const std::optional<QPoint> at = pointOn(frame_, Part::Caption);
            ASSERT_TRUE(at);
            const QPoint from = frame_->pos();
            Drag(frame_, *at, {step.dx, step.dy});
            minimizedAt_ = from + QPoint(step.dx, step.dy);
            break;
        }
        case StateStep::Float:
            ClickAsUser(Form2->Button2);
            minimizedAt_.reset();
            break;
        }
        ProcessEvents();
    }

    // Where the user moved the minimised panel; unset, it sits at the
    // bottom-left of the host.
    std::optional<QPoint> minimizedAt_;

    void Check(StateStep::Result result)
    {
        if (result == StateStep::Floating) {
            EXPECT_EQ(Form2->Parent(), nullptr);
            EXPECT_EQ(Form2->WindowState(), wsNormal);
            EXPECT_EQ(Form2->BoundsRect(), preDock_) << "Float brings back the frame from before Dock";
            EXPECT_EQ(WidgetOf(Form2)->window()->frameGeometry(),
                      QRect(preDock_.Left, preDock_.Top, preDock_.Width(), preDock_.Height()));
            return;
        }
        ASSERT_EQ(Form2->Parent(), Form1);
        const QRect host(0, 0, Form1->ClientWidth(), Form1->ClientHeight());
        EXPECT_EQ(Form2->WindowState(), static_cast<TWindowState>(result));
        // The panel's numbers stay those of its normal frame, whatever its state.
        EXPECT_EQ(Form2->BoundsRect(), (TRect{0, 0, host.width(), host.height()}));
        if (result == StateStep::Minimized) {
            // The caption alone, at the bottom-left of the host's client
            // area or where the user moved it.
            const QMargins m = frame_->frameMargins();
            EXPECT_EQ(frame_->geometry().topLeft(),
                      minimizedAt_.value_or(QPoint(0, host.height() - m.top() - m.bottom())));
            EXPECT_EQ(frame_->height(), m.top() + m.bottom());
            EXPECT_LT(frame_->width(), host.width());
            EXPECT_FALSE(frame_->client()->isVisible());
        } else {
            EXPECT_EQ(frame_->geometry(), host) << "the panel fills the host's client area";
            EXPECT_TRUE(frame_->client()->isVisible());
            EXPECT_EQ(frame_->client()->geometry(), frame_->rect().marginsRemoved(frame_->frameMargins()));
        }
    }
};

TEST_P(DockedStateTest, PanelStateAndRectangleAfterEachStep)
{
    int n = 0;
    for (const StateStep& step : GetParam().steps) {
        SCOPED_TRACE(::testing::Message() << "after step " << ++n);
        Act(step);
        Check(step.result);
        if (HasFatalFailure())
            return;
    }
    EXPECT_TRUE(boxes_.empty());
}

using S = StateStep;
INSTANTIATE_TEST_SUITE_P(
    Sequences, DockedStateTest,
    ::testing::Values(
        StateCase{"minimised panel through the host's minimise and restore",
                  {{S::Minimize, S::Minimized},
                   {S::MinimizeAndRestoreHost, S::Minimized},
                   {S::RestoreByButton, S::Normal}}},
        StateCase{"minimised panel restored in a smaller, then larger host",
                  {{S::Minimize, S::Minimized},
                   {S::ResizeHost, S::Minimized, -70, -50},
                   {S::RestoreByButton, S::Normal},
                   {S::Minimize, S::Minimized},
                   {S::ResizeHost, S::Minimized, 120, 90},
                   {S::RestoreByMenu, S::Normal},
                   {S::ResizeHost, S::Normal, -30, -20}}},
        StateCase{"maximised, minimised, restored by button",
                  {{S::Maximize, S::Maximized},
                   {S::Minimize, S::Minimized},
                   {S::RestoreByButton, S::Maximized},
                   {S::RestoreByButton, S::Normal}}},
        StateCase{"maximised, minimised, restored from the menu",
                  {{S::Maximize, S::Maximized},
                   {S::Minimize, S::Minimized},
                   {S::RestoreByMenu, S::Maximized},
                   {S::RestoreByMenu, S::Normal}}},
        StateCase{"maximised, minimised, restored by double-click",
                  {{S::Maximize, S::Maximized},
                   {S::Minimize, S::Minimized},
                   {S::RestoreByDoubleClick, S::Maximized},
                   {S::RestoreByDoubleClick, S::Normal}}},
        StateCase{"maximise and restore are no move: Float returns the pre-Dock frame",
                  {{S::Maximize, S::Maximized}, {S::RestoreByButton, S::Normal}, {S::Float, S::Floating}}},
        StateCase{"minimise and restore in a resized host, then Float",
                  {{S::Minimize, S::Minimized},
                   {S::ResizeHost, S::Minimized, 40, 30},
                   {S::RestoreByDoubleClick, S::Normal},
                   {S::Float, S::Floating}}},
        StateCase{"Float straight from minimised", {{S::Minimize, S::Minimized}, {S::Float, S::Floating}}},
        // A minimised panel moved by its caption keeps that place through
        // the host's minimise and resizes and when minimised again; the
        // numbers stay those of the panel filling the host.
        StateCase{"minimised panel moved, host minimised and resized, restored and minimised again",
                  {{S::Minimize, S::Minimized},
                   {S::MoveByCaption, S::Minimized, 60, -120},
                   {S::MinimizeAndRestoreHost, S::Minimized},
                   {S::ResizeHost, S::Minimized, 50, 40},
                   {S::RestoreByButton, S::Normal},
                   {S::Minimize, S::Minimized},
                   {S::RestoreByDoubleClick, S::Normal},
                   {S::Float, S::Floating}}}),
    [](const auto& info) { return docknodes_test::ParamName(info.param.label); });

}  // namespace
