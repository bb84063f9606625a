// Sections:
//   [construction]   the client widget
//   [properties]     caption, icon, border icons, active look, drawn or not
//   [metrics]        the caption's layout, margins, minimum size
//   [hit-testing]    which part of the frame lies under a point
//   [painting]       border and caption bar through the current style
//   [window states]  normal, minimised and maximised inside the parent
//   [mouse]          moving, sizing, title-bar buttons, double-click
//   [keyboard]       Move and Size through the keyboard controller
//   [system menu]    where it opens and what its commands do
//   [events]         hiding, close, parent, style, font, direction and
//                    language changes, the buttons' tool tips
//   [assistive technology]  title-bar parts without the mouse
//
// The title bar's parts and their rules live in TitleBarParts, their places
// in CaptionLayout, the geometry arithmetic in FrameGeometry, keyboard Move
// and Size in FrameKeyboard, the system menu in FrameMenu, the texts in
// FrameTexts.
#include "gui/internal/frame/FormFrame.h"

#include "gui/internal/frame/FrameMenu.h"
#include "gui/internal/frame/FrameTexts.h"
#include "gui/internal/platform/Contrast.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHintReturn>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

// ---- construction -------------------------------------------------------------------------------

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

// ---- properties ---------------------------------------------------------------------------------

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
        if (menu_)
            menu_->setShortcutsActive(false);
        unsetCursor();
    }
    drawn_ = on;
    setMouseTracking(on);
    if (on) {
        systemMenu();
        menu_->setShortcutsActive(true);
    }
    invalidateLayout();
    updateMenuState();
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
    invalidateLayout();
}

void FormFrame::setIcon(const QIcon& icon)
{
    icon_ = icon;
    if (!icon.isNull())
        setWindowIcon(icon);
    invalidateLayout();
}

void FormFrame::setBorderIcons(bool systemMenu, bool minimize, bool maximize)
{
    systemMenuIcon_ = systemMenu;
    minimizeIcon_ = minimize;
    maximizeIcon_ = maximize;
    updateMenuState();
    invalidateLayout();
}

void FormFrame::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    invalidateLayout();
}

// ---- metrics ------------------------------------------------------------------------------------

// Painting, hit-testing and every metric read this one layout, so what the
// user sees is exactly what the mouse hits. It is worked out on first use
// after a change; a width that changed without a resize event (a hidden
// frame's) counts as a change too.
const Frame::CaptionLayout& FormFrame::layout() const
{
    if (!layoutValid_ || layout_.option.rect.width() != std::max(0, width() - 2 * borderWidth())) {
        Frame::CaptionInput in;
        in.width = width();
        in.border = borderWidth();
        in.state = state_;
        in.icons = borderIcons();
        in.caption = caption_;
        in.icon = captionIcon();
        in.active = active_;
        layout_ = Frame::LayoutCaption(this, in);
        layoutValid_ = true;
        picture_.reset();
    }
    return layout_;
}

void FormFrame::invalidateLayout()
{
    layoutValid_ = false;
    picture_.reset();
    update();
}

QIcon FormFrame::captionIcon() const
{
    if (!icon_.isNull())
        return icon_;
    if (!QApplication::windowIcon().isNull())
        return QApplication::windowIcon();
    if (styleIcon_.isNull())
        styleIcon_ = style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, this);
    return styleIcon_;
}

int FormFrame::borderWidth() const
{
    if (!drawn_)
        return 0;
    // Thinner than this the sizing border cannot be grabbed.
    return std::max(4, style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this));
}

QMargins FormFrame::frameMargins() const
{
    if (!drawn_)
        return {};
    const int b = borderWidth();
    return QMargins(b, b + layout().height(), b, b);
}

