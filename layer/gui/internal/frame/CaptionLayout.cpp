#include "gui/internal/frame/CaptionLayout.h"

#include "gui/internal/platform/Contrast.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace Frame {

namespace {

// Room above and below the caption's line of text, as the styles leave it
// at their own title-bar height.
constexpr int kTextMargin = 3;

QStyleOptionTitleBar BaseOption(const QWidget* frame, const CaptionInput& in, const QFont& font)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(frame);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = Qt::SubWindow | Qt::WindowTitleHint;
    if (in.icons.systemMenu) {
        opt.titleBarFlags |= Qt::WindowSystemMenuHint;
        if (in.icons.minimize)
            opt.titleBarFlags |= Qt::WindowMinimizeButtonHint;
        if (in.icons.maximize)
            opt.titleBarFlags |= Qt::WindowMaximizeButtonHint;
    }
    // The style turns the minimise or maximise button into a restore
    // button from these bits.
    opt.titleBarState = in.state == State::Minimized   ? Qt::WindowMinimized
                        : in.state == State::Maximized ? Qt::WindowMaximized
                                                       : Qt::WindowNoState;
    opt.icon = in.icon;
    if (in.active) {
        opt.state |= QStyle::State_Active;
        opt.titleBarState |= QStyle::State_Active;
        opt.palette.setCurrentColorGroup(QPalette::Active);
    } else {
        opt.state &= ~QStyle::State_Active;
        opt.palette.setCurrentColorGroup(QPalette::Inactive);
    }
    opt.state &= ~QStyle::State_MouseOver;
    opt.activeSubControls = QStyle::SC_None;
    opt.fontMetrics = QFontMetrics(font);
    return opt;
}

// A rectangle of the bar as it would lie left to right (mirroring is its
// own inverse).
QRect Logical(const QStyleOptionTitleBar& opt, const QRect& r)
{
    return QStyle::visualRect(opt.direction, opt.rect, r);
}

QRect ShownRect(const QWidget* frame, const QStyleOptionTitleBar& opt, QStyle::SubControl sc)
{
    if (!(opt.subControls & sc))
        return {};
    const QRect r = frame->style()->subControlRect(QStyle::CC_TitleBar, &opt, sc, frame);
    return r.isValid() ? r : QRect();
}

// In a bar too narrow for the icon and all the buttons, the buttons give
// way, the one next to the icon first, rather than be drawn over it, as
// window frames drop theirs; the system menu still offers what they did.
void DropButtonsOverIcon(const QWidget* frame, QStyleOptionTitleBar& opt, State state)
{
    const QRect icon = ShownRect(frame, opt, QStyle::SC_TitleBarSysMenu);
    if (!icon.isValid())
        return;
    const QRect iconAt = Logical(opt, icon);
    for (;;) {
        QStyle::SubControl nearest = QStyle::SC_None;
        QRect at;
        for (const TitleBarPart& p : TitleBarParts()) {
            if (p.part == Part::SystemMenu)
                continue;
            const QRect r = ShownRect(frame, opt, p.control);
            if (r.isValid() && (!at.isValid() || Logical(opt, r).left() < at.left())) {
                nearest = p.control;
                at = Logical(opt, r);
            }
        }
        if (nearest == QStyle::SC_None || at.left() > iconAt.right())
            return;
        opt.subControls &= ~nearest;
        // A button that is not drawn is not there for the mouse either:
        // minimise and maximise go with their hints, which also moves the
        // rest to where the style puts them without it.
        if (nearest == QStyle::SC_TitleBarMinButton ||
            (nearest == QStyle::SC_TitleBarNormalButton && state == State::Minimized))
            opt.titleBarFlags &= ~Qt::WindowMinimizeButtonHint;
        else if (nearest != QStyle::SC_TitleBarCloseButton)
            opt.titleBarFlags &= ~Qt::WindowMaximizeButtonHint;
    }
}

