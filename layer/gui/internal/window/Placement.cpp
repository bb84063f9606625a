#include "gui/internal/window/Placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
QRect WorkAreaOf(const Placement::Monitor& m)
{
    const QRect area = m.workArea.intersected(m.geometry);
    return area.isEmpty() ? m.geometry : area;
}

// The squared distance between two rectangles that do not overlap: zero
// when they touch or overlap.
std::int64_t DistanceSquared(const QRect& a, const QRect& b)
{
    const auto gap = [](int lowA, int highA, int lowB, int highB) -> std::int64_t {
        if (highA < lowB)
            return std::int64_t{lowB} - highA;
        if (highB < lowA)
            return std::int64_t{lowA} - highB;
        return 0;
    };
    const std::int64_t dx = gap(a.left(), a.right(), b.left(), b.right());
    const std::int64_t dy = gap(a.top(), a.bottom(), b.top(), b.bottom());
    return dx * dx + dy * dy;
}

std::int64_t Area(const QRect& r)
{
    return r.isEmpty() ? 0 : std::int64_t{r.width()} * r.height();
}

// Moves [start, start + length) inside [low, low + room) by the smallest
// move; the length is cut to the room where it does not fit.
void FitSpan(int& start, int& length, int low, int room)
{
    if (length > room) {
        length = room;
        start = low;
        return;
    }
    start = std::clamp(start, low, low + room - length);
}
}  // namespace

Placement::Caption Placement::CaptionOf(const QMargins& extents)
{
    const int edge = std::max(0, std::min({extents.left(), extents.right(), extents.bottom()}));
    // A top strip no thicker than the edge has no caption in it: all of it
    // is what there is to grab.
    if (extents.top() <= edge)
        return {extents.top()};
    return {extents.top() - edge, edge};
}

bool Placement::IsReachable(const std::vector<Monitor>& monitors, const QRect& frame, Caption caption)
{
    const int border = std::clamp(caption.border, 0, std::max(0, frame.height() - 1));
    const int height = std::clamp(caption.height, 1, std::max(1, frame.height() - border));
    const QRect strip(frame.left(), frame.top() + border, frame.width(), height);
    // A third, rounded up: a caption 441 wide needs 147 of its pixels on
    // the monitor.
    const int needed = (frame.width() + 2) / 3;
    return std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) {
        const QRect on = strip.intersected(m.geometry);
        return !on.isEmpty() && on.height() == height && on.width() >= needed;
    });
}

QSize Placement::ExactBaseSize(const QSize& client, double scale)
{
    if (scale <= 0 || scale == 1.0)
        return {0, 0};
    const int step = std::max(1, qRound(scale));
    const auto base = [&](int length) {
        const int device = qRound(length * scale);
        // qRound(b * scale) takes every residue of the step within a few
        // steps' worth of b (scale < step + 1/2).
        for (int b = 0; b <= 4 * step + 4 && b <= length; ++b) {
            const int deviceBase = qRound(b * scale);
            if (deviceBase <= device && (device - deviceBase) % step == 0)
                return b;
        }
        return 0;
    };
    return {base(client.width()), base(client.height())};
}

int Placement::NearestMonitor(const std::vector<Monitor>& monitors, const QRect& frame)
{
    int best = -1;
    std::int64_t bestOverlap = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < static_cast<int>(monitors.size()); ++i) {
        const QRect& g = monitors[static_cast<std::size_t>(i)].geometry;
        if (g.isEmpty())
            continue;
        const std::int64_t overlap = Area(frame.intersected(g));
        const std::int64_t distance = overlap > 0 ? 0 : DistanceSquared(frame, g);
        if (overlap > bestOverlap || (overlap == bestOverlap && bestOverlap == 0 && distance < bestDistance)) {
            best = i;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return best;
}

QRect Placement::Reachable(const std::vector<Monitor>& monitors, const QRect& wanted, Caption caption)
{
    if (wanted.isEmpty() || IsReachable(monitors, wanted, caption))
        return wanted;
    const int nearest = NearestMonitor(monitors, wanted);
    if (nearest < 0)
        return wanted;
    const QRect area = WorkAreaOf(monitors[static_cast<std::size_t>(nearest)]);
    int x = wanted.left(), y = wanted.top(), w = wanted.width(), h = wanted.height();
    FitSpan(x, w, area.left(), area.width());
    FitSpan(y, h, area.top(), area.height());
    return {x, y, w, h};
}
