// Sections:
//   [construction]   the client widget
//   [properties]     caption, icon, border icons, active look, drawn or not
//   [metrics]        the one title-bar style option, margins, minimum size
//   [hit-testing]    which part of the frame lies under a point
//   [painting]       border and caption bar through the current style
//   [window states]  normal, minimised and maximised inside the parent
//   [mouse]          moving, sizing, title-bar buttons, double-click
//   [events]         hiding, close, parent, style, font and language
//                    changes, the buttons' tool tips
//   [assistive technology]  title-bar parts without the mouse
//
// The geometry arithmetic lives in FrameGeometry, keyboard Move and Size in
// FrameKeyboard, the system menu and its icons in FrameMenu, the frame's
// texts in FrameTexts.
#include "gui/internal/FormFrame.h"

#include "gui/internal/CaptionColors.h"
#include "gui/internal/Contrast.h"
#include "gui/internal/FrameTexts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHintReturn>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace {

// The caption font the platform theme gives child-window title bars; it is
// the application font unless the desktop says otherwise.
QFont titleFont()
{
    return QApplication::font("QMdiSubWindowTitleBar");
}

}  // namespace

// [construction] ------------------------------------------------------------

FormFrame::FormFrame(QWidget* parent) : QWidget(parent), client_(new QWidget(this))
{
    client_->setObjectName(QStringLiteral("client"));
    // The frame changes its own cursor over the sizing border; an explicit
    // arrow on the client keeps that cursor from leaking into the controls.
    client_->setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);

    watchParent();
    layoutClient();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (drawn_)
            setActive(now && (now == this || isAncestorOf(now)));
    });
}

// The widget's own destructor clears the focus, which announces a focus
// change after this object's members are gone: stop listening first.
FormFrame::~FormFrame()
{
    disconnect(focusWatch_);
}

// [properties] --------------------------------------------------------------

void FormFrame::setDrawnFrame(bool on)
{
    if (on == drawn_)
        return;
    const bool leftState = !on && state_ != FrameState::Normal;
    if (!on) {
        // A top-level window has no minimised or maximised state of ours;
        // the owner places it again, so only the client comes back.
        endKeyboardMode(true);
        drag_ = Drag::None;
        pressed_ = hovered_ = Part::Outside;
        state_ = FrameState::Normal;
        maximizedBeforeMinimize_ = false;
        minimizedPlace_.reset();
        client_->show();
        giveBackFocus();
        if (menu_) {
            removeAction(closeAction_);
            removeAction(menuKeyAction_);
        }
        unsetCursor();
    }
    drawn_ = on;
    setMouseTracking(on);
    if (on) {
        systemMenu();
        addAction(closeAction_);
        addAction(menuKeyAction_);
    }
    updateMenuActions();
    layoutClient();
    if (on)
        setActive(isAncestorOf(QApplication::focusWidget()));
    update();
    if (leftState)
        emit windowStateChanged(FrameState::Normal);
}

void FormFrame::setCaption(const QString& caption)
{
    caption_ = caption;
    // The window manager shows the same text while the form is top-level.
    setWindowTitle(caption);
    update();
}

void FormFrame::setIcon(const QIcon& icon)
{
    icon_ = icon;
    if (!icon.isNull())
        setWindowIcon(icon);
    update();
}

void FormFrame::setBorderIcons(bool systemMenu, bool minimize, bool maximize)
{
    systemMenuIcon_ = systemMenu;
    minimizeIcon_ = minimize;
    maximizeIcon_ = maximize;
    updateMenuActions();
    update();
}

void FormFrame::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    update();
}

// [metrics] -----------------------------------------------------------------

