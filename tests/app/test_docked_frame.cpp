// The docked panel's own frame driven with the mouse: dragging the caption,
// dragging an edge, the close button.
#include "program_fixture.h"

#include "gui/Application.h"
#include "gui/internal/ControlPeer.h"
#include "gui/internal/FormFrame.h"

#include <QTest>

#include <optional>

namespace {

using Part = FormFrame::Part;

// The middle of the area of `frame` that hit-testing calls `part` (or its
// first point when the middle belongs to something else). Only the caption
// row and the border are searched: the client area holds no part of the frame.
std::optional<QPoint> PointOn(const FormFrame* frame, Part part)
{
    const QMargins m = frame->frameMargins();
    const QRect client = frame->rect().marginsRemoved(m);
    QRect area;
    std::optional<QPoint> first;
    for (int y = 0; y < frame->height(); ++y)
        for (int x = 0; x < frame->width(); ++x) {
            if (client.contains(x, y)) {
                x = client.right();
                continue;
            }
            if (frame->hitTest({x, y}) == part) {
                area |= QRect(x, y, 1, 1);
                if (!first)
                    first = QPoint(x, y);
            }
        }
    if (!first)
        return std::nullopt;
    return frame->hitTest(area.center()) == part ? area.center() : *first;
}

void Drag(QWidget* w, QPoint from, QPoint delta)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + delta);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + delta);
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
        ClickAsUser(Form2->Button1);
        frame_ = qobject_cast<FormFrame*>(WidgetOf(Form2));
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(Form2->Parent(), Form1);
        ASSERT_FALSE(frame_->frameMargins().isNull()) << "docked, the frame draws itself";
    }

    FormFrame* frame_ = nullptr;
};

TEST_F(DockedFrameTest, CaptionDragMovesThePanelAndFloatTakesTheNumbers)
{
    const std::optional<QPoint> caption = PointOn(frame_, Part::Caption);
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
    const std::optional<QPoint> corner = PointOn(frame_, Part::BottomRight);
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
    const std::optional<QPoint> close = PointOn(frame_, Part::Close);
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

}  // namespace