// The outer width that holds the icon, every button of the state and four
// average characters, measured on a wide bar in logical order.
int MinimumWidthOf(const QWidget* frame, QStyleOptionTitleBar opt, int border)
{
    opt.rect.setWidth(1000);
    const QRect bar = opt.rect;
    int leading = 0;
    if (const QRect icon = ShownRect(frame, opt, QStyle::SC_TitleBarSysMenu); icon.isValid())
        leading = Logical(opt, icon).right() + 1 - bar.left();
    int firstButton = bar.right() + 1;
    for (const TitleBarPart& p : TitleBarParts())
        if (p.part != Part::SystemMenu)
            if (const QRect r = ShownRect(frame, opt, p.control); r.isValid())
                firstButton = std::min(firstButton, Logical(opt, r).left());
    const int trailing = bar.right() + 1 - firstButton;
    return 2 * border + leading + 4 * opt.fontMetrics.averageCharWidth() + trailing;
}

}  // namespace

QFont TitleFont()
{
    return QApplication::font("QMdiSubWindowTitleBar");
}

QRect CaptionLayout::rect(Part part) const
{
    if (part == Part::Caption)
        return bar;
    const auto& table = TitleBarParts();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].part == part)
            return parts[i];
    return {};
}

Part CaptionLayout::partAt(const QPoint& pos) const
{
    if (!bar.contains(pos))
        return Part::Outside;
    // Parts first: some styles let the label rectangle overlap them.
    const auto& table = TitleBarParts();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (parts[i].contains(pos))
            return table[i].part;
    return Part::Caption;
}

CaptionLayout LayoutCaption(const QWidget* frame, const CaptionInput& in)
{
    CaptionLayout l;
    const QFont font = TitleFont();
    l.textFont = font;
    l.textFont.setBold(true);
    QStyleOptionTitleBar opt = BaseOption(frame, in, font);

    // As high as the style makes title bars, and higher where the caption's
    // font needs it, as the toolkit's own title bars grow with theirs.
    const int styleHeight = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, frame);
    const int height = std::max(styleHeight, QFontMetrics(l.textFont).height() + 2 * kTextMargin);
    opt.rect = QRect(in.border, in.border, std::max(0, in.width - 2 * in.border), height);
    l.minimumWidth = MinimumWidthOf(frame, opt, in.border);
    DropButtonsOverIcon(frame, opt, in.state);

    l.bar = opt.rect;
    const auto& table = TitleBarParts();
    if (!l.bar.isEmpty())
        for (std::size_t i = 0; i < table.size(); ++i)
            l.parts[i] = ShownRect(frame, opt, table[i].control) & l.bar;

    // Styles fill the caption with Highlight (Base at the far end of a
    // gradient) or, inactive, Window, and the buttons with the caption's
    // colours; they write the text in colours of their own, which do not
    // read on every scheme's caption, so the frame writes it itself.
    l.colors = CaptionColorsFor(frame->palette(), in.active);
    const QPalette::ColorGroup group = in.active ? QPalette::Active : QPalette::Inactive;
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Base, QPalette::Window})
        opt.palette.setColor(group, role, l.colors.fill);
    for (QPalette::ColorRole role : {QPalette::HighlightedText, QPalette::Text, QPalette::WindowText})
        opt.palette.setColor(group, role, l.colors.text);
    const QPalette& p = frame->palette();
    l.borderLight = LegibleAgainst(p.color(QPalette::Light), p.color(QPalette::Window), kEdgeContrast);

    // The caption in bold, centred in the space the style leaves it, or at
    // its start in the classic style, as classic frames put it.
    if (!in.caption.isEmpty() && !l.bar.isEmpty()) {
        l.label = frame->style()
                      ->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, frame)
                      .adjusted(2, 0, -2, 0);
        l.text = QFontMetrics(l.textFont).elidedText(in.caption, Qt::ElideRight, std::max(0, l.label.width()));
    }
    const bool classic = frame->style()->name() == QLatin1String("windows");
    // Absolute: the painter would mirror a leading alignment once more.
    l.textAlignment =
        Qt::AlignVCenter | (classic ? Qt::AlignAbsolute | QStyle::visualAlignment(opt.direction, Qt::AlignLeft)
                                    : Qt::Alignment(Qt::AlignHCenter));
    l.option = opt;
    return l;
}

}  // namespace Frame
