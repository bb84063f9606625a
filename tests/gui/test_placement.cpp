// The rule for where Float puts a floating window back, on a table of
// monitor layouts: the wanted frame stays exactly where it is while its
// caption can be grabbed on one monitor, and is otherwise moved the least
// onto the nearest monitor's work area, shrunk to it when too big.
#include "gui/internal/window/Placement.h"

#include <QRect>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../param_name.h"

using Placement::Monitor;

namespace {

// The layouts, in the screen's pixels. A work area left empty is the whole
// monitor.
//
//   single     [ 1280x1024 ]   task bar: its bottom 26 rows are not work area
//   sideBySide [ L 1280x1024 ][ R 1280x1024 ]
//   hole       [ L 1280x1024 ][ R 1024x768 ]   x >= 1280, y >= 768 is on no monitor
//   leftOf     [ L 1280x1024 at -1280 ][ primary 1280x1024 at 0 ]
//   stacked    [ top 1280x1024 ] over [ bottom 1920x1080 at 0,1024 ]
//   offset     [ L 1280x1024 ][ R 1280x1024 at 1280,300 ]
const std::vector<Monitor> single = {{{0, 0, 1280, 1024}, {0, 0, 1280, 998}}};
const std::vector<Monitor> sideBySide = {{{0, 0, 1280, 1024}, {}}, {{1280, 0, 1280, 1024}, {}}};
const std::vector<Monitor> hole = {{{0, 0, 1280, 1024}, {}}, {{1280, 0, 1024, 768}, {}}};
const std::vector<Monitor> leftOf = {{{0, 0, 1280, 1024}, {}}, {{-1280, 0, 1280, 1024}, {}}};
const std::vector<Monitor> stacked = {{{0, 0, 1280, 1024}, {}}, {{0, 1024, 1920, 1080}, {0, 1024, 1920, 1050}}};
const std::vector<Monitor> offset = {{{0, 0, 1280, 1024}, {}}, {{1280, 300, 1280, 1024}, {}}};

// The panel's frame under openbox: 441x492 with a caption 20 rows high.
constexpr int W = 441, H = 492, C = 20;

struct Case {
    const char* name;
    const std::vector<Monitor>* monitors;
    QRect wanted;
    QRect expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string Str(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

class PlacementTable : public ::testing::TestWithParam<Case> {};

TEST_P(PlacementTable, FrameGoesWhereTheRuleSays)
{
    const Case& c = GetParam();
    const QRect got = Placement::Reachable(*c.monitors, c.wanted, C);
    EXPECT_EQ(Str(got), Str(c.expected)) << c.name;
    // What the rule gives is reachable itself: a second Float with the
    // numbers really got does not move the window again.
    EXPECT_EQ(Str(Placement::Reachable(*c.monitors, got, C)), Str(got)) << c.name;
}

const Case kCases[] = {
    // Kept exactly, the screen's edges included.
    {"on the screen", &single, {419, 266, W, H}, {419, 266, W, H}},
    {"partly off the right, a third of the caption on", &single, {1280 - 147, 266, W, H}, {1280 - 147, 266, W, H}},
    {"partly off the left and top of the body only", &single, {-294, 0, W, H}, {-294, 0, W, H}},
    {"partly below the screen, caption on", &single, {995, 1004, W, H}, {995, 1004, W, H}},
    {"on the second monitor", &sideBySide, {1700, 300, W, H}, {1700, 300, W, H}},
    {"across the seam, most of it on the right", &sideBySide, {1100, 300, W, H}, {1100, 300, W, H}},
    {"on a monitor left of the primary", &leftOf, {-900, 100, W, H}, {-900, 100, W, H}},
    {"on the lower of two stacked monitors", &stacked, {1500, 1500, W, H}, {1500, 1500, W, H}},
    {"on an offset monitor", &offset, {1500, 400, W, H}, {1500, 400, W, H}},
    // Moved: too little of the caption on any monitor.
    {"one pixel short of a third off the right", &single, {1280 - 146, 266, W, H}, {1280 - W, 266, W, H}},
    {"caption one row above the screen", &single, {400, -1, W, H}, {400, 0, W, H}},
    {"caption one row below the work area's monitor", &single, {400, 1024 - C + 1, W, H}, {400, 998 - H, W, H}},
    {"far up and left", &single, {-105, -79, W, H}, {0, 0, W, H}},
    {"monitor gone", &single, {1700, 300, W, H}, {1280 - W, 300, W, H}},
    {"in the hole, nearer the smaller monitor", &hole, {1400, 800, W, H}, {1400, 768 - H, W, H}},
    {"in the hole, nearer the larger monitor", &hole, {1290, 1000, W, H}, {1280 - W, 1024 - H, W, H}},
    {"caption across the stacked monitors' seam", &stacked, {100, 1024 - 10, W, H}, {100, 1024, W, H}},
    {"above the offset monitor, beside the primary", &offset, {1600, 100, W, H}, {1600, 300, W, H}},
    {"left of every monitor", &leftOf, {-3000, 200, W, H}, {-1280, 200, W, H}},
    // Moved and shrunk: bigger than the nearest monitor's work area.
    {"taller than the work area, off the bottom", &single, {100, 1020, 500, 1200}, {100, 0, 500, 998}},
    {"wider than the smaller monitor", &hole, {2400, 100, 1100, 400}, {1280, 100, 1024, 400}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PlacementTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return docknodes_test::ParamName(info.param.name); });

TEST(Placement, NoMonitorsLeavesTheFrameAlone)
{
    const QRect far(5000, 5000, W, H);
    EXPECT_EQ(Placement::Reachable({}, far, C), far);
}

TEST(Placement, CaptionSplitOverSeveralMonitorsNeedsAThirdOnOne)
{
    // A caption 3 pixels wide with one pixel on each of three 1-pixel
    // monitors has a third on each; 4 pixels wide needs 2 on one.
    const std::vector<Monitor> strips = {{{0, 0, 1, 100}, {}}, {{1, 0, 1, 100}, {}}, {{2, 0, 1, 100}, {}}};
    EXPECT_TRUE(Placement::IsReachable(strips, {0, 0, 3, 50}, 10));
    EXPECT_FALSE(Placement::IsReachable(strips, {0, 0, 4, 50}, 10));
}

TEST(Placement, WindowWithoutCaptionIsGrabbedByItsTopRow)
{
    EXPECT_TRUE(Placement::IsReachable(single, {0, 1023, 300, 200}, 0));
    EXPECT_FALSE(Placement::IsReachable(single, {0, 1024, 300, 200}, 0));
}

// icewm at scale 3 on a 1280x1024 screen (427x342 of the toolkit's pixels):
// the panel, too tall for the screen, framed at -3,-4 device pixels with
// extents 5, 5, 24, 5, reads as a frame at -1,-1 with extents 2, 2, 8, 2.
// Only the edge above the caption is off the screen; the caption itself is
// whole, so a Float puts the panel back there.
TEST(Placement, EdgeAboveTheCaptionMayBeOffTheScreen)
{
    const std::vector<Monitor> scaled = {{{0, 0, 427, 342}, {0, 0, 427, 333}}};
    const QMargins extents(2, 8, 2, 2);
    const Placement::Caption caption = Placement::CaptionOf(extents);
    EXPECT_EQ(caption.border, 2);
    EXPECT_EQ(caption.height, 6);
    const QRect framed(-1, -1, 430, 336);
    EXPECT_EQ(Str(Placement::Reachable(scaled, framed, caption)), Str(framed));
    // Judged by the whole top strip, edge included, it would be moved.
    EXPECT_NE(Str(Placement::Reachable(scaled, framed, extents.top())), Str(framed));
    // Its caption one row above the screen, it is moved and shrunk.
    EXPECT_EQ(Str(Placement::Reachable(scaled, framed.translated(0, -2), caption)), Str({0, 0, 427, 333}));
}

TEST(Placement, CaptionOfAFrameWithoutEdgeOrCaption)
{
    // A title bar with no edge above it (the sides have none either).
    EXPECT_EQ(Placement::CaptionOf({0, 30, 0, 0}).border, 0);
    EXPECT_EQ(Placement::CaptionOf({0, 30, 0, 0}).height, 30);
    // A frame as thick all round has no caption: its whole top is grabbed.
    EXPECT_EQ(Placement::CaptionOf({4, 4, 4, 4}).border, 0);
    EXPECT_EQ(Placement::CaptionOf({4, 4, 4, 4}).height, 4);
    // No frame at all.
    EXPECT_EQ(Placement::CaptionOf({}).height, 0);
}

// At a fractional scale the window manager sizes the window in steps of
// round(s) device pixels from round(base * s): the base found makes the
// steps meet round(n * s) exactly, for every size.
TEST(Placement, ExactBaseSizeMeetsEveryClientSize)
{
    for (const double scale : {1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        const int step = qRound(scale);
        for (int n = 1; n <= 600; ++n) {
            const QSize base = Placement::ExactBaseSize({n, n + 1}, scale);
            const int width = qRound(n * scale), height = qRound((n + 1) * scale);
            const int baseWidth = qRound(base.width() * scale), baseHeight = qRound(base.height() * scale);
            ASSERT_TRUE(baseWidth <= width && (width - baseWidth) % step == 0) << scale << " " << n;
            ASSERT_TRUE(baseHeight <= height && (height - baseHeight) % step == 0) << scale << " " << n + 1;
        }
    }
    // The panel's client at 1.75: 768 is met from 0, 817 from 5 (3 of the toolkit's).
    EXPECT_EQ(Placement::ExactBaseSize({439, 467}, 1.75), QSize(0, 3));
    EXPECT_EQ(Placement::ExactBaseSize({439, 467}, 1.0), QSize(0, 0));
}

TEST(Placement, NearestMonitorPrefersOverlapThenDistanceThenOrder)
{
    EXPECT_EQ(Placement::NearestMonitor(sideBySide, {1100, 0, 441, 100}), 1);  // 261 of 441 on R
    EXPECT_EQ(Placement::NearestMonitor(hole, {1300, 780, 10, 10}), 1);        // 13 below R, 21 right of L
    EXPECT_EQ(Placement::NearestMonitor(hole, {1300, 790, 10, 10}), 0);        // 23 below R, 21 right of L
    EXPECT_EQ(Placement::NearestMonitor(sideBySide, {0, 2000, 2560, 10}), 0);  // as far from both
    EXPECT_EQ(Placement::NearestMonitor({}, {0, 0, 10, 10}), -1);
}

}  // namespace
