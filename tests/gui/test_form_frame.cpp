// FormFrame on the offscreen platform, under the Fusion and Windows styles.
//
// Sections:
//   fixture and helpers    a host window with one docked frame in it
//   hit-testing            points and the caption row, per window state
//   mouse                  move, resize, title-bar buttons, double-click
//   window states          minimised and maximised inside the parent
//   client and modes       client geometry, top-level mode, closing
//   menu and keyboard      system menu actions, keyboard move and size
//   rendering              a grabbed picture of the frame
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMetaEnum>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHintReturn>
#include <QStyleOptionTitleBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame_mouse.h"
#include "gui/internal/frame/FormFrame.h"

using Part = FormFrame::Part;

void PrintTo(Part part, std::ostream* os)
{
    *os << QMetaEnum::fromType<Part>().valueToKey(int(part));
}

namespace {

std::string nameOf(Part part)
{
    return QMetaEnum::fromType<Part>().valueToKey(int(part));
}

// Sends a plain hover move, which QTest cannot produce without a real
// cursor on the offscreen platform.
void hover(QWidget* w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

using frame_mouse::drag;

void doubleClick(QWidget* w, QPoint pos)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

// host 800x600, shown
// +-----------------------------------------------+
// |   (100,80)                                    |
// |   +-[icon] Form2 ------------ [_][□][X]-+     |
// |   | client                              |     |
// |   |                       frame 400x300 |     |
// |   +-------------------------------------+     |
// +-----------------------------------------------+
class FormFrameTest : public ::testing::TestWithParam<const char*> {
protected:
    static constexpr QRect kStart{100, 80, 400, 300};

    void SetUp() override
    {
        style_.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
        ASSERT_NE(style_, nullptr);
        host_ = std::make_unique<QWidget>();
        host_->resize(800, 600);
        frame_ = new FormFrame(host_.get());
        frame_->setStyle(style_.get());
        frame_->setDrawnFrame(true);
        frame_->setCaption(QStringLiteral("Form2"));
        frame_->setGeometry(kStart);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }

    void TearDown() override
    {
        host_.reset();  // before the style it uses
    }

    QMargins margins() const { return frame_->frameMargins(); }

    int captionY() const
    {
        const QMargins m = margins();
        return m.left() + (m.top() - m.left()) / 2;
    }

    // A point on the caption text area, away from icon and buttons.
    QPoint captionPoint() const { return {frame_->width() / 2, captionY()}; }

    // The parts met along the middle row of the caption bar, left to right,
    // with repeats and the caption itself left out.
    std::string captionRow() const
    {
        std::string row;
        Part last = Part::Outside;
        const QMargins m = margins();
        for (int x = m.left(); x < frame_->width() - m.right(); ++x) {
            const Part p = frame_->hitTest({x, captionY()});
            if (p != last && p != Part::Caption)
                row += (row.empty() ? "" : " ") + nameOf(p);
            last = p;
        }
        return row;
    }

    // The middle of a part of the frame; (-1,-1) if it is not there.
    QPoint pointOf(Part part) const { return frame_mouse::pointOn(frame_, part).value_or(QPoint(-1, -1)); }

    void click(Part part)
    {
        const QPoint p = pointOf(part);
        ASSERT_NE(p, QPoint(-1, -1)) << nameOf(part) << " is not on the caption bar";
        QTest::mouseClick(frame_, Qt::LeftButton, {}, p);
    }

    std::unique_ptr<QStyle> style_;
    std::unique_ptr<QWidget> host_;
    FormFrame* frame_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Styles, FormFrameTest, ::testing::Values("Fusion", "Windows"),
                         [](const auto& info) { return std::string(info.param); });

// hit-testing -----------------------------------------------------------------

TEST_P(FormFrameTest, HitTestFindsEachPartOfTheFrame)
{
    const QMargins m = margins();
    ASSERT_GT(m.left(), 0);
    ASSERT_GT(m.top(), m.left());
    const struct {
        const char* label;
        QPoint point;
        Part expected;
    } cases[] = {
        {"left edge", {0, 150}, Part::Left},
        {"right edge", {399, 150}, Part::Right},
        {"top edge", {200, 0}, Part::Top},
        {"bottom edge", {200, 299}, Part::Bottom},
        {"last pixel of the left border", {m.left() - 1, 150}, Part::Left},
        {"top-left corner", {0, 0}, Part::TopLeft},
        {"top-right corner", {399, 0}, Part::TopRight},
        {"bottom-left corner", {0, 299}, Part::BottomLeft},
        {"bottom-right corner", {399, 299}, Part::BottomRight},
        {"left edge beside the caption is still the corner", {0, captionY()}, Part::TopLeft},
        {"bottom edge near the right end is the corner", {395, 299}, Part::BottomRight},
        {"caption text area", captionPoint(), Part::Caption},
        {"first pixel of the client", {m.left(), m.top()}, Part::Client},
        {"client centre", {200, 150}, Part::Client},
        {"outside", {400, 150}, Part::Outside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(frame_->hitTest(c.point), c.expected);
    }
}

TEST_P(FormFrameTest, CaptionRowShowsTheButtonsOfEachState)
{
    const struct {
        const char* label;
        bool systemMenu, minimize, maximize;
        FormFrame::FrameState state;
        const char* expected;
    } cases[] = {
        {"normal", true, true, true, FormFrame::FrameState::Normal, "SystemMenu Minimize Maximize Close"},
        {"maximised", true, true, true, FormFrame::FrameState::Maximized, "SystemMenu Minimize Restore Close"},
        {"minimised", true, true, true, FormFrame::FrameState::Minimized, "SystemMenu Restore Maximize Close"},
        {"no minimise", true, false, true, FormFrame::FrameState::Normal, "SystemMenu Maximize Close"},
        {"close only", true, false, false, FormFrame::FrameState::Normal, "SystemMenu Close"},
        {"no system menu hides every button", false, true, true, FormFrame::FrameState::Normal, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        frame_->setBorderIcons(c.systemMenu, c.minimize, c.maximize);
        if (c.state == FormFrame::FrameState::Maximized)
            frame_->showMaximizedInParent();
        else if (c.state == FormFrame::FrameState::Minimized)
            frame_->showMinimizedInParent();
        EXPECT_EQ(captionRow(), c.expected);
        frame_->showNormalInParent();
    }
}

TEST_P(FormFrameTest, HoverShowsTheSizingCursors)
{
    const struct {
        QPoint point;
        Qt::CursorShape expected;
    } cases[] = {
        {{0, 150}, Qt::SizeHorCursor},     {{200, 299}, Qt::SizeVerCursor}, {{0, 0}, Qt::SizeFDiagCursor},
        {{399, 299}, Qt::SizeFDiagCursor}, {{399, 0}, Qt::SizeBDiagCursor}, {captionPoint(), Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(frame_->hitTest(c.point)));
        hover(frame_, c.point);
        EXPECT_EQ(frame_->cursor().shape(), c.expected);
    }
    // A maximised frame cannot be sized, so its border keeps the arrow.
    frame_->showMaximizedInParent();
    hover(frame_, {0, 150});
    EXPECT_EQ(frame_->cursor().shape(), Qt::ArrowCursor);
}

// mouse -----------------------------------------------------------------------

TEST_P(FormFrameTest, CaptionDragMovesByTheMouseDelta)
{
    QSignalSpy moved(frame_, &FormFrame::userGeometryChanged);
    drag(frame_, captionPoint(), {37, 21});
    EXPECT_EQ(frame_->geometry(), kStart.translated(37, 21));
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toRect(), frame_->geometry());
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal);
}

TEST_P(FormFrameTest, CaptionDraggedOutOfTheParentStaysWithinReach)
{
    // The grabbed point stops at the parent's top-left corner, so the
    // caption can always be grabbed again.
    const QPoint grab = captionPoint();
    drag(frame_, grab, {-1000, -1000});
    EXPECT_EQ(frame_->geometry(), QRect(-grab, kStart.size()));
}

TEST_P(FormFrameTest, EdgeDragMovesOnlyThatEdge)
{
    const QSize least = frame_->minimumFrameSize();
    ASSERT_GT(least.width(), 0);
    ASSERT_EQ(least.height(), margins().top() + margins().bottom());
    const struct {
        const char* label;
        QPoint from, delta;
        QRect expected;
    } cases[] = {
        {"left", {0, 150}, {-15, 7}, kStart.adjusted(-15, 0, 0, 0)},
        {"right", {399, 150}, {15, 7}, kStart.adjusted(0, 0, 15, 0)},
        {"top", {200, 0}, {7, -15}, kStart.adjusted(0, -15, 0, 0)},
        {"bottom", {200, 299}, {7, 15}, kStart.adjusted(0, 0, 0, 15)},
        // Not (0,0): QTest reads a null point as the widget's centre.
        {"top-left", {1, 1}, {-10, -20}, kStart.adjusted(-10, -20, 0, 0)},
        {"bottom-right", {399, 299}, {10, 20}, kStart.adjusted(0, 0, 10, 20)},
        {"left past the minimum keeps the right edge",
         {0, 150},
         {1000, 0},
         QRect(kStart.right() + 1 - least.width(), kStart.top(), least.width(), kStart.height())},
        {"bottom past the minimum keeps the top edge",
         {200, 299},
         {0, -1000},
         QRect(kStart.topLeft(), QSize(kStart.width(), least.height()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        frame_->setGeometry(kStart);
        QSignalSpy resized(frame_, &FormFrame::userGeometryChanged);
        drag(frame_, c.from, c.delta);
        EXPECT_EQ(frame_->geometry(), c.expected);
        ASSERT_EQ(resized.count(), 1);
        EXPECT_EQ(resized.last().at(0).toRect(), c.expected);
    }
}

TEST_P(FormFrameTest, TitleButtonFiresOnlyWhenPressedAndReleasedOnIt)
{
    QSignalSpy closed(frame_, &FormFrame::closeRequested);
    const QPoint close = pointOf(Part::Close);
    const QPoint maximize = pointOf(Part::Maximize);

    QTest::mousePress(frame_, Qt::LeftButton, {}, close);
    QTest::mouseMove(frame_, captionPoint());
    QTest::mouseRelease(frame_, Qt::LeftButton, {}, captionPoint());
    EXPECT_EQ(closed.count(), 0) << "released on the caption";

    QTest::mousePress(frame_, Qt::LeftButton, {}, maximize);
    QTest::mouseMove(frame_, close);
    QTest::mouseRelease(frame_, Qt::LeftButton, {}, close);
    EXPECT_EQ(closed.count(), 0) << "pressed on maximise, released on close";
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal) << "pressed on maximise, released on close";
    EXPECT_EQ(frame_->geometry(), kStart);

    QTest::mousePress(frame_, Qt::LeftButton, {}, close);
    QTest::mouseRelease(frame_, Qt::LeftButton, {}, close);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(frame_->isVisible()) << "the owner decides what closing does";
}

TEST_P(FormFrameTest, HeldButtonLooksPressedOnlyWhileTheMouseIsOnIt)
{
    const QPoint close = pointOf(Part::Close);
    const QRect bar(0, 0, frame_->width(), margins().top());
    const QImage idle = frame_->grab(bar).toImage();

    QTest::mousePress(frame_, Qt::LeftButton, {}, close);
    const QImage held = frame_->grab(bar).toImage();
    QTest::mouseMove(frame_, captionPoint());
    const QImage heldAway = frame_->grab(bar).toImage();
    QTest::mouseRelease(frame_, Qt::LeftButton, {}, captionPoint());

    EXPECT_NE(held, idle);
    EXPECT_EQ(heldAway, idle);
}

TEST_P(FormFrameTest, DoubleClickOnCaptionMaximisesAndRestores)
{
    QSignalSpy bounds(frame_, &FormFrame::userGeometryChanged);

    doubleClick(frame_, captionPoint());
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Maximized);
    EXPECT_EQ(frame_->geometry(), host_->rect());
    EXPECT_EQ(frame_->restoredGeometry(), kStart);

    doubleClick(frame_, captionPoint());
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal);
    EXPECT_EQ(frame_->geometry(), kStart);
    // A change of state is no move or resize by the user: the owner keeps
    // the numbers of the normal frame.
    EXPECT_EQ(bounds.count(), 0);
}

TEST_P(FormFrameTest, DoubleClickDoesNotMaximiseWithoutTheMaximiseButton)
{
    frame_->setBorderIcons(true, true, false);
    doubleClick(frame_, captionPoint());
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal);
    EXPECT_EQ(frame_->geometry(), kStart);
}

TEST_P(FormFrameTest, MaximisedFrameCannotBeMovedOrSized)
{
    frame_->showMaximizedInParent();
    drag(frame_, captionPoint(), {30, 30});
    drag(frame_, {0, 300}, {30, 0});
    EXPECT_EQ(frame_->geometry(), host_->rect());
}

// window states ---------------------------------------------------------------

TEST_P(FormFrameTest, StatesFollowTheParentAndRestoreTheNormalGeometry)
{
    const QMargins m = margins();
    const int barHeight = m.top() + m.bottom();

    click(Part::Minimize);
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Minimized);
    EXPECT_EQ(frame_->geometry().left(), 0);
    EXPECT_EQ(frame_->geometry().bottom(), host_->height() - 1);
    EXPECT_EQ(frame_->height(), barHeight);
    EXPECT_FALSE(frame_->client()->isVisible());