// Painting, hit-testing and every metric come from this one option, so what
// the user sees is exactly what the mouse hits.
QStyleOptionTitleBar FormFrame::titleBarOption(bool fitButtons) const
{
    QStyleOptionTitleBar opt;
    opt.initFrom(this);
    opt.subControls = QStyle::SC_All;

    // The buttons belong to the system menu: without it there are none.
    opt.titleBarFlags = Qt::SubWindow | Qt::WindowTitleHint;
    if (systemMenuIcon_) {
        opt.titleBarFlags |= Qt::WindowSystemMenuHint;
        if (minimizeIcon_)
            opt.titleBarFlags |= Qt::WindowMinimizeButtonHint;
        if (maximizeIcon_)
            opt.titleBarFlags |= Qt::WindowMaximizeButtonHint;
    }
    // The style turns the minimise or maximise button into a restore
    // button from these bits.
    opt.titleBarState = state_ == FrameState::Minimized   ? Qt::WindowMinimized
                        : state_ == FrameState::Maximized ? Qt::WindowMaximized
                                                          : Qt::WindowNoState;

    if (!icon_.isNull())
        opt.icon = icon_;
    else if (!QApplication::windowIcon().isNull())
        opt.icon = QApplication::windowIcon();
    else {
        // Asking the style builds the icon anew each time; hit-testing on
        // every mouse move cannot afford that.
        if (styleIcon_.isNull())
            styleIcon_ = style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this);
        opt.icon = styleIcon_;
    }

    // The caption's colours are set where it is painted (paintEvent).
    if (active_) {
        opt.state |= QStyle::State_Active;
        opt.titleBarState |= QStyle::State_Active;
        opt.palette.setCurrentColorGroup(QPalette::Active);
    } else {
        opt.state &= ~QStyle::State_Active;
        opt.palette.setCurrentColorGroup(QPalette::Inactive);
    }

    // A held button looks pressed only while the mouse is over it, so the
    // user sees that letting go elsewhere cancels.
    opt.state &= ~QStyle::State_MouseOver;
    opt.activeSubControls = QStyle::SC_None;
    if (pressed_ != Part::Outside) {
        if (hovered_ == pressed_) {
            opt.state |= QStyle::State_Sunken;
            opt.activeSubControls = subControlOf(pressed_);
        }
    } else if (frame::isTitleBarButton(hovered_) &&
               style()->styleHint(QStyle::SH_TitleBar_AutoRaise, &opt, this)) {
        opt.state |= QStyle::State_MouseOver;
        opt.activeSubControls = subControlOf(hovered_);
    }

    opt.fontMetrics = QFontMetrics(titleFont());
    const int border = borderWidth();
    const int height = style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, this);
    opt.rect = QRect(border, border, std::max(0, width() - 2 * border), height);
    if (fitButtons)
        dropButtonsOverIcon(opt);

    if (!caption_.isEmpty()) {
        opt.text = caption_;
        const int room =
            style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, this).width();
        opt.text = opt.fontMetrics.elidedText(caption_, Qt::ElideRight, std::max(0, room));
    }
    return opt;
}

// In a bar too narrow for the icon and all the buttons, the buttons give
// way, leftmost first, rather than be drawn over the icon, as window frames
// drop theirs; the system menu still offers what they did.
void FormFrame::dropButtonsOverIcon(QStyleOptionTitleBar& opt) const
{
    const QStyle* s = style();
    const QRect icon = s->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, this);
    if (!icon.isValid())
        return;
    for (;;) {
        QStyle::SubControl leftmost = QStyle::SC_None;
        QRect at;
        for (Part p : {Part::Minimize, Part::Restore, Part::Maximize, Part::Close}) {
            const QStyle::SubControl sc = subControlOf(p);
            const QRect r = s->subControlRect(QStyle::CC_TitleBar, &opt, sc, this);
            if ((opt.subControls & sc) && r.isValid() && (!at.isValid() || r.left() < at.left())) {
                leftmost = sc;
                at = r;
            }
        }
        if (leftmost == QStyle::SC_None || at.left() > icon.right())
            return;
        opt.subControls &= ~leftmost;
        // A button that is not drawn is not there for the mouse either:
        // minimise and maximise go with their hints, which also moves the
        // rest to where the style puts them without it.
        if (leftmost == QStyle::SC_TitleBarMinButton ||
            (leftmost == QStyle::SC_TitleBarNormalButton && state_ == FrameState::Minimized))
            opt.titleBarFlags &= ~Qt::WindowMinimizeButtonHint;
        else if (leftmost != QStyle::SC_TitleBarCloseButton)
            opt.titleBarFlags &= ~Qt::WindowMaximizeButtonHint;
    }
}

