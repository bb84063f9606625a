// Colours under the desktop's palette: light (Qt's own), dark and high
// contrast (black, white and yellow), the last two read from the scheme
// files the end-to-end tests give the desktop's theme tool.
//
// Sections:
//   contrast          the WCAG 2 ratio and the least change that reaches it
//   caption colours   the docked frame's caption in each scheme
//   controls          what a form and its controls paint, before and after
//                     the palette changes
//   docked frame      what the frame paints, per style and scheme
#include <gtest/gtest.h>

#include "gui/ComCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/internal/frame/CaptionColors.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/Contrast.h"
#include "gui/internal/platform/ControlEdges.h"
#include "gui/internal/platform/ControlPeer.h"
#include "scheme_file.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Name(const QColor& c)
{
    return c.name().toStdString();
}

struct Scheme {
    const char* name;
    QPalette palette;
};

// Light is the palette Qt gives where the desktop gives none.
std::vector<Scheme> Schemes()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::vector<Scheme> schemes{{"light", fusion->standardPalette()}};
    for (const char* name : {"dark", "high-contrast"}) {
        const auto palette = ReadTestScheme(name);
        if (!palette)
            ADD_FAILURE() << "cannot read the " << name << " scheme";
        schemes.push_back({name, palette.value_or(QPalette())});
    }
    return schemes;
}

// Sets the application's palette for one test and gives the old one back.
class PaletteScope {
public:
    PaletteScope() : saved_(QApplication::palette()) {}
    ~PaletteScope() { QApplication::setPalette(saved_); }
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;
    void Set(const QPalette& palette)
    {
        QApplication::setPalette(palette);
        QApplication::processEvents();
    }

private:
    QPalette saved_;
};

// The contrast with `background` of the pixel of `area` farthest from it
// towards `ink` (the lightest pixel for ink lighter than the background, the
// darkest for darker ink): that of the cores of the glyphs written in ink
// there, where no antialiasing thins them, and not that of a shadow a style
// may put under them.
double InkContrast(const QImage& image, const QRect& area, const QColor& background, const QColor& ink)
{
    const bool lighter = RelativeLuminance(ink) > RelativeLuminance(background);
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if ((RelativeLuminance(c) > RelativeLuminance(background)) == lighter)
                best = std::max(best, ContrastRatio(c, background));
        }
    return best;
}

int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// How near any pixel of `area` comes to `color`: 0 where text is written in
// it, some of its glyphs' pixels being wholly covered.
int Nearest(const QImage& image, const QRect& area, const QColor& color)
{
    int best = 3 * 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::min(best, Distance(image.pixelColor(x, y), color));
    return best;
}

}  // namespace

// ---- contrast ----------------------------------------------------------------------------------

TEST(Contrast, RatiosAsWcagDefinesThem)
{
    const struct {
        const char* a;
        const char* b;
        double ratio;
    } cases[] = {
        {"#000000", "#ffffff", 21.0}, {"#ffffff", "#000000", 21.0},  {"#777777", "#777777", 1.0},
        {"#767676", "#ffffff", 4.54},  // the lightest grey that passes on white
        {"#777777", "#ffffff", 4.48}, {"#ffff00", "#000000", 19.56}, {"#308cc6", "#ffffff", 3.69},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(QColor(c.a), QColor(c.b)), c.ratio, 0.01) << c.a << " on " << c.b;
}

TEST(Contrast, LegibleAgainstMovesLightnessJustFarEnough)
{
    const struct {
        const char* color;
        const char* background;
        double ratio;
    } cases[] = {
        {"#308cc6", "#ffffff", 4.5},  // the light selection under white text: darker
        {"#12608a", "#000000", 4.5},  // dark blue under black text: lighter
        {"#2e3238", "#2e3238", 3.0},  // equal colours, dark: lighter
        {"#efefef", "#efefef", 3.0},  // equal colours, light: darker
        {"#ffff00", "#808080", 4.5},  // grey gives no room upwards: black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.color) + " against " + c.background);
        const QColor color(c.color), background(c.background);
        const QColor legible = LegibleAgainst(color, background, c.ratio);
        EXPECT_GE(ContrastRatio(legible, background), c.ratio) << Name(legible);
        if (ContrastRatio(color, background) < c.ratio) {
            // Just far enough: two steps of lightness back towards the colour fall short.
            const QColor hsl = legible.toHsl();
            const bool darkened = hsl.lightnessF() < color.toHsl().lightnessF();
            const double back = std::clamp(hsl.lightnessF() + (darkened ? 2.0 : -2.0) / 255, 0.0, 1.0);
            const QColor stepBack =
                QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), float(back)).toRgb();
            EXPECT_LT(ContrastRatio(stepBack, background), c.ratio) << Name(legible) << " went too far";
        }
        if (color.hslSaturation() > 0 && legible != QColor(Qt::black) && legible != QColor(Qt::white)) {
            EXPECT_NEAR(legible.hslHue(), color.hslHue(), 3) << "the hue stays";
        }
    }
    EXPECT_EQ(LegibleAgainst(QColor("#000000"), QColor("#ffffff"), 4.5), QColor("#000000")) << "already legible";
    // No lightness of a colour reaches 21:1 on grey: the better of black and white.
    EXPECT_EQ(LegibleAgainst(QColor("#ff0000"), QColor("#c0c0c0"), 21), QColor("#000000"));
    EXPECT_EQ(LegibleAgainst(QColor("#ff0000"), QColor("#202020"), 21), QColor("#ffffff"));
}