    host_->resize(700, 500);
    EXPECT_EQ(frame_->geometry().bottom(), 499) << "a minimised frame stays at the parent's bottom";

    // Maximising from minimised and restoring afterwards still brings back
    // the geometry from before minimising.
    click(Part::Maximize);
    EXPECT_EQ(frame_->geometry(), host_->rect());
    host_->resize(760, 560);
    EXPECT_EQ(frame_->geometry(), host_->rect()) << "a maximised frame fills the resized parent";
    EXPECT_EQ(frame_->client()->geometry(), frame_->rect().marginsRemoved(m));

    click(Part::Restore);
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal);
    EXPECT_EQ(frame_->geometry(), kStart);
    EXPECT_TRUE(frame_->client()->isVisible());
    EXPECT_EQ(frame_->client()->geometry(), frame_->rect().marginsRemoved(m));
}

// A minimised frame moves by its caption, with the mouse or with keyboard
// Move, and keeps the place the user gave it: through parent resizes (held
// within reach), restoring and minimising again. The owner's numbers stay
// those of the normal frame, so no move of the caption is reported.
TEST_P(FormFrameTest, MinimisedFrameMovesByItsCaptionAndKeepsThePlace)
{
    QSignalSpy bounds(frame_, &FormFrame::userGeometryChanged);
    frame_->showMinimizedInParent();
    const QRect bottomLeft = frame_->geometry();
    ASSERT_EQ(bottomLeft.bottom(), host_->height() - 1);

    drag(frame_, captionPoint(), {150, -200});
    const QRect moved = bottomLeft.translated(150, -200);
    EXPECT_EQ(frame_->geometry(), moved);

    // Keyboard Move, as the system menu starts it; Escape puts it back.
    // A click on the caption that does not move is no move.
    QTest::mouseClick(frame_, Qt::LeftButton, {}, captionPoint());
    EXPECT_EQ(frame_->geometry(), moved);
    frame_->startKeyboardMove();
    QTest::keyClick(frame_, Qt::Key_Right);
    QTest::keyClick(frame_, Qt::Key_Up);
    EXPECT_EQ(frame_->geometry(), moved.translated(8, -8));
    QTest::keyClick(frame_, Qt::Key_Escape);
    EXPECT_EQ(frame_->geometry(), moved);
    frame_->startKeyboardMove();
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(frame_, Qt::Key_Left);
    QTest::keyClick(frame_, Qt::Key_Return);
    const QPoint middle = frame_->geometry().topLeft() + QPoint(frame_->width() / 2, margins().top() / 2);
    EXPECT_TRUE(host_->rect().contains(middle)) << middle.x() << "," << middle.y();
    frame_->startKeyboardMove();
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(frame_, Qt::Key_Right);
    QTest::keyClick(frame_, Qt::Key_Return);
    ASSERT_NE(frame_->geometry(), bottomLeft);
    drag(frame_, captionPoint(), moved.topLeft() - frame_->pos());
    EXPECT_EQ(frame_->geometry(), moved);

    // A smaller parent holds it within reach; the old size gives back the place.
    host_->resize(300, 200);
    EXPECT_TRUE(
        host_->rect().contains(frame_->geometry().topLeft() + QPoint(frame_->width() / 2, margins().top() / 2)));
    host_->resize(800, 600);
    EXPECT_EQ(frame_->geometry(), moved);

    click(Part::Restore);
    EXPECT_EQ(frame_->geometry(), kStart) << "restoring brings back the normal frame";
    click(Part::Minimize);
    EXPECT_EQ(frame_->geometry(), moved) << "minimised again, it goes back where the user put it";
    EXPECT_EQ(bounds.count(), 0);

    // Docked anew, a minimised frame starts at the bottom-left again.
    frame_->setDrawnFrame(false);
    frame_->setDrawnFrame(true);
    frame_->showMinimizedInParent();
    EXPECT_EQ(frame_->geometry().bottomLeft(), QPoint(0, host_->height() - 1));
}

