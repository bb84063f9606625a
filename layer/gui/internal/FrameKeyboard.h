// Keyboard Move and Size, as the system menu of a drawn frame starts them:
// the arrows move the frame or one of its edges, Enter keeps the result,
// Escape goes back to where the mode started, and the mouse moves along.
// The frame widget keeps one KeyboardMode and drives it from its key and
// mouse handlers (FrameKeyboard.cpp holds both).
#pragma once

#include "gui/internal/FrameGeometry.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

namespace frame {

struct KeyboardMode {
    enum class Kind { None, Move, Size };

    bool active() const { return kind != Kind::None; }
    // Starts a mode from the frame's geometry and (while minimised) its
    // chosen place; the edges are picked afresh.
    void start(Kind k, const QRect& geometry, std::optional<QPoint> place, QWidget* focus);
    // In size mode the first arrow of an axis picks the edge on that axis
    // and changes nothing else; true when this arrow did so.
    bool pickEdge(const QPoint& delta);
    // The edge or corner the arrows picked.
    Part edge() const { return edgeFrom(horizontalEdge, verticalEdge); }
    // The edge the mouse sizes: the picked one, the bottom-right corner
    // while none is picked yet.
    Part mouseEdge() const;

    Kind kind = Kind::None;
    // Both axes together make a corner.
    Part horizontalEdge = Part::Outside;
    Part verticalEdge = Part::Outside;
    // What Escape brings back.
    QRect startGeometry;
    std::optional<QPoint> startPlace;
    // The mouse's first place in the mode and the geometry then: later
    // moves count from there.
    std::optional<QPoint> mouseAnchor;
    QRect mouseStartGeometry;
    // Where the focus goes back to when the mode ends.
    QPointer<QWidget> focusBefore;
};

// How far an arrow key moves: 8 pixels, 1 with Ctrl; nothing for other keys.
std::optional<QPoint> arrowStep(int key, bool fine);

}  // namespace frame