int FormFrame::borderWidth() const
{
    if (!drawn_)
        return 0;
    // Thinner than this the sizing border cannot be grabbed.
    return std::max(4, style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this));
}

int FormFrame::captionHeight() const
{
    return drawn_ ? titleBarOption().rect.height() : 0;
}

QMargins FormFrame::frameMargins() const
{
    if (!drawn_)
        return {};
    const int b = borderWidth();
    return QMargins(b, b + captionHeight(), b, b);
}

QSize FormFrame::minimumFrameSize() const
{
    if (!drawn_)
        return QSize(0, 0);
    // Measure on a wide bar with every button.
    QStyleOptionTitleBar opt = titleBarOption(false);
    opt.rect.setWidth(1000);
    const QRect bar = opt.rect;
    int leftUsed = 0;
    const QRect icon = style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, this);
    if (icon.isValid())
        leftUsed = icon.right() + 1 - bar.left();
    int leftmostButton = bar.right() + 1;
    for (Part p : {Part::Minimize, Part::Restore, Part::Maximize, Part::Close}) {
        const QRect r = style()->subControlRect(QStyle::CC_TitleBar, &opt, subControlOf(p), this);
        if (r.isValid())
            leftmostButton = std::min(leftmostButton, r.left());
    }
    const int rightUsed = bar.right() + 1 - leftmostButton;
    const int textRoom = 4 * opt.fontMetrics.averageCharWidth();
    const QMargins m = frameMargins();
    return QSize(m.left() + leftUsed + textRoom + rightUsed + m.right(), m.top() + m.bottom())
        .expandedTo(minimumSize());
}

QStyle::SubControl FormFrame::subControlOf(Part part) const
{
    switch (part) {
    case Part::SystemMenu:
        return QStyle::SC_TitleBarSysMenu;
    case Part::Minimize:
        return QStyle::SC_TitleBarMinButton;
    case Part::Restore:
        return QStyle::SC_TitleBarNormalButton;
    case Part::Maximize:
        return QStyle::SC_TitleBarMaxButton;
    case Part::Close:
        return QStyle::SC_TitleBarCloseButton;
    case Part::Caption:
        return QStyle::SC_TitleBarLabel;
    default:
        return QStyle::SC_None;
    }
}

void FormFrame::layoutClient()
{
    // A minimised frame is a bare caption bar; the client keeps its size
    // hidden so that restoring brings it back unchanged.
    if (drawn_ && state_ == FrameState::Minimized)
        return;
    QRect r = clientRect();
    r.setWidth(std::max(0, r.width()));
    r.setHeight(std::max(0, r.height()));
    client_->setGeometry(r);
}

// [hit-testing] -------------------------------------------------------------

FormFrame::Part FormFrame::hitTest(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return Part::Outside;
    if (!drawn_)
        return Part::Client;

    const QStyleOptionTitleBar opt = titleBarOption();
    if (opt.rect.contains(pos)) {
        // Buttons first: some styles let the label rectangle overlap them.
        for (Part p : {Part::SystemMenu, Part::Minimize, Part::Restore, Part::Maximize, Part::Close}) {
            const QRect r = style()->subControlRect(QStyle::CC_TitleBar, &opt, subControlOf(p), this);
            if ((opt.subControls & subControlOf(p)) && r.isValid() && r.contains(pos))
                return p;
        }
        return Part::Caption;
    }

    // A corner reaches along its two edges as far as the caption is high.
    return frame::borderPartAt(pos, size(), borderWidth(), opt.rect.height());
}

