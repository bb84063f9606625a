// The program in the desktop's theme: the style and palette it starts with,
// and a change of palette while it runs, with the panel docked.
//
// Run as app_tests, and again (Theme* only) under the desktop's theme tool
// with the dark scheme and with a style override: DOCKNODES_TEST_SCHEME
// names the scheme file the palette must come from, DOCKNODES_TEST_STYLE
// the style the platform gives.
#include "program_fixture.h"

#include "../gui/scheme_file.h"
#include "gui/internal/frame/CaptionColors.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QApplication>
#include <QImage>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::string Name(const QColor& c)
{
    return c.name().toStdString();
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The manifest asks for themed controls: the style is the one the platform
// gives (the offscreen platform names Fusion, as a desktop without a theme
// does; the theme tool names its own; QT_STYLE_OVERRIDE wins over both), and
// so is the palette.
TEST(Theme, StyleAndPaletteAreThePlatformsWithThemedControls)
{
    std::string style = Env("DOCKNODES_TEST_STYLE");
    if (style.empty())
        style = "fusion";
    EXPECT_EQ(QApplication::style()->name().toStdString(), style);

    QPalette expected;
    if (const std::string scheme = Env("DOCKNODES_TEST_SCHEME"); !scheme.empty()) {
        const auto palette = ReadSchemeFile(QString::fromStdString(scheme));
        ASSERT_TRUE(palette) << scheme;
        expected = *palette;
    } else {
        // Where the platform gives no palette, Qt's own: Fusion's.
        expected = std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")))->standardPalette();
    }
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::Highlight, QPalette::HighlightedText})
        EXPECT_EQ(Name(QApplication::palette().color(QPalette::Active, role)),
                  Name(expected.color(QPalette::Active, role)))
            << QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(role);
}

namespace {

// The panel docked in the host.
class ThemeDockedTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        saved_ = QApplication::palette();
        ClickAsUser(Form2->Button1);
        frame_ = qobject_cast<FormFrame*>(WidgetOf(Form2));
        ASSERT_NE(frame_, nullptr);
        ASSERT_EQ(Form2->Parent(), Form1);
    }
    void TearDown() override
    {
        QApplication::setPalette(saved_);
        ProgramTest::TearDown();
    }

    // The host's client area as it shows now, docked panel included.
    QImage Grab() const
    {
        QImage image = ClientWidgetOf(Form1)->grab().toImage();
        image.setDevicePixelRatio(1);
        return image.scaled(ClientWidgetOf(Form1)->size());
    }
    // A point of the panel's frame in the host's client coordinates.
    QPoint InHost(QPoint inFrame) const { return frame_->mapTo(ClientWidgetOf(Form1), inFrame); }

    QPalette saved_;
    FormFrame* frame_ = nullptr;
};

}  // namespace

// The palette changes while the panel is docked (the user switches theme):
// its caption, log and face repaint at once; floated afterwards, the panel
// and the host show the new colours too.
TEST_F(ThemeDockedTest, APaletteChangeRepaintsTheDockedPanelAndTheHost)
{
    const auto dark = ReadTestScheme("dark");
    ASSERT_TRUE(dark);
    const QRect minimize = frame_->partRect(FormFrame::Part::Minimize);
    const QPoint caption = InHost({minimize.left() - 6, minimize.center().y()});
    const QRect memo = WidgetOf(Form2->Memo1)->geometry();
    const QPoint inMemo = InHost(frame_->client()->mapTo(frame_, memo.bottomRight() - QPoint(20, 20)));
    const QPoint panelBare =
        InHost(frame_->client()->mapTo(frame_, QPoint(memo.right() - 10, memo.bottom() + 10)));

    const QImage before = Grab();
    QApplication::setPalette(*dark);
    ProcessEvents();
    const QImage after = Grab();

    const QColor fill = CaptionColorsFor(*dark, frame_->isActive()).fill;
    const int shade = qGray(fill.lighter(114).rgb()) - qGray(fill.rgb());
    EXPECT_NE(after.pixelColor(caption), before.pixelColor(caption)) << "the caption was repainted";
    EXPECT_LE(std::abs(qGray(after.pixelColor(caption).rgb()) - qGray(fill.rgb())), shade + 2)
        << Name(after.pixelColor(caption)) << ", the dark caption " << Name(fill);
    EXPECT_EQ(Name(after.pixelColor(inMemo)), Name(dark->color(QPalette::Base))) << "the log";
    EXPECT_EQ(Name(after.pixelColor(panelBare)), Name(dark->color(QPalette::Window))) << "the panel's face";

    ClickAsUser(Form2->Button2);
    ASSERT_EQ(Form2->Parent(), nullptr);
    const QImage host = ClientWidgetOf(Form1)->grab().toImage();
    EXPECT_EQ(Name(host.pixelColor(host.width() / 2, host.height() / 2)), Name(dark->color(QPalette::Window)))
        << "the host's face";
    QImage panel = frame_->grab().toImage();
    panel.setDevicePixelRatio(1);
    panel = panel.scaled(frame_->size());
    EXPECT_EQ(
        Name(panel.pixelColor(frame_->client()->mapTo(frame_, QPoint(memo.right() - 10, memo.bottom() + 10)))),
        Name(dark->color(QPalette::Window)))
        << "the floating panel's face";
    EXPECT_TRUE(boxes_.empty());
}
