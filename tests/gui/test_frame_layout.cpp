// The docked frame's caption bar in both layout directions, under the
// styles the tests use, at the scale the suite runs at (ctest runs this
// file once more at QT_SCALE_FACTOR=2): where the parts lie, what the mouse
// hits, the sizes a user can reach, where the system menu opens, a caption
// that fits its font and a frame too small to paint.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frame_mouse.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/frame/TitleBarParts.h"

using Part = FormFrame::Part;
using State = FormFrame::FrameState;

namespace {

std::string nameOf(Part part)
{
    return QMetaEnum::fromType<Part>().valueToKey(int(part));
}

const char* nameOf(State state)
{
    return state == State::Normal ? "normal" : state == State::Minimized ? "minimised" : "maximised";
}

// The scale the suite runs at, as the environment asks for it.
qreal askedScale()
{
    const char* s = std::getenv("QT_SCALE_FACTOR");
    return s && *s ? std::atof(s) : 1.0;
}

// host 390x290 (the offscreen screen is 400x300 at scale 2), shown, in one
// layout direction; a frame 300x200 at (40,30) drawing its own frame, caption "Form2"
class FrameLayoutTest : public ::testing::TestWithParam<std::tuple<const char*, Qt::LayoutDirection>> {
protected:
    static constexpr QRect kStart{40, 30, 300, 200};

    void SetUp() override
    {
        style_.reset(QStyleFactory::create(QString::fromLatin1(std::get<0>(GetParam()))));
        ASSERT_NE(style_, nullptr);
        host_ = std::make_unique<QWidget>();
        host_->setLayoutDirection(direction());
        host_->resize(390, 290);
        frame_ = new FormFrame(host_.get());
        frame_->setStyle(style_.get());
        frame_->setDrawnFrame(true);
        frame_->setCaption(QStringLiteral("Form2"));
        frame_->setGeometry(kStart);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        ASSERT_EQ(frame_->devicePixelRatioF(), askedScale());
        ASSERT_EQ(frame_->isRightToLeft(), rtl());
    }

    void TearDown() override { host_.reset(); }

    Qt::LayoutDirection direction() const { return std::get<1>(GetParam()); }
    bool rtl() const { return direction() == Qt::RightToLeft; }

    void setState(State s)
    {
        if (s == State::Normal)
            frame_->showNormalInParent();
        else if (s == State::Minimized)
            frame_->showMinimizedInParent();
        else
            frame_->showMaximizedInParent();
    }

    std::vector<Part> shownParts() const
    {
        std::vector<Part> parts;
        for (const Frame::TitleBarPart& p : Frame::TitleBarParts())
            if (frame_->partRect(p.part).isValid())
                parts.push_back(p.part);
        return parts;
    }

    QRect menuRectAfter(const std::function<void()>& open)
    {
        QMenu* menu = frame_->systemMenu();
        open();
        EXPECT_TRUE(menu->isVisible());
        const QRect r = menu->geometry();
        menu->hide();
        return r;
    }