// [painting] ----------------------------------------------------------------

void FormFrame::paintEvent(QPaintEvent*)
{
    if (!drawn_)
        return;
    QStylePainter painter(this);

    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = borderWidth();
    frame.midLineWidth = 0;
    // The border's inner line is the palette's light shade, which a flat
    // scheme may make the window's own colour: it keeps a faint edge.
    frame.palette.setColor(QPalette::Light, LegibleAgainst(frame.palette.color(QPalette::Light),
                                                           frame.palette.color(QPalette::Window), kEdgeContrast));
    if (active_)
        frame.state |= QStyle::State_Active;
    else
        frame.state &= ~QStyle::State_Active;
    painter.drawPrimitive(QStyle::PE_FrameWindow, frame);

    // A style may leave the top edge of a window frame to a title bar that
    // sits on it; ours sits inside the border, so the top edge is drawn as
    // the left edge is: the frame once more, mirrored across the diagonal,
    // kept to the part of the top border that is nearer the top than either
    // side.
    const int b = borderWidth();
    QRegion top;
    for (int y = 0; y < b && 2 * y < width(); ++y)
        top += QRect(y, y, width() - 2 * y, 1);
    painter.save();
    painter.setClipRegion(top);
    painter.setTransform(QTransform(0, 1, 1, 0, 0, 0));
    frame.rect = QRect(0, 0, height(), width());
    painter.drawPrimitive(QStyle::PE_FrameWindow, frame);
    painter.restore();

    // The style's frame mask rounds the caption's corners: what the fill
    // would put outside its outline stays the border's.
    QStyleOptionTitleBar bar = titleBarOption();
    QStyleHintReturnMask mask;
    QRegion clip(bar.rect);
    if (style()->styleHint(QStyle::SH_WindowFrame_Mask, &bar, this, &mask) && !mask.region.isEmpty())
        clip &= mask.region;
    painter.setClipRegion(clip);
    painter.setFont(titleFont());
    // Styles fill the caption with Highlight (Base at the far end of a
    // gradient) or, inactive, Window, and the buttons with the caption's
    // colours; they write the text in colours of their own, which do not
    // read on every scheme's caption, so the frame writes it itself.
    const CaptionColors colors = CaptionColorsFor(palette(), active_);
    const QPalette::ColorGroup group = active_ ? QPalette::Active : QPalette::Inactive;
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::Base, QPalette::Window})
        bar.palette.setColor(group, role, colors.fill);
    for (QPalette::ColorRole role : {QPalette::HighlightedText, QPalette::Text, QPalette::WindowText})
        bar.palette.setColor(group, role, colors.text);
    bar.text.clear();
    // Drawn into an image first, where the buttons' glyphs can be seen.
    const qreal dpr = devicePixelRatioF();
    QImage image((QSizeF(bar.rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(-bar.rect.topLeft());
        p.setFont(titleFont());
        style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &p, this);
        redrawFadedGlyphs(p, image, bar, colors.text);
    }
    painter.drawImage(bar.rect.topLeft(), image);
    drawCaptionText(painter, bar, colors.text);
}

