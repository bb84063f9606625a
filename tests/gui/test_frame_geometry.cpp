// The drawn frame's geometry without any widget: which border part lies
// under a point, what it moves and shows, and how sizing and keyboard
// Move/Size arithmetic come out.
#include <gtest/gtest.h>

#include <QMetaEnum>
#include <QWidget>

#include <string>

#include "gui/internal/frame/FrameGeometry.h"
#include "gui/internal/frame/FrameKeyboard.h"

using Frame::Part;

namespace {

// Failed comparisons print an enumerator's name instead of a bare number. Pass declared
// enumerators only: valueToKey returns null for any other value, and a string can't be built from
// that.
std::string nameOf(Part part)
{
    return QMetaEnum::fromType<Part>().valueToKey(int(part));
}

// A frame of 400x300 with a 4 px border; corners reach 20 px along their
// edges (the caption's height):
//
//   (0,0) TL TL ........ Top ........ TR TR (399,0)
//         TL                               TR
//         Left          Client          Right
//         BL                               BR
//   (0,299) BL BL ..... Bottom ...... BR BR (399,299)
constexpr QSize kSize{400, 300};
// With the 400x300 frame the side borders cover x 0..3 and 396..399, and the top and bottom ones y
// 0..3 and 296..299.
constexpr int kBorder = 4;
// Measured from the frame's outer edge, so the border's own width is included: x 0..19 and
// 380..399, y 0..19 and 280..299. A point must still lie on the border to count as a corner, which
// is why 4,4 is client area.
constexpr int kCorner = 20;

TEST(FrameGeometry, BorderPartCursorAndEdgesUnderEachPoint)
{
    // Points come in neighbouring pairs where a boundary matters: 19,0 is still the corner and
    // 20,0 already the top edge; 380,2 is the corner and 379,297 no longer is.
    const struct {
        QPoint at;
        Part part;
        Qt::CursorShape cursor;
        // Letters must keep this order, because the loop builds its string that way and compares
        // text: a top-left corner is "lt", not "tl". An empty string marks a part that can't be
        // dragged.
        const char* moves;  // the edges a drag moves: l r t b
    } cases[] = {
        {{-1, 10}, Part::Outside, Qt::ArrowCursor, ""},
        {{400, 10}, Part::Outside, Qt::ArrowCursor, ""},
        {{200, 150}, Part::Client, Qt::ArrowCursor, ""},
        {{4, 4}, Part::Client, Qt::ArrowCursor, ""},
        {{0, 150}, Part::Left, Qt::SizeHorCursor, "l"},
        {{3, 150}, Part::Left, Qt::SizeHorCursor, "l"},
        {{399, 150}, Part::Right, Qt::SizeHorCursor, "r"},
        {{396, 150}, Part::Right, Qt::SizeHorCursor, "r"},
        {{200, 0}, Part::Top, Qt::SizeVerCursor, "t"},
        {{200, 299}, Part::Bottom, Qt::SizeVerCursor, "b"},
        {{0, 0}, Part::TopLeft, Qt::SizeFDiagCursor, "lt"},
        // Corners reach along their edges as far as the caption is high.
        {{19, 0}, Part::TopLeft, Qt::SizeFDiagCursor, "lt"},
        {{20, 0}, Part::Top, Qt::SizeVerCursor, "t"},
        {{0, 19}, Part::TopLeft, Qt::SizeFDiagCursor, "lt"},
        {{0, 20}, Part::Left, Qt::SizeHorCursor, "l"},
        {{399, 0}, Part::TopRight, Qt::SizeBDiagCursor, "rt"},
        {{380, 2}, Part::TopRight, Qt::SizeBDiagCursor, "rt"},
        {{0, 299}, Part::BottomLeft, Qt::SizeBDiagCursor, "lb"},
        {{2, 280}, Part::BottomLeft, Qt::SizeBDiagCursor, "lb"},
        {{399, 299}, Part::BottomRight, Qt::SizeFDiagCursor, "rb"},
        {{379, 297}, Part::Bottom, Qt::SizeVerCursor, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x() << "," << c.at.y());
        const Part part = Frame::BorderPartAt(c.at, kSize, kBorder, kCorner);
        EXPECT_EQ(nameOf(part), nameOf(c.part));
        EXPECT_EQ(Frame::CursorFor(part), c.cursor);
        EXPECT_EQ(Frame::IsEdge(part), *c.moves != '\0');
        std::string moves;
        // A part without an edge operation gives null, which leaves the string empty and so
        // matches the rows that move nothing.
        if (const Frame::EdgeOperation* op = Frame::EdgeOperationOf(part)) {
            moves += op->left ? "l" : "";
            moves += op->right ? "r" : "";
            moves += op->top ? "t" : "";
            moves += op->bottom ? "b" : "";
        }
        EXPECT_EQ(moves, c.moves);
    }
}

TEST(FrameGeometry, ABorderThinnerThanTheCornerReachStillHasCorners)
{
    // With no caption the corner reaches as far as the border is wide.
    EXPECT_EQ(nameOf(Frame::BorderPartAt({3, 3}, kSize, kBorder, 0)), "TopLeft");
    // x = 4 is the first pixel past the 4 px border, so with no extra reach only the top strip is
    // left there; 3,3 above lies on both the left and top strips.
    EXPECT_EQ(nameOf(Frame::BorderPartAt({4, 0}, kSize, kBorder, 0)), "Top");
}

TEST(FrameGeometry, ResizeMovesTheDraggedEdgesWithinTheLimits)
{
    // QRect's right and bottom are inclusive: 100 + 400 - 1 = 499 and 80 + 300 - 1 = 379.
    const QRect start(100, 80, 400, 300);  // right edge 499, bottom 379
    const QSize least(120, 40), most(600, 500);
    // Where a left or top edge hits a limit, the position follows from the fixed opposite edge:
    // least width 120 puts left at 499 - 120 + 1 = 380, and most height 500 puts top at 379 - 500
    // + 1 = -120. A delta across the dragged edge is ignored, as the 9 in the first row shows.
    const struct {
        const char* label;
        Part edge;
        QPoint delta;
        QRect expected;
    } cases[] = {
        {"right grows", Part::Right, {50, 9}, QRect(100, 80, 450, 300)},
        {"left shrinks, right stays", Part::Left, {30, 0}, QRect(130, 80, 370, 300)},
        {"bottom-right corner", Part::BottomRight, {-40, -30}, QRect(100, 80, 360, 270)},
        {"top-left corner", Part::TopLeft, {-10, -20}, QRect(90, 60, 410, 320)},
        {"left stops at the least width", Part::Left, {1000, 0}, QRect(380, 80, 120, 300)},
        {"top stops at the least height", Part::Top, {0, 1000}, QRect(100, 340, 400, 40)},
        {"right stops at the most width", Part::Right, {1000, 0}, QRect(100, 80, 600, 300)},
        {"bottom stops at the most height", Part::Bottom, {0, 1000}, QRect(100, 80, 400, 500)},
        {"top-right, both limits", Part::TopRight, {-1000, -1000}, QRect(100, -120, 120, 500)},
        {"not an edge changes nothing", Part::Caption, {30, 30}, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Frame::ResizedRect(start, c.edge, c.delta, least, most), c.expected);
    }
}

TEST(FrameGeometry, EdgesCombineIntoCornersAndMovesKeepTheGrabbedPointInside)
{
    // The horizontal edge comes first and the vertical one second; Outside stands for no edge on
    // that axis.
    EXPECT_EQ(Frame::EdgeFrom(Part::Outside, Part::Outside), Part::Outside);
    EXPECT_EQ(Frame::EdgeFrom(Part::Left, Part::Outside), Part::Left);
    EXPECT_EQ(Frame::EdgeFrom(Part::Outside, Part::Bottom), Part::Bottom);
    EXPECT_EQ(Frame::EdgeFrom(Part::Left, Part::Top), Part::TopLeft);
    EXPECT_EQ(Frame::EdgeFrom(Part::Right, Part::Bottom), Part::BottomRight);

    const QSize parent(800, 600);
    // Relative to the frame's top left corner, not to the parent.
    const QPoint grab(200, 10);
    EXPECT_EQ(Frame::KeptReachable(QRect(50, 50, 400, 300), grab, parent), QRect(50, 50, 400, 300));
    // The grabbed point would land at -100,-40; it is pulled to 0,0, and subtracting the grab
    // offset gives -200,-10. The frame itself may hang outside the parent.
    EXPECT_EQ(Frame::KeptReachable(QRect(-300, -50, 400, 300), grab, parent), QRect(-200, -10, 400, 300));
    // Here the point would be at 900,710 and is held at 799,599, the parent's last pixel, which
    // puts the frame at 599,589.
    EXPECT_EQ(Frame::KeptReachable(QRect(700, 700, 400, 300), grab, parent), QRect(599, 589, 400, 300));
    EXPECT_EQ(Frame::ClampedInto({-5, 700}, QRect(0, 0, 800, 600)), QPoint(0, 599));
}

// A frame reduced to the geometry keyboard Move and Size see of it.
class GeometryOnly final : public Frame::MoveSizeTarget {
public:
    // Supplies only the cursor and layout direction; its own geometry is never moved and is
    // independent of the rectangle below.
    QWidget widget;
    QRect geometry{100, 100, 200, 150};
    std::optional<QPoint> place;