    std::unique_ptr<QStyle> style_;
    std::unique_ptr<QWidget> host_;
    FormFrame* frame_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(StylesAndDirections, FrameLayoutTest,
                         ::testing::Combine(::testing::Values("Fusion", "Windows"),
                                            ::testing::Values(Qt::LeftToRight, Qt::RightToLeft)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Qt::RightToLeft ? "RightToLeft" : "LeftToRight");
                         });

// Every part inside the bar, none over another, the part's own middle hits
// it, and the bar mirrored right to left: the icon at the start of the
// line, every button after the caption; at widths from wide to narrower
// than the buttons need.
TEST_P(FrameLayoutTest, PartsLieInsideTheBarApartAndHitWhereTheyShow)
{
    for (State state : {State::Normal, State::Minimized, State::Maximized}) {
        setState(state);
        for (int hostWidth : {390, 160, 90, 60}) {
            SCOPED_TRACE(::testing::Message() << nameOf(state) << ", host " << hostWidth << " wide");
            host_->resize(hostWidth, 290);
            if (state == State::Normal)
                frame_->setGeometryInParent(QRect(10, 10, std::max(hostWidth - 20, 1), 200));
            const QRect bar = frame_->partRect(Part::Caption);
            ASSERT_TRUE(bar.isValid());
            const std::vector<Part> parts = shownParts();
            ASSERT_FALSE(parts.empty());
            EXPECT_EQ(parts.front(), Part::SystemMenu) << "the icon never gives way";
            const QRect icon = frame_->partRect(Part::SystemMenu);
            for (Part p : parts) {
                const QRect r = frame_->partRect(p);
                EXPECT_TRUE(bar.contains(r)) << nameOf(p);
                EXPECT_EQ(frame_->hitTest(r.center()), p) << nameOf(p);
                for (Part q : parts)
                    if (q != p) {
                        EXPECT_FALSE(r.intersects(frame_->partRect(q))) << nameOf(p) << " over " << nameOf(q);
                    }
                if (p != Part::SystemMenu) {
                    if (rtl())
                        EXPECT_LT(r.right(), icon.left()) << nameOf(p) << " is not left of the icon";
                    else
                        EXPECT_GT(r.left(), icon.right()) << nameOf(p) << " is not right of the icon";
                    EXPECT_TRUE(frame_->partEnabled(p) || state != State::Normal) << nameOf(p);
                }
            }
            if (hostWidth == 390) {
                EXPECT_GE(parts.size(), 4u) << "every button shows in a wide bar";
                EXPECT_LT(std::abs((rtl() ? frame_->width() - 1 - icon.right() : icon.left()) - bar.left()), 8)
                    << "the icon sits at the start of the line";
            }
        }
    }
}

// The same frame measures the same in both directions: its minimum, its
// minimised bar, the buttons' sizes; minimised it goes to the bottom corner
// where lines start.
TEST_P(FrameLayoutTest, SizesAreTheSameInBothDirections)
{
    const auto measure = [this](Qt::LayoutDirection d) {
        host_->setLayoutDirection(d);
        frame_->showNormalInParent();
        std::vector<int> widths;
        for (Part p : shownParts())
            widths.push_back(frame_->partRect(p).width());
        frame_->showMinimizedInParent();
        const QRect minimized = frame_->geometry();
        frame_->showNormalInParent();
        return std::make_tuple(frame_->minimumFrameSize(), minimized, widths, frame_->frameMargins());
    };
    const auto [least, minimized, widths, margins] = measure(direction());
    const auto [otherLeast, otherMinimized, otherWidths, otherMargins] =
        measure(rtl() ? Qt::LeftToRight : Qt::RightToLeft);
    host_->setLayoutDirection(direction());
    EXPECT_EQ(least, otherLeast);
    EXPECT_EQ(minimized.size(), otherMinimized.size());
    EXPECT_EQ(widths, otherWidths);
    EXPECT_EQ(margins, otherMargins);
    EXPECT_LT(least.width(), kStart.width()) << "the minimum is a few characters of caption, not the bar";
    EXPECT_EQ(minimized.bottom(), host_->height() - 1);
    if (rtl())
        EXPECT_EQ(minimized.right(), host_->width() - 1) << "right to left, minimised bars go bottom-right";
    else
        EXPECT_EQ(minimized.left(), 0);
    EXPECT_EQ(minimized.width(), otherMinimized.width());
}

// Sizing by either border or by the keyboard changes the width by what the
// user moved, and stops at the minimum, in both directions.
TEST_P(FrameLayoutTest, SizingSidewaysMovesOnlyTheDraggedEdge)
{
    const QMargins m = frame_->frameMargins();
    const int y = kStart.height() / 2;
    frame_mouse::drag(frame_, QPoint(frame_->width() - 2, y), QPoint(-20, 0));
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(0, 0, -20, 0)) << "right border 20 px inwards";
    frame_->setGeometryInParent(kStart);
    frame_mouse::drag(frame_, QPoint(1, y), QPoint(20, 0));
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(20, 0, 0, 0)) << "left border 20 px inwards";
    frame_->setGeometryInParent(kStart);
    frame_mouse::drag(frame_, QPoint(1, y), QPoint(1000, 0));
    EXPECT_EQ(frame_->width(), frame_->minimumFrameSize().width());
    EXPECT_EQ(frame_->geometry().right(), kStart.right());
    frame_->setGeometryInParent(kStart);

    frame_->startKeyboardSize();
    QTest::keyClick(frame_, Qt::Key_Left);
    QTest::keyClick(frame_, Qt::Key_Left);
    QTest::keyClick(frame_, Qt::Key_Return);
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(-8, 0, 0, 0)) << "Size, Left twice: the left edge goes left";
    frame_->startKeyboardMove();
    QTest::keyClick(frame_, Qt::Key_Right);
    QTest::keyClick(frame_, Qt::Key_Return);
    EXPECT_EQ(frame_->geometry(), kStart.adjusted(0, 0, 8, 0)) << "Move, Right: the frame goes right";
    EXPECT_GT(m.top(), m.left());
}