// ---- caption colours -----------------------------------------------------------------------------

TEST(CaptionColors, LegibleInEverySchemeAndTellActiveFromInactive)
{
    for (const Scheme& s : Schemes()) {
        SCOPED_TRACE(s.name);
        const CaptionColors active = CaptionColorsFor(s.palette, true);
        const CaptionColors inactive = CaptionColorsFor(s.palette, false);
        for (const CaptionColors& c : {active, inactive}) {
            EXPECT_GE(ContrastRatio(c.text, c.fill), kTextContrast) << Name(c.text) << " on " << Name(c.fill);
            EXPECT_GE(ContrastRatio(c.text, c.fill.lighter(kCaptionShadeFactor)), kTextContrast)
                << Name(c.text) << " on the lighter shade of " << Name(c.fill);
        }
        EXPECT_NE(active.fill, inactive.fill);
        // Active: the selection's text colour as it is.
        EXPECT_EQ(active.text, s.palette.color(QPalette::Active, QPalette::HighlightedText));
    }
}

TEST(CaptionColors, KeepThePalettesOwnWhereTheyAreLegible)
{
    // The high-contrast scheme's selection (yellow under black) and edge
    // shade (white) need no change.
    const auto hc = ReadTestScheme("high-contrast");
    ASSERT_TRUE(hc);
    EXPECT_EQ(Name(CaptionColorsFor(*hc, true).fill), "#ffff00");
    EXPECT_EQ(Name(CaptionColorsFor(*hc, true).text), "#000000");
    EXPECT_EQ(Name(CaptionColorsFor(*hc, false).fill), "#ffffff");
    EXPECT_EQ(Name(CaptionColorsFor(*hc, false).text), "#000000");
}

// ---- controls ----------------------------------------------------------------------------------

namespace {

// A top-level form, 300x200, with a memo, a tree and a button:
//
//   +---------------------------------+
//   | memo (8,8 120x100) | tree (136,8 120x100)
//   | button (8,120 80x25)            |
//   |          (280,180) bare form    |
//   +---------------------------------+
class ControlColorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
        memo = new TMemo(form.get());
        memo->SetParent(form.get());
        memo->SetBounds(8, 8, 120, 100);
        tree = new TTreeView(form.get());
        tree->SetParent(form.get());
        tree->SetBounds(136, 8, 120, 100);
        button = new TButton(form.get());
        button->SetParent(form.get());
        button->SetBounds(8, 120, 80, 25);
        form->SetVisible(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form.get())));
    }

    void TearDown() override { form.reset(); }

    QImage Grab() const { return ClientWidgetOf(form.get())->grab().toImage(); }
    // The colour at a point of the form's client area.
    QColor At(QPoint p) const
    {
        const QImage image = Grab();
        return image.pixelColor((QPointF(p) * image.devicePixelRatio()).toPoint());
    }

    PaletteScope palette;
    std::unique_ptr<TForm> form;
    TMemo* memo = nullptr;
    TTreeView* tree = nullptr;
    TButton* button = nullptr;

    static constexpr QPoint kBareForm{280, 180};
    static constexpr QPoint kInMemo{100, 90};
    static constexpr QPoint kInTree{230, 90};
    static constexpr QPoint kOnButton{70, 124};
};

}  // namespace

TEST_F(ControlColorsTest, SystemColoursFollowThePaletteWhenItChanges)
{
    for (const Scheme& s : Schemes()) {
        SCOPED_TRACE(s.name);
        palette.Set(s.palette);
        EXPECT_EQ(Name(At(kBareForm)), Name(s.palette.color(QPalette::Window))) << "clBtnFace behind the form";
        EXPECT_EQ(Name(At(kInMemo)), Name(s.palette.color(QPalette::Base))) << "clWindow behind the memo";
        EXPECT_EQ(Name(At(kInTree)), Name(s.palette.color(QPalette::Base))) << "clWindow behind the tree";
        EXPECT_EQ(Name(At(kOnButton)), Name(s.palette.color(QPalette::Button))) << "the button's face";
    }
}