// Styles draw the buttons' glyphs in colours of their own (black pixmaps,
// white lines on an active caption), which some schemes' buttons hide: a
// glyph that does not stand out from its button's face is drawn again, the
// style's icon for the button in the caption's text colour (or the
// buttons' text colour, whichever reads better), on the face.
void FormFrame::redrawFadedGlyphs(QPainter& painter, const QImage& image, const QStyleOptionTitleBar& bar,
                                  const QColor& text) const
{
    const qreal dpr = image.devicePixelRatio();
    const QRect inImage(QPoint(0, 0), image.size());
    const auto pixel = [&](QPoint p) {
        const QPoint at = (QPointF(p - bar.rect.topLeft()) * dpr).toPoint();
        return inImage.contains(at) ? image.pixelColor(at) : QColor();
    };
    const struct {
        QStyle::SubControl control;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {QStyle::SC_TitleBarMinButton, QStyle::SP_TitleBarMinButton},
        {QStyle::SC_TitleBarNormalButton, QStyle::SP_TitleBarNormalButton},
        {QStyle::SC_TitleBarMaxButton, QStyle::SP_TitleBarMaxButton},
        {QStyle::SC_TitleBarCloseButton, QStyle::SP_TitleBarCloseButton},
    };
    for (const auto& b : buttons) {
        const QRect r = style()->subControlRect(QStyle::CC_TitleBar, &bar, b.control, this);
        if (!(bar.subControls & b.control) || !r.isValid() || r.width() < 8 || r.height() < 8)
            continue;
        // The face beside the glyph, inside the button's edge; the glyph in
        // the middle.
        const QColor face = pixel({r.left() + 3, r.center().y()});
        const QRect glyph = r.adjusted(3, 3, -3, -3);
        if (!face.isValid() || face.alpha() < 255)
            continue;
        double seen = 1;
        for (int y = glyph.top(); y <= glyph.bottom(); ++y)
            for (int x = glyph.left(); x <= glyph.right(); ++x)
                if (const QColor c = pixel({x, y}); c.isValid())
                    seen = std::max(seen, ContrastRatio(c, face));
        if (seen >= kLineContrast)
            continue;
        const QColor buttonText = bar.palette.color(QPalette::ButtonText);
        const QColor ink = LegibleAgainst(
            ContrastRatio(text, face) >= ContrastRatio(buttonText, face) ? text : buttonText, face, kTextContrast);
        const QIcon icon = style()->standardIcon(b.icon, &bar, this);
        const QList<QSize> sizes = icon.availableSizes();
        QSize size = glyph.size();
        if (!sizes.isEmpty())
            size = sizes.first().boundedTo(size);
        QImage shape = icon.pixmap(size, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&shape);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(shape.rect(), ink);
        }
        painter.fillRect(glyph, face);
        const QSizeF logical = QSizeF(shape.size()) / shape.devicePixelRatio();
        painter.drawImage(
            QRectF(QPointF(glyph.center()) - QPointF(logical.width(), logical.height()) / 2 + QPointF(0.5, 0.5),
                   logical),
            shape);
    }
}

// The caption in bold, centred in the space the style leaves it, or at its
// left in the classic style, as classic frames put it.
void FormFrame::drawCaptionText(QPainter& painter, const QStyleOptionTitleBar& bar, const QColor& color) const
{
    if (caption_.isEmpty())
        return;
    QFont font = titleFont();
    font.setBold(true);
    const QRect label =
        style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, this).adjusted(2, 0, -2, 0);
    const QString text = QFontMetrics(font).elidedText(caption_, Qt::ElideRight, std::max(0, label.width()));
    const bool classic = style()->name() == QLatin1String("windows");
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(label, Qt::TextSingleLine | Qt::AlignVCenter | (classic ? Qt::AlignLeft : Qt::AlignHCenter),
                     text);
}

void FormFrame::resizeEvent(QResizeEvent*)
{
    layoutClient();
}

// [window states] -----------------------------------------------------------

void FormFrame::showNormalInParent()
{
    applyState(FrameState::Normal);
}

void FormFrame::showMinimizedInParent()
{
    applyState(FrameState::Minimized);
}

void FormFrame::showMaximizedInParent()
{
    applyState(FrameState::Maximized);
}

QRect FormFrame::restoredGeometry() const
{
    return state_ == FrameState::Normal ? geometry() : normalGeometry_;
}

void FormFrame::setGeometryInParent(const QRect& rect)
{
    if (drawn_ && state_ != FrameState::Normal)
        normalGeometry_ = rect;
    else
        setGeometry(rect);
}

// Restoring a minimised frame brings back the state it was minimised from,
// as window frames do; restoring a maximised one makes it normal.
void FormFrame::restore()
{
    applyState(state_ == FrameState::Minimized && maximizedBeforeMinimize_ ? FrameState::Maximized
                                                                           : FrameState::Normal);
}