QSize FormFrame::minimumFrameSize() const
{
    if (!drawn_)
        return QSize(0, 0);
    const QMargins m = frameMargins();
    return QSize(layout().minimumWidth, m.top() + m.bottom()).expandedTo(minimumSize());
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

// ---- hit-testing --------------------------------------------------------------------------------

FormFrame::Part FormFrame::hitTest(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return Part::Outside;
    if (!drawn_)
        return Part::Client;

    const Frame::CaptionLayout& l = layout();
    if (const Part part = l.partAt(pos); part != Part::Outside)
        return part;
    // A corner reaches along its two edges as far as the caption is high.
    return Frame::BorderPartAt(pos, size(), borderWidth(), l.height());
}

// ---- painting -----------------------------------------------------------------------------------

void FormFrame::paintEvent(QPaintEvent*)
{
    // A host dragged down to a pixel or two leaves no room for a frame:
    // nothing to paint.
    if (!drawn_ || width() < 2 * borderWidth() || height() < 2 * borderWidth())
        return;
    QStylePainter painter(this);
    paintBorder(painter);
    paintCaption(painter);
}

void FormFrame::paintBorder(QPainter& painter)
{
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = borderWidth();
    frame.midLineWidth = 0;
    // The border's inner line is the palette's light shade, which a flat
    // scheme may make the window's own colour: it keeps a faint edge.
    frame.palette.setColor(QPalette::Light, layout().borderLight);
    if (active_)
        frame.state |= QStyle::State_Active;
    else
        frame.state &= ~QStyle::State_Active;
    style()->drawPrimitive(QStyle::PE_FrameWindow, &frame, &painter, this);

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
    style()->drawPrimitive(QStyle::PE_FrameWindow, &frame, &painter, this);
    painter.restore();
}

void FormFrame::paintCaption(QPainter& painter)
{
    const Frame::CaptionLayout& l = layout();
    if (l.bar.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    if (!picture_ || picture_->hovered != hovered_ || picture_->pressed != pressed_ ||
        picture_->image.devicePixelRatio() != dpr)
        picture_ = CaptionPicture{renderCaption(l), hovered_, pressed_};

    // The style's frame mask rounds the caption's corners: what the fill
    // would put outside its outline stays the border's.
    QStyleHintReturnMask mask;
    QRegion clip(l.bar);
    if (style()->styleHint(QStyle::SH_WindowFrame_Mask, &l.option, this, &mask) && !mask.region.isEmpty())
        clip &= mask.region;
    painter.setClipRegion(clip);
    painter.drawImage(l.bar.topLeft(), picture_->image);
    if (!l.text.isEmpty()) {
        painter.setFont(l.textFont);
        painter.setPen(l.colors.text);
        painter.drawText(l.label, Qt::TextSingleLine | l.textAlignment, l.text);
    }
}

// The caption bar as the style draws it with the current hover and press,
// into an image first, where the buttons' glyphs can be seen.
QImage FormFrame::renderCaption(const Frame::CaptionLayout& l) const
{
    QStyleOptionTitleBar bar = l.option;
    // A held button looks pressed only while the mouse is over it, so the
    // user sees that letting go elsewhere cancels.
    const Frame::TitleBarPart* pressed = Frame::TitleBarPartOf(pressed_);
    const Frame::TitleBarPart* hovered = Frame::TitleBarPartOf(hovered_);
    if (pressed) {
        if (hovered_ == pressed_) {
            bar.state |= QStyle::State_Sunken;
            bar.activeSubControls = pressed->control;
        }
    } else if (hovered && Frame::IsTitleBarButton(hovered_) &&
               style()->styleHint(QStyle::SH_TitleBar_AutoRaise, &bar, this)) {
        bar.state |= QStyle::State_MouseOver;
        bar.activeSubControls = hovered->control;
    }
    const qreal dpr = devicePixelRatioF();
    QImage image((QSizeF(bar.rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-bar.rect.topLeft());
    p.setFont(Frame::TitleFont());
    style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &p, this);
    redrawFadedGlyphs(p, image, bar, l.colors.text);
    return image;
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
    // Whether the style's glyph stands out from its face, and if not the
    // glyph drawn again: looked at once for each look a button can have.
    const auto redrawnGlyph = [&](const Frame::TitleBarPart& b, const QRect& r) -> std::optional<RedrawnGlyph> {
        // The face beside the glyph, inside the button's edge; the glyph in
        // the middle.
        const QColor face = pixel({r.left() + 3, r.center().y()});
        const QRect glyph = r.adjusted(3, 3, -3, -3);
        if (!face.isValid() || face.alpha() < 255)
            return std::nullopt;
        double seen = 1;
        for (int y = glyph.top(); y <= glyph.bottom(); ++y)
            for (int x = glyph.left(); x <= glyph.right(); ++x)
                if (const QColor c = pixel({x, y}); c.isValid())
                    seen = std::max(seen, ContrastRatio(c, face));
        if (seen >= kLineContrast)
            return std::nullopt;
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
        return RedrawnGlyph{face, shape};
    };
    const Frame::CaptionLayout& l = layout();
    for (const Frame::TitleBarPart& b : Frame::TitleBarParts()) {
        const QRect r = l.rect(b.part);
        if (b.part == Part::SystemMenu || !r.isValid() || r.width() < 8 || r.height() < 8)
            continue;
        const GlyphKey key{quintptr(style()), qRound(dpr * 100), l.colors.fill.rgba(),
                           text.rgba(),       int(b.control),    r.width(),
                           r.height(),        int(bar.state),    int(bar.activeSubControls)};
        auto it = glyphs_.find(key);
        if (it == glyphs_.end()) {
            if (glyphs_.size() >= 64)
                glyphs_.clear();
            it = glyphs_.emplace(key, redrawnGlyph(b, r)).first;
        }
        if (!it->second)
            continue;
        const QRect glyph = r.adjusted(3, 3, -3, -3);
        const QImage& shape = it->second->shape;
        painter.fillRect(glyph, it->second->face);
        const QSizeF logical = QSizeF(shape.size()) / shape.devicePixelRatio();
        painter.drawImage(
            QRectF(QPointF(glyph.center()) - QPointF(logical.width(), logical.height()) / 2 + QPointF(0.5, 0.5),
                   logical),
            shape);
    }
}

void FormFrame::resizeEvent(QResizeEvent*)
{
    invalidateLayout();
    layoutClient();
}

// ---- window states ------------------------------------------------------------------------------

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
    invalidateLayout();
    layoutClient();
    updateMenuState();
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
    // Minimised frames line up at the bottom of the parent where lines
    // begin (left, or right to left the right), the caption bar alone, as
    // child windows have always done, unless the user
    // moved one: it keeps that place for as long as the frame is drawn, kept
    // within reach when the parent shrinks.
    const QMargins m = frameMargins();
    const int h = m.top() + m.bottom();
    const int w =
        std::min(p->width(), std::max(style()->pixelMetric(QStyle::PM_MdiSubWindowMinimizedWidth, nullptr, this),
                                      minimumFrameSize().width()));
    if (minimizedPlace_)
        return keptReachable(QRect(*minimizedPlace_, QSize(w, h)));
    return QRect(isRightToLeft() ? p->width() - w : 0, p->height() - h, w, h);
}

// ---- mouse --------------------------------------------------------------------------------------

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
    return Frame::ResizedRect(start, edge, delta, minimumFrameSize(), maximumSize());
}

// The mouse position in parent coordinates, held inside the parent: the
// point the user grabbed never leaves it, so a dragged caption can always
// be grabbed again.
QPoint FormFrame::clampedToParent(const QPoint& globalPos) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return globalPos;
    return Frame::ClampedInto(p->mapFromGlobal(globalPos), p->rect());
}