TEST_F(ControlColorsTest, AnExplicitColourStaysAndAnotherSystemColourTakesItsRole)
{
    memo->SetColor(0x0000FF);  // red, as a form stores it (0x00BBGGRR)
    form->SetColor(clWindow);  // the form in the colour of an edit's background
    for (const Scheme& s : Schemes()) {
        SCOPED_TRACE(s.name);
        palette.Set(s.palette);
        EXPECT_EQ(Name(At(kInMemo)), "#ff0000");
        EXPECT_EQ(Name(At(kBareForm)), Name(s.palette.color(QPalette::Base)));
        EXPECT_EQ(Name(At(kInTree)), Name(s.palette.color(QPalette::Base)));
    }
    form->SetColor(clBtnFace);
    EXPECT_EQ(Name(At(kBareForm)), Name(QApplication::palette().color(QPalette::Window))) << "back to its own";
}

TEST_F(ControlColorsTest, FontColourExplicitOrFromThePalette)
{
    memo->Lines()->Add("MMMMMMMM");
    const QRect text(12, 10, 60, 14);
    for (const Scheme& s : Schemes()) {
        SCOPED_TRACE(s.name);
        palette.Set(s.palette);
        memo->Font()->SetColor(clWindowText);
        const QColor base = s.palette.color(QPalette::Base);
        EXPECT_LE(Nearest(Grab(), text, s.palette.color(QPalette::Text)), 40) << "the palette's text colour";
        EXPECT_GE(InkContrast(Grab(), text, base, s.palette.color(QPalette::Text)), kTextContrast)
            << "the log's text on its background";
        memo->Font()->SetColor(0x00FFFF);  // yellow, as a form stores it
        EXPECT_LE(Nearest(Grab(), text, QColor("#ffff00")), 40) << "the form's own text colour";
    }
}

TEST_F(ControlColorsTest, MemoAndTreeEdgesStandOutFromFaceAndSurface)
{
    // A point on each control's outermost ring: the memo's left and bottom
    // edge, the tree's left and right edge, halfway along.
    const QPoint edges[] = {{8, 58}, {60, 107}, {136, 58}, {255, 58}};
    for (const Scheme& s : Schemes()) {
        SCOPED_TRACE(s.name);
        palette.Set(s.palette);
        const QImage image = Grab();
        const QColor face = s.palette.color(QPalette::Window), base = s.palette.color(QPalette::Base);
        for (const QPoint& p : edges) {
            const QColor edge = image.pixelColor((QPointF(p) * image.devicePixelRatio()).toPoint());
            EXPECT_GE(std::min(ContrastRatio(edge, face), ContrastRatio(edge, base)), kLineContrast)
                << Name(edge) << " at " << p.x() << "," << p.y() << " between " << Name(face) << " and "
                << Name(base);
        }
        // The face and the surfaces stay the scheme's own.
        EXPECT_EQ(Name(At(kBareForm)), Name(face));
        EXPECT_EQ(Name(At(kInMemo)), Name(base));
    }
}

TEST(ControlEdges, EdgeColourKeptWhereItShowsMovedJustEnoughWhereNot)
{
    const struct {
        const char* edge;
        const char* face;
        const char* surface;
        const char* kept;  // the edge unchanged, or nullptr: moved
    } cases[] = {
        {"#ffffff", "#000000", "#000000", "#ffffff"},  // white on black: a high-contrast style's own
        {"#000000", "#000000", "#000000", nullptr},    // black on black: lighter
        {"#232629", "#2e3238", "#1b1d20", nullptr},    // a dark scheme's darkened face: lighter
        {"#b8b8b8", "#efefef", "#ffffff", nullptr},    // the light scheme's: darker
        {"#767676", "#efefef", "#ffffff", "#767676"},  // dark enough already
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edge) + " between " + c.face + " and " + c.surface);
        const QColor face(c.face), surface(c.surface);
        const QColor edge = VisibleEdgeColor(QColor(c.edge), face, surface);
        EXPECT_GE(std::min(ContrastRatio(edge, face), ContrastRatio(edge, surface)), kLineContrast) << Name(edge);
        if (c.kept)
            EXPECT_EQ(Name(edge), c.kept);
        else
            EXPECT_LT(std::min(ContrastRatio(edge, face), ContrastRatio(edge, surface)), kLineContrast + 0.1)
                << Name(edge) << " went further than it needs";
    }
    // Black and white are far enough apart for a grey between them.
    const QColor between = VisibleEdgeColor(QColor("#000000"), QColor("#000000"), QColor("#ffffff"));
    EXPECT_GE(std::min(ContrastRatio(between, QColor("#000000")), ContrastRatio(between, QColor("#ffffff"))),
              kLineContrast)
        << Name(between);
    // Two greys too near each other leave no colour at 3:1 with both: the
    // one that does best with the worse of the two (black, 2.8:1 with the
    // darker grey; white reaches 2.3:1 with the lighter).
    EXPECT_EQ(Name(VisibleEdgeColor(QColor("#7f7f7f"), QColor("#555555"), QColor("#aaaaaa"))), "#000000");
}

