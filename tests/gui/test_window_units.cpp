// The unit rule for the rectangles the layer keeps: they are in the
// toolkit's device-independent pixels, and the window system's pixels are
// converted in one place. A floating form's frame read back from the window
// system after the layer placed it must give the numbers it was placed at,
// at every scale, or each Float moves and grows the window.
#include "gui/internal/window/WindowSystem.h"

#include <QMargins>
#include <QPoint>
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
    // at 96 dpi (not a whole number of toolkit pixels at 1.75 or 2), and
    // frames at a monitor's corner and at odd places on it: the monitor at
    // the screen's corner, and monitors right of and below it, which the
    // toolkit maps around their own corners.
    const QMargins deviceExtents(5, 24, 5, 5);
    for (double ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 1.3}) {
        for (QPoint origin : {QPoint(0, 0), QPoint(1280, 0), QPoint(0, 1024), QPoint(1920, 1080)})
            for (QPoint offset : {QPoint(0, 0), QPoint(37, 51), QPoint(255, 91)}) {
                const QPoint corner = origin + offset;
                const WindowSystem::MonitorScale at{ratio, origin};
                SCOPED_TRACE("ratio " + std::to_string(ratio) + " corner " + std::to_string(corner.x()) + "," +
                             std::to_string(corner.y()));
                // The frame as the window system first reports it, around a
                // client area the toolkit made at its size in its own pixels.
                QRect device =
                    QRect(corner, ToDevice(QRect(0, 0, 439, 467), ratio).size()).marginsAdded(deviceExtents);
                device.moveTopLeft(corner);
                QRect frame = device;
                QMargins extents = deviceExtents;
                WindowSystem::ToIndependentPixels(at, ratio, frame, extents);
                // The monitor's corner is its corner in both units, as the
                // toolkit keeps it.
                if (offset.isNull()) {
                    ASSERT_EQ(frame.topLeft(), origin);
                }
                for (int cycle = 0; cycle < 5; ++cycle) {
                    // The layer places the client area's corner in the window
                    // system's pixels and its size through the toolkit; the
                    // window manager puts its frame around it.
                    const QPoint client = WindowSystem::ToDeviceClientPosition(at, frame.topLeft(), deviceExtents);
                    const QSize size = ToDevice(frame.marginsRemoved(extents), ratio).size();
                    QRect read = QRect(client, size).marginsAdded(deviceExtents);
                    // A monitor's corner is a place at every scale and comes
                    // back exactly; another corner the toolkit's pixels do not
                    // name moves once, to the nearest that they name, and then stays.
                    if (cycle > 0 || offset.isNull()) {
                        ASSERT_EQ(read.topLeft(), device.topLeft()) << "cycle " << cycle;
                    } else {
                        ASSERT_LE(std::abs(read.left() - device.left()), ratio / 2 + 0.5);
                        ASSERT_LE(std::abs(read.top() - device.top()), ratio / 2 + 0.5);
                    }
                    ASSERT_EQ(read.size(), device.size()) << "cycle " << cycle;
                    device = read;
                    QMargins readExtents = deviceExtents;
                    WindowSystem::ToIndependentPixels(at, ratio, read, readExtents);
                    ASSERT_EQ(readExtents, extents) << "cycle " << cycle;
                    ASSERT_EQ(read, frame) << "cycle " << cycle;
                }
            }
    }
}

}  // namespace
