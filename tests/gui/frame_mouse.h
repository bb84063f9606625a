// Mouse helpers for tests that drive a drawn FormFrame: finding a part of
// the frame by hit-testing and dragging it.
#pragma once

#include "gui/internal/frame/FormFrame.h"

#include <QTest>

#include <optional>

namespace frame_mouse {

// The middle of the area of `frame` that hit-testing calls `part` (or its
// first point when the middle belongs to something else). Only the caption
// row and the border are searched: the client area holds no part of the frame.
inline std::optional<QPoint> pointOn(const FormFrame* frame, FormFrame::Part part)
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

// Presses the left button at `from`, moves by `delta` and lets go there.
inline void drag(QWidget* w, QPoint from, QPoint delta)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, from + delta);
    QTest::mouseRelease(w, Qt::LeftButton, {}, from + delta);
}

}  // namespace frame_mouse