// Each drawn button does what it shows, clicked at its middle.
TEST_P(FrameLayoutTest, EachButtonDoesWhatItShows)
{
    QSignalSpy closed(frame_, &FormFrame::closeRequested);
    const auto click = [this](Part p) {
        const QRect r = frame_->partRect(p);
        ASSERT_TRUE(r.isValid()) << nameOf(p);
        QTest::mouseClick(frame_, Qt::LeftButton, {}, r.center());
    };
    click(Part::Maximize);
    EXPECT_EQ(frame_->frameState(), State::Maximized);
    click(Part::Restore);
    EXPECT_EQ(frame_->frameState(), State::Normal);
    click(Part::Minimize);
    EXPECT_EQ(frame_->frameState(), State::Minimized);
    click(Part::Restore);
    EXPECT_EQ(frame_->frameState(), State::Normal);
    EXPECT_EQ(frame_->geometry(), kStart);
    click(Part::Close);
    EXPECT_EQ(closed.count(), 1);
}

// The system menu opens under its icon, its start on the icon's start,
// from the icon and from Alt+Minus alike, and stays inside the host when
// the icon lies near or past the host's edge.
TEST_P(FrameLayoutTest, SystemMenuOpensUnderItsIconInsideTheHost)
{
    const auto iconGlobal = [this] {
        const QRect icon = frame_->partRect(Part::SystemMenu);
        return QRect(frame_->mapToGlobal(icon.topLeft()), icon.size());
    };
    const QRect bar = frame_->partRect(Part::Caption);
    const QRect fromIcon = menuRectAfter(
        [&] { QTest::mouseClick(frame_, Qt::LeftButton, {}, frame_->partRect(Part::SystemMenu).center()); });
    const QRect icon = iconGlobal();
    EXPECT_EQ(fromIcon.top(), frame_->mapToGlobal(bar.bottomLeft()).y() + 1);
    if (rtl())
        EXPECT_EQ(fromIcon.right(), icon.right());
    else
        EXPECT_EQ(fromIcon.left(), icon.left());
    frame_->setFocus();
    const QRect fromKey = menuRectAfter([&] { QTest::keyClick(frame_, Qt::Key_Minus, Qt::AltModifier); });
    EXPECT_EQ(fromKey, fromIcon) << "Alt+Minus opens the menu where the icon does";

    // The icon at the host's edge, or past it.
    const QRect host(host_->mapToGlobal(QPoint(0, 0)), host_->size());
    for (int past : {0, 150}) {
        SCOPED_TRACE(::testing::Message() << "frame " << past << " px past the host's edge");
        frame_->setGeometryInParent(rtl() ? QRect(host_->width() - kStart.width() + past, 30, 300, 200)
                                          : QRect(-past, 30, 300, 200));
        const QRect menu = menuRectAfter([&] { QTest::keyClick(frame_, Qt::Key_Minus, Qt::AltModifier); });
        EXPECT_TRUE(host.contains(menu.topLeft()) && host.contains(menu.topRight()))
            << "menu " << menu.left() << ".." << menu.right() << ", host " << host.left() << ".." << host.right();
        if (past == 0) {
            if (rtl())
                EXPECT_EQ(menu.right(), iconGlobal().right());
            else
                EXPECT_EQ(menu.left(), iconGlobal().left());
        }
    }
}

// The caption grows with its font as title bars do: the bold title's line
// and a little room fit inside the bar, at every font size.
TEST_P(FrameLayoutTest, CaptionFitsItsFont)
{
    const QFont original = QApplication::font();
    int last = 0;
    for (int points : {9, 12, 16, 20, 28}) {
        SCOPED_TRACE(::testing::Message() << points << " pt");
        QFont f = original;
        f.setPointSize(points);
        QApplication::setFont(f);
        QApplication::processEvents();
        QFont bold = QApplication::font("QMdiSubWindowTitleBar");
        bold.setBold(true);
        const QMargins m = frame_->frameMargins();
        const int bar = frame_->partRect(Part::Caption).height();
        EXPECT_EQ(m.top(), m.left() + bar);
        EXPECT_GE(bar, QFontMetrics(bold).height() + 2) << "the title's line does not fit";
        EXPECT_GE(bar, last) << "a larger font, a smaller bar";
        last = bar;
        EXPECT_EQ(frame_->clientRect().top(), m.top());
        for (Part p : shownParts())
            EXPECT_TRUE(frame_->partRect(Part::Caption).contains(frame_->partRect(p))) << nameOf(p);
        ::testing::Test::RecordProperty("caption_height_" + std::to_string(points) + "pt", bar);
    }
    QApplication::setFont(original);
}

// A host dragged down to a pixel or two leaves the frame nothing to show:
// it paints nothing and says nothing.
TEST_P(FrameLayoutTest, TooSmallToShowPaintsNothingSilently)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << message;
        });
    for (State state : {State::Maximized, State::Normal, State::Minimized}) {
        setState(state);
        for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(9, 9), QSize(3, 40)}) {
            host_->resize(size);
            if (state == State::Normal)
                frame_->setGeometryInParent(QRect(QPoint(0, 0), size));
            frame_->grab();
            QApplication::processEvents();
        }
        host_->resize(390, 290);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