// A change of state is not a move or resize by the user: the owner's
// numbers stay those of the normal frame, so no userGeometryChanged here.
void FormFrame::applyState(FrameState state)
{
    if (!drawn_ || state == state_)
        return;
    endKeyboardMode(true);
    if (state_ == FrameState::Normal)
        normalGeometry_ = geometry();
    maximizedBeforeMinimize_ = state == FrameState::Minimized && state_ == FrameState::Maximized;
    state_ = state;
    pressed_ = hovered_ = Part::Outside;
    drag_ = Drag::None;
    unsetCursor();
    // A minimised frame keeps the keyboard focus that was in it, on itself:
    // it stays the active one, as a minimised child window does, through
    // the host's own minimise and restore, and its keys still work.
    // Restoring hands the focus back.
    QWidget* focus = QApplication::focusWidget();
    if (state == FrameState::Minimized && focus && client_->isAncestorOf(focus)) {
        focusBeforeMinimize_ = focus;
        setFocus(Qt::OtherFocusReason);
    }
    client_->setVisible(state != FrameState::Minimized);
    if (state != FrameState::Minimized)
        giveBackFocus();
    setGeometry(state == FrameState::Normal ? normalGeometry_ : fittedRect(state));
    layoutClient();
    updateMenuActions();
    update();
    emit windowStateChanged(state_);
}

void FormFrame::giveBackFocus()
{
    QPointer<QWidget> to = focusBeforeMinimize_;
    focusBeforeMinimize_.clear();
    if (to && window()->focusWidget() == this && to->isVisibleTo(this))
        to->setFocus(Qt::OtherFocusReason);
}

// Where a minimised or maximised frame sits in its parent.
QRect FormFrame::fittedRect(FrameState state) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return geometry();
    if (state == FrameState::Maximized)
        return p->rect();
    // Minimised frames line up at the bottom-left of the parent, the
    // caption bar alone, as child windows have always done, unless the user
    // moved one: it keeps that place for as long as the frame is drawn, kept
    // within reach when the parent shrinks.
    const QMargins m = frameMargins();
    const int h = m.top() + m.bottom();
    const int w =
        std::min(p->width(), std::max(style()->pixelMetric(QStyle::PM_MdiSubWindowMinimizedWidth, nullptr, this),
                                      minimumFrameSize().width()));
    if (minimizedPlace_)
        return keptReachable(QRect(*minimizedPlace_, QSize(w, h)));
    return QRect(0, p->height() - h, w, h);
}

// [mouse] -------------------------------------------------------------------

void FormFrame::userSetGeometry(const QRect& rect)
{
    if (rect == geometry())
        return;
    setGeometry(rect);
    emit userGeometryChanged(geometry());
}

// A move by the user. A minimised frame only takes the new place for
// itself: the owner's numbers are those of the restored frame.
void FormFrame::userMove(const QRect& rect)
{
    if (state_ != FrameState::Minimized) {
        userSetGeometry(rect);
        return;
    }
    if (rect.topLeft() == pos())
        return;
    minimizedPlace_ = rect.topLeft();
    setGeometry(rect);
}

// The start rectangle with the dragged edges moved by delta; an edge stops
// where the frame would get smaller than its minimum, and the opposite edge
// never moves.
QRect FormFrame::resizedRect(const QRect& start, Part edge, const QPoint& delta) const
{
    return frame::resizedRect(start, edge, delta, minimumFrameSize(), maximumSize());
}

// The mouse position in parent coordinates, held inside the parent: the
// point the user grabbed never leaves it, so a dragged caption can always
// be grabbed again.
QPoint FormFrame::clampedToParent(const QPoint& globalPos) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return globalPos;
    return frame::clampedInto(p->mapFromGlobal(globalPos), p->rect());
}

