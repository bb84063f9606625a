/*
 * One constant table ties each border part to its cursor and the edges it moves, and the edge
 * test, the cursor choice and the resizing all look parts up there, so they agree with each other.
 * Hit-testing turns a point into a part, and that part then tells ResizedRect which edges follow
 * the delta. Nothing is remembered between calls, so the caller passes in the start rectangle
 * along with the delta counted from it.
 */
#include "gui/internal/frame/FrameGeometry.h"

#include <algorithm>
#include <array>

namespace Frame {

namespace {

// Each border part with its cursor and the edges it moves.
constexpr std::array<EdgeOperation, 8> kEdges{{
    {Part::Left, Qt::SizeHorCursor, true, false, false, false},
    {Part::Right, Qt::SizeHorCursor, false, true, false, false},
    {Part::Top, Qt::SizeVerCursor, false, false, true, false},
    {Part::Bottom, Qt::SizeVerCursor, false, false, false, true},
    {Part::TopLeft, Qt::SizeFDiagCursor, true, false, true, false},
    {Part::TopRight, Qt::SizeBDiagCursor, false, true, true, false},
    {Part::BottomLeft, Qt::SizeBDiagCursor, true, false, false, true},
    {Part::BottomRight, Qt::SizeFDiagCursor, false, true, false, true},
}};

}  // namespace

const EdgeOperation* EdgeOperationOf(Part part)
{
    const auto it = std::find_if(kEdges.begin(), kEdges.end(), [part](const auto& e) { return e.part == part; });
    // The pointer leads into the constant table, so it stays valid and the caller must not delete
    // it.
    return it == kEdges.end() ? nullptr : &*it;
}

bool IsEdge(Part part)
{
    return EdgeOperationOf(part) != nullptr;
}

Qt::CursorShape CursorFor(Part part)
{
    const EdgeOperation* op = EdgeOperationOf(part);
    return op ? op->cursor : Qt::ArrowCursor;
}

Part EdgeFrom(Part horizontal, Part vertical)
{
    // With both arguments Outside this returns Outside, which is no edge.
    if (horizontal == Part::Outside)
        return vertical;
    if (vertical == Part::Outside)
        return horizontal;
    if (horizontal == Part::Left)
        return vertical == Part::Top ? Part::TopLeft : Part::BottomLeft;
    return vertical == Part::Top ? Part::TopRight : Part::BottomRight;
}

bool IsTitleBarButton(Part part)
{
    return part == Part::Minimize || part == Part::Maximize || part == Part::Restore || part == Part::Close;
}

Part BorderPartAt(const QPoint& pos, const QSize& size, int border, int cornerReach)
{
    const int x = pos.x(), y = pos.y(), w = size.width(), h = size.height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return Part::Outside;
    const int b = border;
    // At least the border's own width, so a point on two borders at once is a corner even when
    // cornerReach is 0.
    const int corner = std::max(b, cornerReach);
    const bool left = x < b, right = x >= w - b, top = y < b, bottom = y >= h - b;
    if (!(left || right || top || bottom))
        return Part::Client;
    const bool nearLeft = x < corner, nearRight = x >= w - corner;
    const bool nearTop = y < corner, nearBottom = y >= h - corner;
    // Corners are tested before plain edges, which would otherwise claim their points. With border
    // 4 and reach 20, (12, 2) is TopLeft, while (12, 12) is on no border and was already Client.
    if ((top && nearLeft) || (left && nearTop))
        return Part::TopLeft;
    if ((top && nearRight) || (right && nearTop))
        return Part::TopRight;
    if ((bottom && nearLeft) || (left && nearBottom))
        return Part::BottomLeft;
    if ((bottom && nearRight) || (right && nearBottom))
        return Part::BottomRight;
    if (left)
        return Part::Left;
    if (right)
        return Part::Right;
    return top ? Part::Top : Part::Bottom;
}

QRect ResizedRect(const QRect& start, Part edge, const QPoint& delta, const QSize& least, const QSize& most)
{
    const EdgeOperation* op = EdgeOperationOf(edge);
    if (!op)
        return start;
    QRect r = start;
    // QRect::right() is left + width - 1, hence the ones. For left 10, width 100 and least width
    // 40, right is 109 and left stops at 70. std::clamp needs ordered bounds, so most must not be
    // below least.
    if (op->left)
        r.setLeft(std::clamp(start.left() + delta.x(), start.right() + 1 - most.width(),
                             start.right() + 1 - least.width()));
    if (op->right)
        r.setRight(std::clamp(start.right() + delta.x(), start.left() - 1 + least.width(),
                              start.left() - 1 + most.width()));
    if (op->top)
        r.setTop(std::clamp(start.top() + delta.y(), start.bottom() + 1 - most.height(),
                            start.bottom() + 1 - least.height()));
    if (op->bottom)
        r.setBottom(std::clamp(start.bottom() + delta.y(), start.top() - 1 + least.height(),
                               start.top() - 1 + most.height()));
    return r;
}

QRect KeptReachable(const QRect& rect, const QPoint& grab, const QSize& parent)
{
    const QPoint at = rect.topLeft() + grab;
    // The inner max keeps the bounds ordered for an empty parent. In a parent 300 wide, a grab
    // point at x 370 is held at 299, so the rectangle shifts by -71.
    const QPoint kept(std::clamp(at.x(), 0, std::max(0, parent.width() - 1)),
                      std::clamp(at.y(), 0, std::max(0, parent.height() - 1)));
    return rect.translated(kept - at);
}

QPoint ClampedInto(const QPoint& point, const QRect& rect)
{
    // The rectangle must not be empty, as its right() would then lie before left() and std::clamp
    // needs ordered bounds.
    return QPoint(std::clamp(point.x(), rect.left(), rect.right()),
                  std::clamp(point.y(), rect.top(), rect.bottom()));
}

}  // namespace Frame