TEST_P(FormFrameTest, RestoreFromMinimisedBringsBackTheNormalGeometry)
{
    click(Part::Minimize);
    click(Part::Restore);
    EXPECT_EQ(frame_->frameState(), FormFrame::FrameState::Normal);
    EXPECT_EQ(frame_->geometry(), kStart);
}

// client and modes ------------------------------------------------------------

TEST_P(FormFrameTest, ClientFillsTheRectInsideTheMarginsInBothModes)
{
    const QMargins m = margins();
    EXPECT_EQ(frame_->client()->geometry(), QRect(0, 0, 400, 300).marginsRemoved(m));

    frame_->setDrawnFrame(false);
    EXPECT_EQ(frame_->frameMargins(), QMargins());
    EXPECT_EQ(frame_->client()->geometry(), QRect(0, 0, 400, 300)) << "the outer rect stays, the client grows";

    frame_->resize(350, 250);
    EXPECT_EQ(frame_->client()->geometry(), QRect(0, 0, 350, 250));

    frame_->setDrawnFrame(true);
    EXPECT_EQ(frame_->frameMargins(), m);
    EXPECT_EQ(frame_->client()->geometry(), frame_->rect().marginsRemoved(m));
}

TEST(FormFrameTopLevel, ClientFillsTheWindowAndStatesDoNothing)
{
    FormFrame frame;
    frame.resize(300, 200);
    EXPECT_EQ(frame.frameMargins(), QMargins());
    // Qt holds back a hidden window's resize event until it is shown, so
    // only clientRect() knows the size before that.
    EXPECT_EQ(frame.clientRect(), QRect(0, 0, 300, 200));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.client()->geometry(), QRect(0, 0, 300, 200));

    frame.showMaximizedInParent();
    frame.showMinimizedInParent();
    EXPECT_EQ(frame.frameState(), FormFrame::FrameState::Normal);
    EXPECT_EQ(frame.size(), QSize(300, 200));
    EXPECT_EQ(frame.hitTest({1, 1}), Part::Client);
}

