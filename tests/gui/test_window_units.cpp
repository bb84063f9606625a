// The unit rule for the rectangles the layer keeps: they are in the
// toolkit's device-independent pixels, and the window system's pixels are
// converted in one place. A floating form's frame read back from the window
// system after the layer placed it must give the numbers it was placed at,
// at every scale, or each Float moves and grows the window.
#include "gui/internal/WindowSystem.h"

#include <QMargins>
#include <QRect>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the toolkit sends the window system for a rectangle in
// device-independent pixels: each figure scaled and rounded.
QRect ToDevice(const QRect& r, double ratio)
{
    const auto scaled = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    return QRect(scaled(r.left()), scaled(r.top()), scaled(r.width()), scaled(r.height()));
}

TEST(WindowUnits, FramePlacedByTheLayerReadsBackUnchangedAtEveryScale)
{
    // A window manager's frame widths in its own pixels, as icewm draws them
    // at 96 dpi, and a frame at an odd place and size.
    const QMargins deviceExtents(5, 24, 5, 5);
    for (double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        QRect frame(37, 51, 449, 496);
        // The widths as the layer knows them, from a first reading.
        QRect first = ToDevice(frame, ratio).marginsAdded(deviceExtents);
        QMargins extents = deviceExtents;
        WindowSystem::ToIndependentPixels(ratio, first, extents);
        for (int cycle = 0; cycle < 5; ++cycle) {
            // The layer places the client area (frame less the widths); the
            // window manager puts its frame around it.
            const QRect client = ToDevice(frame.marginsRemoved(extents), ratio);
            QRect read = client.marginsAdded(deviceExtents);
            QMargins readExtents = deviceExtents;
            WindowSystem::ToIndependentPixels(ratio, read, readExtents);
            ASSERT_EQ(readExtents, extents) << "cycle " << cycle;
            ASSERT_EQ(read, frame) << "cycle " << cycle;
            frame = read;
        }
    }
}

}  // namespace
