// Sections:
//   [mode]    the keyboard mode's own state, apart from the widget
//   [frame]   the frame's Move and Size driven by keys and the mouse
#include "gui/internal/FrameKeyboard.h"

#include "gui/internal/FormFrame.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace frame {

// [mode] --------------------------------------------------------------------

void KeyboardMode::start(Kind k, const QRect& geometry, std::optional<QPoint> place, QWidget* focus)
{
    kind = k;
    horizontalEdge = verticalEdge = Part::Outside;
    startGeometry = geometry;
    startPlace = place;
    mouseAnchor.reset();
    focusBefore = focus;
}

bool KeyboardMode::pickEdge(const QPoint& delta)
{
    if (delta.x() != 0 && horizontalEdge == Part::Outside) {
        horizontalEdge = delta.x() < 0 ? Part::Left : Part::Right;
        return true;
    }
    if (delta.y() != 0 && verticalEdge == Part::Outside) {
        verticalEdge = delta.y() < 0 ? Part::Top : Part::Bottom;
        return true;
    }
    return false;
}

Part KeyboardMode::mouseEdge() const
{
    return horizontalEdge == Part::Outside && verticalEdge == Part::Outside ? Part::BottomRight : edge();
}

std::optional<QPoint> arrowStep(int key, bool fine)
{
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

}  // namespace frame

// [frame] -------------------------------------------------------------------

using Kind = frame::KeyboardMode::Kind;

void FormFrame::startKeyboardMove()
{
    if (!drawn_ || state_ == FrameState::Maximized)
        return;
    key_.start(Kind::Move, geometry(), minimizedPlace_, QApplication::focusWidget());
    setCursor(Qt::SizeAllCursor);
    // Focus rather than a keyboard grab: losing focus simply ends the mode.
    setFocus(Qt::OtherFocusReason);
    followMouseInKeyMode();
}

void FormFrame::startKeyboardSize()
{
    if (!drawn_ || state_ != FrameState::Normal)
        return;
    key_.start(Kind::Size, geometry(), key_.startPlace, QApplication::focusWidget());
    setCursor(Qt::SizeAllCursor);
    setFocus(Qt::OtherFocusReason);
    followMouseInKeyMode();
}

// While keyboard Move or Size runs, the mouse moves or sizes the frame too,
// as window managers do; a click ends the mode where the frame is.
void FormFrame::followMouseInKeyMode()
{
    key_.mouseAnchor.reset();
    grabMouse();
}

// A moved frame keeps the middle of its caption inside the parent, as a
// caption drag keeps the grabbed point there: the caption can always be
// reached again.
QRect FormFrame::keptReachable(const QRect& rect) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return rect;
    return frame::keptReachable(rect, QPoint(rect.width() / 2, frameMargins().top() / 2), p->size());
}

// The first move only takes the mouse's place; later ones move the frame,
// or the edge the arrows picked (the bottom-right corner when none is
// picked yet), by as much as the mouse moved.
void FormFrame::keyModeMouseMoved(const QPoint& at)
{
    if (!key_.mouseAnchor) {
        key_.mouseAnchor = at;
        key_.mouseStartGeometry = geometry();
    } else if (key_.kind == Kind::Move) {
        userMove(keptReachable(key_.mouseStartGeometry.translated(at - *key_.mouseAnchor)));
    } else {
        userSetGeometry(resizedRect(key_.mouseStartGeometry, key_.mouseEdge(), at - *key_.mouseAnchor));
    }
}

void FormFrame::keyPressEvent(QKeyEvent* event)
{
    if (!key_.active()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endKeyboardMode(true);
        return;
    case Qt::Key_Escape:
        endKeyboardMode(false);
        return;
    default:
        break;
    }
    const std::optional<QPoint> delta = frame::arrowStep(event->key(), event->modifiers() & Qt::ControlModifier);
    if (!delta)
        return;
    if (key_.kind == Kind::Move) {
        userMove(keptReachable(geometry().translated(*delta)));
        return;
    }
    // The first arrow on an axis only picks the edge, so the user sees the
    // cursor settle before anything changes size.
    if (key_.pickEdge(*delta)) {
        setCursor(frame::cursorFor(key_.edge()));
        return;
    }
    userSetGeometry(resizedRect(geometry(), key_.edge(), *delta));
}

void FormFrame::endKeyboardMode(bool accept)
{
    if (!key_.active())
        return;
    // Cleared first: giving focus back below sends a focus-out that lands
    // here again.
    key_.kind = Kind::None;
    if (mouseGrabber() == this)
        releaseMouse();
    unsetCursor();
    if (!accept && state_ == FrameState::Minimized) {
        minimizedPlace_ = key_.startPlace;
        setGeometry(fittedRect(FrameState::Minimized));
    } else if (!accept) {
        userSetGeometry(key_.startGeometry);
    }
    QPointer<QWidget> previous = key_.focusBefore;
    key_.focusBefore.clear();
    if (previous && previous != this)
        previous->setFocus(Qt::OtherFocusReason);
    else if (!previous && hasFocus())
        clearFocus();
}

void FormFrame::focusOutEvent(QFocusEvent* event)
{
    // A popup (the system menu itself) borrows focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        endKeyboardMode(true);
    QWidget::focusOutEvent(event);
}