// ---- docked frame ----------------------------------------------------------------------------

namespace {

// A frame docked in a 600x400 host, as FormFrameTest has it, drawn by the
// style under test.
class DockedFrameColorsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        style_.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
        ASSERT_NE(style_, nullptr);
        host_ = std::make_unique<QWidget>();
        host_->resize(600, 400);
        frame_ = new FormFrame(host_.get());
        frame_->setStyle(style_.get());
        frame_->setDrawnFrame(true);
        frame_->setCaption(QStringLiteral("Form2"));
        frame_->setIcon(QIcon(QStringLiteral(DOCKNODES_SOURCE_DIR "/app/res/docknodes.png")));
        frame_->setGeometry(50, 40, 400, 300);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    }
    void TearDown() override { host_.reset(); }

    QImage Grab() const
    {
        QImage image = frame_->grab().toImage();
        image.setDevicePixelRatio(1);
        return image.scaled(frame_->size());
    }

    PaletteScope palette_;
    std::unique_ptr<QStyle> style_;
    std::unique_ptr<QWidget> host_;
    FormFrame* frame_ = nullptr;
};

}  // namespace

// In each scheme, active and inactive: the caption's fill at a spot beside
// the buttons is the caption colour (a style's shading at most a seventh
// lighter), its text reads at 4.5:1 or more on it, the system-menu icon
// shows on it, and the border's inner line shows against the host.
TEST_P(DockedFrameColorsTest, CaptionTextIconAndBorderShowInEveryScheme)
{
    for (const Scheme& s : Schemes()) {
        palette_.Set(s.palette);
        // Active above inactive, for a person to look at, in the test's
        // working directory in the build tree.
        QImage both(frame_->width(), frame_->height() * 2 + 8, QImage::Format_RGB32);
        both.fill(Qt::gray);
        for (bool active : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (active ? ", active" : ", inactive"));
            frame_->setActive(active);
            const QImage image = Grab();
            QPainter(&both).drawImage(0, active ? 0 : frame_->height() + 8, image);
            const CaptionColors expected = CaptionColorsFor(frame_->palette(), active);

            const QRect minimize = frame_->partRect(FormFrame::Part::Minimize);
            const QRect caption = frame_->partRect(FormFrame::Part::Caption);
            const QPoint spot(minimize.left() - 6, minimize.center().y());
            const QColor fill = image.pixelColor(spot);
            EXPECT_LE(Distance(fill, expected.fill),
                      Distance(expected.fill, expected.fill.lighter(kCaptionShadeFactor)) + 3)
                << Name(fill) << " at the spot, the caption colour " << Name(expected.fill);

            const QRect label(caption.left() + 40, caption.top(), minimize.left() - caption.left() - 40,
                              caption.height());
            const double text = InkContrast(image, label, fill, expected.text);
            EXPECT_GE(text, kTextContrast) << "caption text on " << Name(fill);
            std::printf("[ %s %s %s ] caption text %.2f:1 on %s\n", GetParam(), s.name,
                        active ? "active" : "inactive", text, qPrintable(fill.name()));

            const QRect icon = frame_->partRect(FormFrame::Part::SystemMenu);
            ASSERT_TRUE(icon.isValid());
            const double iconContrast =
                std::max(InkContrast(image, icon, fill, Qt::black), InkContrast(image, icon, fill, Qt::white));
            // A shape that stands out, as the program's icon does on any caption by its
            // white face or its dark outline.
            EXPECT_GE(iconContrast, 2.0) << "the icon shows";

            const QColor host = s.palette.color(QPalette::Window);
            EXPECT_GE(ContrastRatio(image.pixelColor(1, image.height() / 2), host), kEdgeContrast)
                << "the border's inner line " << Name(image.pixelColor(1, image.height() / 2)) << " on "
                << Name(host);
        }
        EXPECT_TRUE(both.save(QDir::current().filePath(
            QStringLiteral("theme-%1-%2.png").arg(QLatin1String(GetParam()), QLatin1String(s.name)))));
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, DockedFrameColorsTest, ::testing::Values("Fusion", "Windows"),
                         [](const auto& info) { return std::string(info.param); });
