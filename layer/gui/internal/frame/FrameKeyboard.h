// Keyboard Move and Size, as the system menu of a drawn frame starts them:
// the arrows move the frame or one of its edges in the directions they
// point on the screen (in either layout direction), Enter keeps the result,
// Escape goes back to where the mode started, and the mouse moves along.
// The controller drives the frame through MoveSizeTarget, a narrow view of
// its geometry; the frame forwards its key and mouse events.
#pragma once

#include "gui/internal/frame/FrameGeometry.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace Frame {

// What keyboard Move and Size need of the frame they drive.
class MoveSizeTarget {
public:
    // The widget that takes the keys and the mouse during the mode.
    virtual QWidget* moveSizeWidget() = 0;
    virtual QRect frameGeometry() const = 0;
    // Where the user placed the minimised frame, if anywhere.
    virtual std::optional<QPoint> frameMinimizedPlace() const = 0;
    // A move by the user, kept within reach in the parent.
    virtual void moveFrameTo(const QRect& rect) = 0;
    // The start rectangle with `edge` moved by delta, within the frame's limits.
    virtual QRect frameResized(const QRect& start, Part edge, const QPoint& delta) const = 0;
    virtual void resizeFrameTo(const QRect& rect) = 0;
    // Back to where the mode started (Escape).
    virtual void returnFrameTo(const QRect& geometry, std::optional<QPoint> minimizedPlace) = 0;

protected:
    ~MoveSizeTarget() = default;
};

// How far an arrow key moves: 8 pixels, 1 with Ctrl; nothing for other keys.
std::optional<QPoint> ArrowStep(int key, bool fine);

class KeyboardMoveSize {
public:
    enum class Kind { None, Move, Size };

    explicit KeyboardMoveSize(MoveSizeTarget& target) : target_(target) {}

    bool active() const { return kind_ != Kind::None; }
    Kind kind() const { return kind_; }
    void start(Kind kind);
    // True when the mode took the key.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);
    // The mouse at a point of the parent while the mode runs.
    void mouseMoved(const QPoint& inParent);
    // Ends the mode, keeping the result or going back.
    void end(bool accept);

private:
    // In size mode the first arrow of an axis picks the edge on that axis
    // and changes nothing else; true when this arrow did so.
    bool pickEdge(const QPoint& delta);
    Part edge() const { return EdgeFrom(horizontalEdge_, verticalEdge_); }
    // The edge the mouse sizes: the picked one, the bottom-right corner
    // while none is picked yet.
    Part mouseEdge() const;

    MoveSizeTarget& target_;
    Kind kind_ = Kind::None;
    // Both axes together make a corner.
    Part horizontalEdge_ = Part::Outside;
    Part verticalEdge_ = Part::Outside;
    // What Escape brings back.
    QRect startGeometry_;
    std::optional<QPoint> startPlace_;
    // The mouse's first place in the mode and the geometry then: later
    // moves count from there.
    std::optional<QPoint> mouseAnchor_;
    QRect mouseStartGeometry_;
    // Where the focus goes back to when the mode ends.
    QPointer<QWidget> focusBefore_;
};

}  // namespace Frame