TEST(FormFrameTopLevel, CloseIsRefusedAndReportedToTheOwner)
{
    // Closing the only window must not ask the shared application to quit.
    const bool quits = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    FormFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QSignalSpy closed(&frame, &FormFrame::closeRequested);
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(frame.isVisible());
    QApplication::setQuitOnLastWindowClosed(quits);
}

TEST(FormFrameTopLevel, LeavingChildModeDropsTheState)
{
    QWidget host;
    host.resize(500, 400);
    auto* frame = new FormFrame(&host);
    frame->setDrawnFrame(true);
    frame->setGeometry(10, 10, 300, 200);
    frame->showMinimizedInParent();
    ASSERT_EQ(frame->frameState(), FormFrame::FrameState::Minimized);
    frame->setDrawnFrame(false);
    EXPECT_EQ(frame->frameState(), FormFrame::FrameState::Normal);
    EXPECT_FALSE(frame->client()->isHidden());
    EXPECT_EQ(frame->client()->geometry(), frame->rect());
}

// menu and keyboard -----------------------------------------------------------

// A top-level frame never needs its system menu, so none is made (its icons
// cost start-up time); drawing its own frame brings the menu and with it the
// Ctrl+F4 and Alt+Minus shortcuts, which leaving child mode takes away again.
TEST(FormFrameTopLevel, SystemMenuIsMadeWhenTheFrameIsDrawn)
{
    QWidget host;
    auto* frame = new FormFrame(&host);
    EXPECT_TRUE(frame->findChildren<QMenu*>().isEmpty());
    EXPECT_TRUE(frame->actions().isEmpty());

    frame->setDrawnFrame(true);
    ASSERT_EQ(frame->findChildren<QMenu*>().size(), 1);
    // Ctrl+F4 closes, Alt+Minus opens the menu.
    ASSERT_EQ(frame->actions().size(), 2);
    EXPECT_EQ(frame->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    EXPECT_EQ(frame->actions().at(1)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Minus));

    frame->setDrawnFrame(false);
    EXPECT_TRUE(frame->actions().isEmpty());
}