    QWidget* moveSizeWidget() override { return &widget; }
    QRect frameGeometry() const override { return geometry; }
    std::optional<QPoint> frameMinimizedPlace() const override { return place; }
    void moveFrameTo(const QRect& rect) override { geometry = rect; }
    QRect frameResized(const QRect& start, Part edge, const QPoint& delta) const override
    {
        // The least width of 150 leaves the 200 px wide frame just 50 px to shrink, which the
        // arrow test relies on.
        return Frame::ResizedRect(start, edge, delta, QSize(150, 40), QSize(1000, 1000));
    }
    void resizeFrameTo(const QRect& rect) override { geometry = rect; }
    void returnFrameTo(const QRect& rect, std::optional<QPoint> minimizedPlace) override
    {
        geometry = rect;
        place = minimizedPlace;
    }
};

TEST(FrameKeyboard, ArrowsSizeAndMoveInScreenDirectionsEscapeGoesBack)
{
    // Both directions share one set of expectations, so a right-to-left layout must not mirror the
    // arrows.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        GeometryOnly frame;
        frame.widget.setLayoutDirection(direction);
        frame.widget.show();
        // Works on the frame by reference, so the frame is declared first and outlives it.
        Frame::KeyboardMoveSize keys(frame);
        const QRect start = frame.geometry;

        keys.start(Frame::KeyboardMoveSize::Kind::Size);
        EXPECT_TRUE(keys.keyPressed(Qt::Key_Left, {}));
        EXPECT_EQ(frame.geometry, start) << "the first arrow of an axis only picks the edge";
        EXPECT_EQ(frame.widget.cursor().shape(), Qt::SizeHorCursor);
        // The left edge is picked by now, so this press moves it by the plain step of 8 px, from
        // 100 to 92.
        keys.keyPressed(Qt::Key_Left, {});
        EXPECT_EQ(frame.geometry, start.adjusted(-8, 0, 0, 0)) << "Left moves the left edge left";
        keys.keyPressed(Qt::Key_Right, {});
        EXPECT_EQ(frame.geometry, start) << "the other arrow moves the same edge back";
        // Picks the top edge without moving it. The left edge stays picked, and the two combine
        // into the top-left corner, hence the diagonal cursor below.
        keys.keyPressed(Qt::Key_Up, {});
        keys.keyPressed(Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(frame.geometry, start.adjusted(0, -1, 0, 0)) << "Ctrl sizes by one pixel";
        EXPECT_EQ(frame.widget.cursor().shape(), Qt::SizeFDiagCursor);
        // Twenty steps ask for 160 px but only 50 are available, so the limit is reached well
        // before the loop ends.
        for (int i = 0; i < 20; ++i)
            keys.keyPressed(Qt::Key_Right, {});
        EXPECT_EQ(frame.geometry.width(), 150) << "the edge stops at the least width";
        EXPECT_EQ(frame.geometry.right(), start.right()) << "the opposite edge never moves";
        // Undoes both axes at once, including the pixel gained at the top.
        keys.keyPressed(Qt::Key_Escape, {});
        EXPECT_FALSE(keys.active());
        EXPECT_EQ(frame.geometry, start);

        // The same object can start again once a mode has ended. Move has no edge to pick, so its
        // first arrow already shifts the frame.
        keys.start(Frame::KeyboardMoveSize::Kind::Move);
        keys.keyPressed(Qt::Key_Right, {});
        keys.keyPressed(Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(frame.geometry, start.translated(8, 1));
        keys.mouseMoved({300, 300});
        EXPECT_EQ(frame.geometry, start.translated(8, 1)) << "the mouse's first place only anchors";
        // The mouse went -10,+5 from its anchor, and that adds to the arrows' 8,1 to give -2,6.
        keys.mouseMoved({290, 305});
        EXPECT_EQ(frame.geometry, start.translated(-2, 6));
        EXPECT_TRUE(keys.keyPressed(Qt::Key_A, {})) << "other keys are swallowed while the mode runs";
        keys.keyPressed(Qt::Key_Return, {});
        EXPECT_FALSE(keys.active());
        EXPECT_EQ(frame.geometry, start.translated(-2, 6)) << "Enter keeps the result";
        EXPECT_FALSE(keys.keyPressed(Qt::Key_Left, {})) << "no mode, no keys taken";
    }
    // A key that isn't an arrow has no step, which differs from a step of zero.
    EXPECT_EQ(Frame::ArrowStep(Qt::Key_A, false), std::nullopt);
}

}  // namespace