void FormFrame::updateCursor(Part part)
{
    if (key_.active())
        return;
    if (state_ == FrameState::Normal && frame::isEdge(part))
        setCursor(frame::cursorFor(part));
    else
        unsetCursor();
}

void FormFrame::setHovered(Part part)
{
    if (hovered_ == part)
        return;
    hovered_ = part;
    update(titleBarOption().rect);
}

void FormFrame::pressButton(Part part)
{
    // Each branch ends the handler: the owner may delete the frame in
    // response to closeRequested().
    switch (part) {
    case Part::Minimize:
        applyState(FrameState::Minimized);
        break;
    case Part::Maximize:
        applyState(FrameState::Maximized);
        break;
    case Part::Restore:
        restore();
        break;
    case Part::Close:
        emit closeRequested();
        break;
    default:
        break;
    }
}

void FormFrame::mousePressEvent(QMouseEvent* event)
{
    if (!drawn_) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (key_.active()) {
        // A click ends keyboard move or size mode where the window is now.
        endKeyboardMode(true);
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Part part = hitTest(pos);
    if (part == Part::Client || part == Part::Outside) {
        event->ignore();
        return;
    }
    event->accept();
    raise();

    if (event->button() == Qt::RightButton) {
        if (part == Part::Caption || part == Part::SystemMenu)
            showSystemMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    if (part == Part::SystemMenu) {
        const QStyleOptionTitleBar opt = titleBarOption();
        const QRect icon = style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarSysMenu, this);
        showSystemMenu(mapToGlobal(QPoint(icon.left(), opt.rect.bottom() + 1)));
    } else if (frame::isTitleBarButton(part)) {
        pressed_ = hovered_ = part;
        update(titleBarOption().rect);
    } else if ((state_ == FrameState::Normal && (part == Part::Caption || frame::isEdge(part))) ||
               (state_ == FrameState::Minimized && part == Part::Caption)) {
        drag_ = part == Part::Caption ? Drag::Move : Drag::Resize;
        dragEdge_ = part;
        dragStartInParent_ = clampedToParent(event->globalPosition().toPoint());
        dragStartGeometry_ = geometry();
    }
}

void FormFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (!drawn_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (key_.active()) {
        keyModeMouseMoved(clampedToParent(event->globalPosition().toPoint()));
        event->accept();
        return;
    }
    if (drag_ != Drag::None) {
        // Positions count in the parent, which stays put while the frame
        // moves under the mouse.
        const QPoint delta = clampedToParent(event->globalPosition().toPoint()) - dragStartInParent_;
        if (drag_ == Drag::Move)
            userMove(dragStartGeometry_.translated(delta));
        else
            userSetGeometry(resizedRect(dragStartGeometry_, dragEdge_, delta));
    } else if (pressed_ != Part::Outside) {
        setHovered(hitTest(pos));
    } else {
        const Part part = hitTest(pos);
        updateCursor(part);
        setHovered(part);
    }
    event->accept();
}

void FormFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (!drawn_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    if (drag_ != Drag::None) {
        drag_ = Drag::None;
        event->accept();
        return;
    }
    if (pressed_ == Part::Outside) {
        event->ignore();
        return;
    }
    event->accept();
    const Part armed = pressed_;
    const Part under = hitTest(event->position().toPoint());
    pressed_ = Part::Outside;
    hovered_ = under;
    update(titleBarOption().rect);
    if (under == armed)
        pressButton(armed);
}

void FormFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!drawn_ || event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const Part part = hitTest(event->position().toPoint());
    if (part == Part::Client || part == Part::Outside) {
        event->ignore();
        return;
    }
    event->accept();
    drag_ = Drag::None;
    if (part == Part::Caption) {
        if (state_ != FrameState::Normal)
            restore();
        else if (systemMenuIcon_ && maximizeIcon_)
            applyState(FrameState::Maximized);
    } else if (part == Part::SystemMenu) {
        if (menu_)
            menu_->hide();
        emit closeRequested();
    }
}