TEST_P(FormFrameTest, SystemMenuEnablesWhatTheStateAllows)
{
    const auto enabled = [this] {
        std::string names;
        for (QAction* a : frame_->systemMenu()->actions()) {
            if (a->isSeparator() || !a->isEnabled())
                continue;
            names += (names.empty() ? "" : " ") + a->text().remove(QLatin1Char('&')).toStdString();
        }
        return names;
    };
    EXPECT_EQ(enabled(), "Move Size Minimize Maximize Close");
    frame_->showMaximizedInParent();
    EXPECT_EQ(enabled(), "Restore Minimize Close");
    frame_->showMinimizedInParent();
    EXPECT_EQ(enabled(), "Restore Move Maximize Close");
    frame_->showNormalInParent();
    frame_->setBorderIcons(true, false, false);
    EXPECT_EQ(enabled(), "Move Size Close");
}

TEST_P(FormFrameTest, SystemMenuActionsDriveTheFrame)
{
    QSignalSpy closed(frame_, &FormFrame::closeRequested);
    const auto action = [this](const char* text) -> QAction* {
        for (QAction* a : frame_->systemMenu()->actions())
            if (a->text().remove(QLatin1Char('&')) == QLatin1String(text))
                return a;
        return nullptr;
    };
    action("Maximize")->trigger();
    EXPECT_EQ(frame_->geometry(), host_->rect());
    action("Restore")->trigger();
    EXPECT_EQ(frame_->geometry(), kStart);
    action("Close")->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(frame_->isVisible());
}

