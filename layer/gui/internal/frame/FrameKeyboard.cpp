#include "gui/internal/frame/FrameKeyboard.h"

#include <QApplication>

namespace Frame {

std::optional<QPoint> ArrowStep(int key, bool fine)
{
    // Key_Left is the key that points left on the screen whatever the
    // layout direction: the steps are screen directions.
    const int step = fine ? 1 : 8;
    switch (key) {
    case Qt::Key_Left:
        return QPoint(-step, 0);
    case Qt::Key_Right:
        return QPoint(step, 0);
    case Qt::Key_Up:
        return QPoint(0, -step);
    case Qt::Key_Down:
        return QPoint(0, step);
    default:
        return std::nullopt;
    }
}

void KeyboardMoveSize::start(Kind kind)
{
    QWidget* w = target_.moveSizeWidget();
    kind_ = kind;
    horizontalEdge_ = verticalEdge_ = Part::Outside;
    startGeometry_ = target_.frameGeometry();
    startPlace_ = target_.frameMinimizedPlace();
    mouseAnchor_.reset();
    focusBefore_ = QApplication::focusWidget();
    w->setCursor(Qt::SizeAllCursor);
    // Focus rather than a keyboard grab: losing focus simply ends the mode.
    w->setFocus(Qt::OtherFocusReason);
    // The mouse moves or sizes the frame too, as window managers do; a
    // click ends the mode where the frame is.
    w->grabMouse();
}

bool KeyboardMoveSize::pickEdge(const QPoint& delta)
{
    if (delta.x() != 0 && horizontalEdge_ == Part::Outside) {
        horizontalEdge_ = delta.x() < 0 ? Part::Left : Part::Right;
        return true;
    }
    if (delta.y() != 0 && verticalEdge_ == Part::Outside) {
        verticalEdge_ = delta.y() < 0 ? Part::Top : Part::Bottom;
        return true;
    }
    return false;
}

Part KeyboardMoveSize::mouseEdge() const
{
    return horizontalEdge_ == Part::Outside && verticalEdge_ == Part::Outside ? Part::BottomRight : edge();
}

bool KeyboardMoveSize::keyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    if (!active())
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        end(true);
        return true;
    case Qt::Key_Escape:
        end(false);
        return true;
    default:
        break;
    }
    const std::optional<QPoint> delta = ArrowStep(key, modifiers & Qt::ControlModifier);
    if (!delta)
        return true;
    if (kind_ == Kind::Move) {
        target_.moveFrameTo(target_.frameGeometry().translated(*delta));
        return true;
    }
    // The first arrow on an axis only picks the edge, so the user sees the
    // cursor settle before anything changes size.
    if (pickEdge(*delta)) {
        target_.moveSizeWidget()->setCursor(CursorFor(edge()));
        return true;
    }
    target_.resizeFrameTo(target_.frameResized(target_.frameGeometry(), edge(), *delta));
    return true;
}

// The first move only takes the mouse's place; later ones move the frame,
// or the edge the arrows picked, by as much as the mouse moved.
void KeyboardMoveSize::mouseMoved(const QPoint& at)
{
    if (!mouseAnchor_) {
        mouseAnchor_ = at;
        mouseStartGeometry_ = target_.frameGeometry();
    } else if (kind_ == Kind::Move) {
        target_.moveFrameTo(mouseStartGeometry_.translated(at - *mouseAnchor_));
    } else {
        target_.resizeFrameTo(target_.frameResized(mouseStartGeometry_, mouseEdge(), at - *mouseAnchor_));
    }
}

void KeyboardMoveSize::end(bool accept)
{
    if (!active())
        return;
    // Cleared first: giving focus back below sends a focus-out that lands
    // here again.
    kind_ = Kind::None;
    QWidget* w = target_.moveSizeWidget();
    if (QWidget::mouseGrabber() == w)
        w->releaseMouse();
    w->unsetCursor();
    if (!accept)
        target_.returnFrameTo(startGeometry_, startPlace_);
    QPointer<QWidget> previous = focusBefore_;
    focusBefore_.clear();
    if (previous && previous != w)
        previous->setFocus(Qt::OtherFocusReason);
    else if (!previous && w->hasFocus())
        w->clearFocus();
}

}  // namespace Frame