void FormFrame::updateCursor(Part part)
{
    if (key_.active())
        return;
    if (state_ == FrameState::Normal && Frame::IsEdge(part))
        setCursor(Frame::CursorFor(part));
    else
        unsetCursor();
}

void FormFrame::setHovered(Part part)
{
    if (hovered_ == part)
        return;
    hovered_ = part;
    update(layout().bar);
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
        openSystemMenuAtIcon();
    } else if (Frame::IsTitleBarButton(part)) {
        pressed_ = hovered_ = part;
        update(layout().bar);
    } else if ((state_ == FrameState::Normal && (part == Part::Caption || Frame::IsEdge(part))) ||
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
        key_.mouseMoved(clampedToParent(event->globalPosition().toPoint()));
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
    update(layout().bar);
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
            menu_->menu()->hide();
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

// ---- keyboard -----------------------------------------------------------------------------------

void FormFrame::startKeyboardMove()
{
    if (drawn_ && state_ != FrameState::Maximized)
        key_.start(Frame::KeyboardMoveSize::Kind::Move);
}

void FormFrame::startKeyboardSize()
{
    if (drawn_ && state_ == FrameState::Normal)
        key_.start(Frame::KeyboardMoveSize::Kind::Size);
}

void FormFrame::endKeyboardMode(bool accept)
{
    key_.end(accept);
}

// A moved frame keeps the middle of its caption inside the parent, as a
// caption drag keeps the grabbed point there: the caption can always be
// reached again.
QRect FormFrame::keptReachable(const QRect& rect) const
{
    const QWidget* p = parentWidget();
    if (!p)
        return rect;
    return Frame::KeptReachable(rect, QPoint(rect.width() / 2, frameMargins().top() / 2), p->size());
}

void FormFrame::returnFrameTo(const QRect& geometry, std::optional<QPoint> minimizedPlace)
{
    if (state_ == FrameState::Minimized) {
        minimizedPlace_ = minimizedPlace;
        setGeometry(fittedRect(FrameState::Minimized));
    } else {
        userSetGeometry(geometry);
    }
}

void FormFrame::keyPressEvent(QKeyEvent* event)
{
    if (key_.keyPressed(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void FormFrame::focusOutEvent(QFocusEvent* event)
{
    // A popup (the system menu itself) borrows focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        endKeyboardMode(true);
    QWidget::focusOutEvent(event);
}

// ---- system menu --------------------------------------------------------------------------------

// The system menu is made the first time it is needed: when the frame starts
// drawing itself (its close shortcut lives there) or when a caller asks for
// it. A top-level form never needs it, and a menu with its icons costs start-up
// time and memory (the icons' files are probed through every image plugin).
QMenu* FormFrame::systemMenu()
{
    if (!menu_) {
        menu_ = new Frame::SystemMenu(this);
        connect(menu_, &Frame::SystemMenu::commandChosen, this, &FormFrame::runCommand);
        connect(menu_, &Frame::SystemMenu::menuKeyPressed, this, &FormFrame::openSystemMenuAtIcon);
        updateMenuState();
    }
    return menu_->menu();
}

void FormFrame::updateMenuState()
{
    if (menu_)
        menu_->setState(state_, borderIcons());
}

void FormFrame::runCommand(Frame::MenuItem item)
{
    switch (item) {
    case Frame::MenuItem::Restore:
        restore();
        break;
    case Frame::MenuItem::Move:
        startKeyboardMove();
        break;
    case Frame::MenuItem::Size:
        startKeyboardSize();
        break;
    case Frame::MenuItem::Minimize:
        applyState(FrameState::Minimized);
        break;
    case Frame::MenuItem::Maximize:
        applyState(FrameState::Maximized);
        break;
    case Frame::MenuItem::Close:
        emit closeRequested();
        break;
    }
}

void FormFrame::showSystemMenu(const QPoint& globalPos)
{
    if (!drawn_ || !systemMenuIcon_)
        return;
    systemMenu();
    menu_->popup(globalPos);
}

// Under the icon, its leading edge on the icon's (the left, or right to
// left the right), and moved sideways as far as needed to stay inside the
// host window, as the toolkit's own child windows open theirs.
QPoint FormFrame::systemMenuPlace(const QSize& menuSize) const
{
    const Frame::CaptionLayout& l = layout();
    QRect icon = l.rect(Part::SystemMenu);
    if (!icon.isValid())
        icon = QRect(isRightToLeft() ? l.bar.topRight() : l.bar.topLeft(), QSize(1, l.height()));
    const QPoint below = mapToGlobal(
        QPoint(isRightToLeft() ? icon.right() + 1 - menuSize.width() : icon.left(), l.bar.bottom() + 1));
    const QRect host(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    int x = below.x();
    if (menuSize.width() <= host.width())
        x = std::clamp(x, host.left(), host.right() + 1 - menuSize.width());
    return QPoint(x, below.y());
}

void FormFrame::openSystemMenuAtIcon()
{
    if (!drawn_ || !systemMenuIcon_)
        return;
    systemMenu();
    updateMenuState();
    const QSize size = menu_->preparedSize();
    // popup() takes the point as the menu's top-left corner in either
    // direction.
    menu_->popup(systemMenuPlace(size));
}

// ---- events -------------------------------------------------------------------------------------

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
        glyphs_.clear();
        if (menu_)
            menu_->styleChanged();
        [[fallthrough]];
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
        if (event->type() == QEvent::PaletteChange)
            glyphs_.clear();
        // The caption follows the style, the font, the colours and the
        // direction; minimised and maximised frames keep their place in the
        // parent with the new sizes.
        invalidateLayout();
        if (drawn_ && state_ != FrameState::Normal)
            setGeometry(fittedRect(state_));
        layoutClient();
        break;
    case QEvent::LanguageChange:
        // Translations were installed or removed: the menu's texts follow
        // (the tool tips and the parts' names are looked up when asked for).
        if (menu_)
            menu_->retranslate();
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
        if (const QString tip = Frame::PartToolTip(part); !tip.isEmpty()) {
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

// ---- assistive technology -----------------------------------------------------------------------

QRect FormFrame::partRect(Part part) const
{
    if (!drawn_)
        return {};
    return layout().rect(part);
}

bool FormFrame::partEnabled(Part part) const
{
    return drawn_ && isEnabled() && Frame::PartEnabled(part, state_, borderIcons());
}

void FormFrame::pressPart(Part part)
{
    if (!partEnabled(part) || !partRect(part).isValid())
        return;
    if (part == Part::SystemMenu)
        openSystemMenuAtIcon();
    else
        pressButton(part);
}