// The menu's window-state icons are one family: Maximize as large as
// Minimize and drawn in the same colours, whichever style gives them.
TEST_P(FormFrameTest, SystemMenuIconsAreOfOneSizeAndColour)
{
    frame_->showSystemMenu(frame_->mapToGlobal(QPoint(0, 0)));
    frame_->systemMenu()->hide();
    QIcon minimize, maximize;
    for (QAction* a : frame_->systemMenu()->actions()) {
        const QString text = a->text().remove(QLatin1Char('&'));
        if (text == QLatin1String("Minimize"))
            minimize = a->icon();
        else if (text == QLatin1String("Maximize"))
            maximize = a->icon();
    }
    ASSERT_FALSE(minimize.availableSizes().isEmpty());
    ASSERT_EQ(maximize.availableSizes(), minimize.availableSizes());
    const QSize size = minimize.availableSizes().first();
    // The mean colour of the drawn pixels (edges may be blended).
    const auto ink = [size](const QIcon& icon) {
        const QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (const QRgb c = img.pixel(x, y); qAlpha(c) >= 128) {
                    r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
                }
        return n ? QColor(r / n, g / n, b / n) : QColor();
    };
    const QColor minInk = ink(minimize), maxInk = ink(maximize);
    ASSERT_TRUE(maxInk.isValid());
    EXPECT_LE(std::abs(minInk.red() - maxInk.red()) + std::abs(minInk.green() - maxInk.green()) +
                  std::abs(minInk.blue() - maxInk.blue()),
              24)
        << "Minimize is drawn in " << minInk.name().toStdString() << ", Maximize in "
        << maxInk.name().toStdString();
    EXPECT_NE(maximize.pixmap(size).toImage(), minimize.pixmap(size).toImage());
}

TEST_P(FormFrameTest, IconClickOpensTheSystemMenu)
{
    click(Part::SystemMenu);
    EXPECT_TRUE(frame_->systemMenu()->isVisible());
    frame_->systemMenu()->hide();
}

TEST_P(FormFrameTest, KeyboardMoveAndSize)
{
    QSignalSpy bounds(frame_, &FormFrame::userGeometryChanged);
    frame_->startKeyboardMove();
    QTest::keyClick(frame_, Qt::Key_Right);
    QTest::keyClick(frame_, Qt::Key_Down);
    EXPECT_EQ(frame_->geometry(), kStart.translated(8, 8));
    QTest::keyClick(frame_, Qt::Key_Escape);
    EXPECT_EQ(frame_->geometry(), kStart) << "Escape puts the frame back";
    EXPECT_EQ(bounds.last().at(0).toRect(), kStart);

    // The first arrow on an axis picks the edge, the next ones move it.
    frame_->startKeyboardSize();
    QTest::keyClick(frame_, Qt::Key_Left);
    QTest::keyClick(frame_, Qt::Key_Left);
    QTest::keyClick(frame_, Qt::Key_Up);
    QTest::keyClick(frame_, Qt::Key_Down);
    QTest::keyClick(frame_, Qt::Key_Return);
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(-8, 8, 0, 0));

    QTest::keyClick(frame_, Qt::Key_Right);
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(-8, 8, 0, 0)) << "Enter ended the mode";
}

// rendering -------------------------------------------------------------------

// In a host too small for the icon and the buttons, the buttons give way
// from the left rather than being drawn over the icon; what is left still
// works, and the icon looks as it does in a wide bar. A button lies at a
// fixed distance from the right end of the bar, so each one is checked at
// the width where it just fits and one pixel narrower.
TEST_P(FormFrameTest, NarrowBarDropsButtonsRatherThanCoverTheIcon)
{
    for (FormFrame::FrameState state : {FormFrame::FrameState::Maximized, FormFrame::FrameState::Minimized}) {
        SCOPED_TRACE(state == FormFrame::FrameState::Maximized ? "maximised" : "minimised");
        host_->resize(800, 600);
        state == FormFrame::FrameState::Maximized ? frame_->showMaximizedInParent()
                                                  : frame_->showMinimizedInParent();
        const QRect icon = frame_->partRect(Part::SystemMenu);
        ASSERT_TRUE(icon.isValid());
        const QImage wideIcon = frame_->grab(icon).toImage();
        struct Button {
            Part part;
            int fromRight;
        };
        std::vector<Button> buttons;  // right to left
        for (Part p : {Part::Close, Part::Maximize, Part::Restore, Part::Minimize})
            if (frame_->partRect(p).isValid())
                buttons.push_back({p, frame_->width() - frame_->partRect(p).left()});
        std::sort(buttons.begin(), buttons.end(), [](auto a, auto b) { return a.fromRight < b.fromRight; });
        ASSERT_EQ(buttons.size(), 3u);
        for (std::size_t kept = 1; kept <= buttons.size(); ++kept) {
            const int fits = icon.right() + 1 + buttons[kept - 1].fromRight;
            for (int width : {fits, fits - 1}) {
                SCOPED_TRACE(::testing::Message() << "host " << width << " wide");
                host_->resize(width, 400);
                ASSERT_EQ(frame_->width(), width);
                const std::size_t expected = width == fits ? kept : kept - 1;
                std::size_t shown = 0;
                for (Part p : {Part::Minimize, Part::Restore, Part::Maximize, Part::Close}) {
                    const QRect r = frame_->partRect(p);
                    if (!r.isValid())
                        continue;
                    ++shown;
                    EXPECT_GT(r.left(), icon.right()) << nameOf(p);
                    EXPECT_EQ(frame_->hitTest(r.center()), p);
                }
                EXPECT_EQ(shown, expected);
                EXPECT_EQ(frame_->grab(icon).toImage(), wideIcon) << "something is drawn over the icon";
            }
        }
    }
    // The close button that is left still closes.
    frame_->showMaximizedInParent();
    host_->resize(frame_->partRect(Part::SystemMenu).right() + 40, 400);
    ASSERT_FALSE(frame_->partRect(Part::Minimize).isValid());
    QSignalSpy closed(frame_, &FormFrame::closeRequested);
    click(Part::Close);
    EXPECT_EQ(closed.count(), 1);
}