void FormFrame::leaveEvent(QEvent* event)
{
    if (pressed_ == Part::Outside && drag_ == Drag::None) {
        setHovered(Part::Outside);
        updateCursor(Part::Outside);
    }
    QWidget::leaveEvent(event);
}

// [events] ------------------------------------------------------------------

void FormFrame::hideEvent(QHideEvent* event)
{
    endKeyboardMode(true);
    drag_ = Drag::None;
    pressed_ = hovered_ = Part::Outside;
    QWidget::hideEvent(event);
}

void FormFrame::closeEvent(QCloseEvent* event)
{
    // The owner decides what closing does (hide the panel, end the run).
    event->ignore();
    emit closeRequested();
}

void FormFrame::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
        styleIcon_ = QIcon();
        menuIconsSet_ = false;
        if (menu_ && menu_->isVisible())
            updateMenuIcons();
        [[fallthrough]];
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        // Metrics follow the style and the font; minimised and maximised
        // frames keep their place in the parent with the new sizes.
        if (drawn_ && state_ != FrameState::Normal)
            setGeometry(fittedRect(state_));
        layoutClient();
        update();
        break;
    case QEvent::LanguageChange:
        // Translations were installed or removed: the menu's texts follow
        // (the tool tips and the parts' names are looked up when asked for).
        updateMenuTexts();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

bool FormFrame::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchParent();
    // A title-bar button tells what it does while the pointer rests on it.
    if (event->type() == QEvent::ToolTip && drawn_) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const Part part = hitTest(help->pos());
        if (const QString tip = frame::partToolTip(part); !tip.isEmpty()) {
            // Shown while the pointer stays on that button.
            QToolTip::showText(help->globalPos(), tip, this, partRect(part));
            return true;
        }
    }
    return QWidget::event(event);
}

void FormFrame::watchParent()
{
    QWidget* p = parentWidget();
    if (watchedParent_ == p)
        return;
    if (watchedParent_)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = p;
    if (p)
        p->installEventFilter(this);
}

bool FormFrame::eventFilter(QObject* watched, QEvent* event)
{
    // A maximised frame fills its parent and a minimised one stays at its
    // bottom edge, whatever the parent's size.
    if (watched == watchedParent_ && event->type() == QEvent::Resize && drawn_ && state_ != FrameState::Normal)
        setGeometry(fittedRect(state_));
    return QWidget::eventFilter(watched, event);
}

// [assistive technology] ----------------------------------------------------

QRect FormFrame::partRect(Part part) const
{
    if (!drawn_)
        return {};
    const QStyleOptionTitleBar opt = titleBarOption();
    if (part == Part::Caption)
        return opt.rect;
    if (part != Part::SystemMenu && !frame::isTitleBarButton(part))
        return {};
    const QRect r = style()->subControlRect(QStyle::CC_TitleBar, &opt, subControlOf(part), this);
    return (opt.subControls & subControlOf(part)) && r.isValid() ? r : QRect();
}

bool FormFrame::partEnabled(Part part) const
{
    if (!drawn_ || !isEnabled())
        return false;
    // The same rules as the system menu's actions.
    switch (part) {
    case Part::Caption:
        return true;
    case Part::SystemMenu:
    case Part::Close:
        return systemMenuIcon_;
    case Part::Restore:
        return state_ != FrameState::Normal;
    case Part::Minimize:
        return minimizeIcon_ && state_ != FrameState::Minimized;
    case Part::Maximize:
        return maximizeIcon_ && state_ != FrameState::Maximized;
    default:
        return false;
    }
}

void FormFrame::pressPart(Part part)
{
    if (!partEnabled(part) || !partRect(part).isValid())
        return;
    if (part == Part::SystemMenu) {
        const QRect icon = partRect(part);
        showSystemMenu(mapToGlobal(QPoint(icon.left(), titleBarOption().rect.bottom() + 1)));
        return;
    }
    pressButton(part);
}
