// The geometry of a self-drawn window frame, apart from any widget: which
// part of the sizing border lies under a point, which edges a border part
// moves and the cursor it shows, and how a drag on it resizes the frame.
// The frame widget asks these questions with its own numbers; tests ask
// them with a table of points and rectangles.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace Frame {
Q_NAMESPACE

// What lies under a point of the frame, as hit-testing reports it.
enum class Part {
    Outside,
    Client,
    Caption,
    SystemMenu,
    Minimize,
    Maximize,
    Restore,
    Close,
    Left,
    Right,
    Top,
    Bottom,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};
Q_ENUM_NS(Part)

// The window states of a frame drawn inside its parent.
enum class State { Normal, Minimized, Maximized };
Q_ENUM_NS(State)

// What a part of the sizing border does: the cursor it shows and the edges
// of the frame that a drag on it moves (a corner moves two).
struct EdgeOperation {
    Part part;
    Qt::CursorShape cursor;
    bool left, right, top, bottom;
};

// The part's entry in the edge table; null for a part that is no edge.
const EdgeOperation* EdgeOperationOf(Part part);
bool IsEdge(Part part);
// The sizing cursor of an edge; the arrow for any other part.
Qt::CursorShape CursorFor(Part part);
// The edge or corner made of a horizontal edge (Left, Right or Outside for
// none) and a vertical one (Top, Bottom or Outside).
Part EdgeFrom(Part horizontal, Part vertical);
bool IsTitleBarButton(Part part);

// The part of a frame of the given size under pos, for a point outside the
// caption bar: Outside, Client or a border part. A corner reaches along its
// two edges as far as cornerReach (the caption's height), so diagonal sizing
// is easy to hit on a thin border.
Part BorderPartAt(const QPoint& pos, const QSize& size, int border, int cornerReach);

// The start rectangle with the edges of `edge` moved by delta; an edge stops
// where the frame would get smaller than least or larger than most, and the
// opposite edge never moves.
QRect ResizedRect(const QRect& start, Part edge, const QPoint& delta, const QSize& least, const QSize& most);

// The rectangle moved as little as needed to keep its point at `grab`
// (relative to its top-left) inside a parent of the given size.
QRect KeptReachable(const QRect& rect, const QPoint& grab, const QSize& parent);

// A point held inside a rectangle.
QPoint ClampedInto(const QPoint& point, const QRect& rect);

}  // namespace Frame