// The caption shows as active exactly while the keyboard focus is inside
// the frame, as a window manager shows the active window.
TEST_P(FormFrameTest, CaptionFollowsTheKeyboardFocus)
{
    auto* inside = new QPushButton(QStringLiteral("inside"), frame_->client());
    auto* outside = new QPushButton(QStringLiteral("outside"), host_.get());
    inside->show();
    outside->setGeometry(700, 560, 80, 30);
    outside->show();
    QApplication::setActiveWindow(host_.get());
    const QRect bar(0, 0, frame_->width(), margins().top());

    inside->setFocus();
    const QImage focused = frame_->grab(bar).toImage();
    outside->setFocus();
    const QImage unfocused = frame_->grab(bar).toImage();
    inside->setFocus();
    EXPECT_NE(focused, unfocused);
    EXPECT_EQ(frame_->grab(bar).toImage(), focused);
}

// Minimising keeps the focus that was inside the frame on the frame itself,
// so the caption stays active and its keys work; restoring gives it back.
TEST_P(FormFrameTest, MinimisedFrameKeepsTheFocusAndRestoreGivesItBack)
{
    auto* inside = new QPushButton(QStringLiteral("inside"), frame_->client());
    inside->show();
    QApplication::setActiveWindow(host_.get());
    inside->setFocus();
    ASSERT_TRUE(inside->hasFocus());

    frame_->showMinimizedInParent();
    EXPECT_TRUE(frame_->hasFocus());
    EXPECT_TRUE(frame_->isActive());
    frame_->startKeyboardMove();
    QTest::keyClick(frame_, Qt::Key_Right);
    QTest::keyClick(frame_, Qt::Key_Return);
    EXPECT_TRUE(frame_->isActive()) << "keyboard Move of the minimised frame keeps the focus";

    frame_->showNormalInParent();
    EXPECT_TRUE(inside->hasFocus());
    frame_->showMinimizedInParent();
    frame_->setDrawnFrame(false);
    EXPECT_TRUE(inside->hasFocus()) << "leaving child mode from minimised";
}

// A minimised frame holds the focus itself; destroying it then announces a
// focus change from inside the widget's destructor, which the frame must no
// longer hear (the sanitizer build catches a member read after its end).
TEST_P(FormFrameTest, DestroyingAFrameThatHoldsTheFocus)
{
    auto* inside = new QPushButton(QStringLiteral("inside"), frame_->client());
    inside->show();
    QApplication::setActiveWindow(host_.get());
    inside->setFocus();
    frame_->showMinimizedInParent();
    ASSERT_TRUE(frame_->hasFocus());

    QSignalSpy focusChanges(qApp, &QApplication::focusChanged);
    delete frame_;
    frame_ = nullptr;
    EXPECT_GE(focusChanges.count(), 1) << "the destructor gave up the focus";
    const QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now == nullptr || now->window() == host_.get());
}

// Keyboard Move has the limit a caption drag has: however far the arrows
// push, the middle of the caption stays inside the parent.
TEST_P(FormFrameTest, KeyboardMoveKeepsTheCaptionReachable)
{
    frame_->startKeyboardMove();
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(frame_, Qt::Key_Left);
        QTest::keyClick(frame_, Qt::Key_Up);
    }
    const QPoint middle = frame_->geometry().topLeft() + QPoint(frame_->width() / 2, margins().top() / 2);
    EXPECT_TRUE(host_->rect().contains(middle)) << middle.x() << "," << middle.y();
    QTest::keyClick(frame_, Qt::Key_Return);
    const QRect ended = frame_->geometry();
    QTest::keyClick(frame_, Qt::Key_Right);
    EXPECT_EQ(frame_->geometry(), ended) << "Return ended the mode";
}

// While keyboard Move runs, the mouse moves the frame too, by as much as it
// moves; a click ends the mode.
TEST_P(FormFrameTest, MouseMovesTheFrameDuringKeyboardMove)
{
    frame_->startKeyboardMove();
    const QRect start = frame_->geometry();
    const QPoint at = captionPoint();
    QTest::mouseMove(frame_, at);
    QTest::mouseMove(frame_, at + QPoint(30, 20));
    EXPECT_EQ(frame_->geometry(), start.translated(30, 20));
    QTest::mouseClick(frame_, Qt::LeftButton, {}, at + QPoint(30, 20));
    const QRect ended = frame_->geometry();
    QTest::mouseMove(frame_, at);
    EXPECT_EQ(frame_->geometry(), ended) << "the click ended the mode";
}

// The frame as the style draws a window's: in every state, active or not,
// the caption's rounded corners leave the host's background outside their
// outline (where the style's frame mask cuts them), and the top edge has the
// inner line the left edge has.
TEST_P(FormFrameTest, RenderedFrameCornersAndTopEdgeInEveryState)
{
    const QColor hostBackground = host_->grab(QRect(780, 580, 1, 1)).toImage().pixelColor(0, 0);
    const struct {
        const char* label;
        FormFrame::FrameState state;
        bool active;
    } cases[] = {
        {"normal, active", FormFrame::FrameState::Normal, true},
        {"normal, inactive", FormFrame::FrameState::Normal, false},
        {"maximised, active", FormFrame::FrameState::Maximized, true},
        {"maximised, inactive", FormFrame::FrameState::Maximized, false},
        {"minimised, active", FormFrame::FrameState::Minimized, true},
        {"minimised, inactive", FormFrame::FrameState::Minimized, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        frame_->showNormalInParent();
        if (c.state == FormFrame::FrameState::Maximized)
            frame_->showMaximizedInParent();
        else if (c.state == FormFrame::FrameState::Minimized)
            frame_->showMinimizedInParent();
        frame_->setActive(c.active);
        const QImage img = frame_->grab().toImage();
        ASSERT_EQ(img.size(), frame_->size());

        const QRect caption = frame_->partRect(Part::Caption);
        QStyleOptionTitleBar opt;
        opt.rect = caption;
        QStyleHintReturnMask mask;
        if (style_->styleHint(QStyle::SH_WindowFrame_Mask, &opt, frame_, &mask)) {
            int outside = 0;
            for (int y = caption.top(); y < caption.top() + 6; ++y)
                for (int dx = 0; dx < 6; ++dx)
                    for (int x : {caption.left() + dx, caption.right() - dx}) {
                        if (mask.region.contains(QPoint(x, y)))
                            continue;
                        ++outside;
                        EXPECT_EQ(img.pixelColor(x, y), hostBackground) << "at " << x << "," << y;
                    }
            EXPECT_GT(outside, 0) << "the style's mask rounds the corners";
        }

        const QColor leftInner = img.pixelColor(1, img.height() / 2);
        for (int x = 2; x < img.width() - 2; ++x) {
            if (img.pixelColor(x, 1) != leftInner) {
                ADD_FAILURE() << "top edge at " << x << ",1 is " << img.pixelColor(x, 1).name().toStdString()
                              << ", the left edge's inner line " << leftInner.name().toStdString();
                break;
            }
        }
    }
}

TEST_P(FormFrameTest, RenderedFrameHasCaptionBarAndBorder)
{
    auto* button = new QPushButton(QStringLiteral("Button1"), frame_->client());
    button->setGeometry(16, 16, 100, 30);
    button->show();
    frame_->setCaption(QStringLiteral("Form2 - docked"));

    frame_->setActive(true);
    const QImage active = frame_->grab().toImage();
    frame_->setActive(false);
    const QImage inactive = frame_->grab().toImage();
    frame_->setActive(true);

    // Active above inactive, for a person to look at; it lands in the test's
    // working directory in the build tree, not in a shared temporary one.
    QImage both(active.width(), active.height() * 2 + 8, QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter p(&both);
        p.drawImage(0, 0, active);
        p.drawImage(0, active.height() + 8, inactive);
    }
    const QString path =
        QDir::current().filePath(QStringLiteral("formframe-%1.png").arg(QLatin1String(GetParam())));
    EXPECT_TRUE(both.save(path));

    const qreal dpr = active.devicePixelRatio();
    const auto at = [dpr](const QImage& img, QPoint p) { return img.pixelColor((QPointF(p) * dpr).toPoint()); };
    // Beside the close button, where no text is painted.
    const QPoint captionSpot(pointOf(Part::Minimize).x() - 12, captionY());
    const QPoint clientSpot(300, 200);
    EXPECT_NE(at(active, captionSpot), at(active, clientSpot)) << "the caption bar has its own colour";
    EXPECT_NE(at(active, captionSpot), at(inactive, captionSpot)) << "active and inactive captions differ";
}

}  // namespace
