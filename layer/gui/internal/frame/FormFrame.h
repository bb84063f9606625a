// The outer widget of a form. As a top-level window it is a plain widget and
// the window manager draws the frame; as a child window inside another
// window (docked) it draws and drives its own frame: sizing border, caption
// bar with the system-menu icon, caption text and minimise, maximise/restore
// and close buttons, all painted by the current QStyle.
//
// The frame runs no program code: everything the owner must decide (closing,
// bounds bookkeeping) leaves through signals. While drawn, its caption shows
// as active while the keyboard focus is inside it, as window frames do.
#pragma once

#include <QIcon>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QWidget>

#include "gui/internal/frame/CaptionLayout.h"
#include "gui/internal/frame/FrameGeometry.h"
#include "gui/internal/frame/FrameKeyboard.h"

#include <map>
#include <optional>
#include <tuple>

class QMenu;
class QPainter;

namespace Frame {
class SystemMenu;
}

class FormFrame : public QWidget, private Frame::MoveSizeTarget {
    Q_OBJECT

public:
    // What lies under a point of the frame, and the child-mode window
    // states (see FrameGeometry.h).
    using Part = Frame::Part;
    using FrameState = Frame::State;

    explicit FormFrame(QWidget* parent = nullptr);
    ~FormFrame() override;

    QWidget* client() const { return client_; }

    void setDrawnFrame(bool on);
    bool drawnFrame() const { return drawn_; }
    // Border and caption around the client; all zero unless the frame is drawn.
    QMargins frameMargins() const;
    // Where the client belongs: the rect inside frameMargins(). Exact even
    // while the frame is hidden, when Qt delays the resize event that lays
    // the client out until the frame is shown.
    QRect clientRect() const { return rect().marginsRemoved(frameMargins()); }
    // The smallest outer size a user resize may reach: border, caption
    // and its buttons with a little room for the text.
    QSize minimumFrameSize() const;

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    // A null icon shows the application icon.
    void setIcon(const QIcon& icon);
    // Without the system menu there is no icon and no button at all, as the
    // buttons belong to that menu; close always shows with the system menu.
    void setBorderIcons(bool systemMenu, bool minimize, bool maximize);
    // How the drawn caption shows; follows the keyboard focus by itself.
    void setActive(bool active);
    bool isActive() const { return active_; }

    // Child-mode window states; in top-level mode these do nothing.
    FrameState frameState() const { return state_; }
    void showNormalInParent();
    void showMinimizedInParent();
    void showMaximizedInParent();
    // The geometry that restoring brings back while minimised or maximised.
    QRect restoredGeometry() const;
    // The owner's place for the frame: taken at once while normal; while
    // minimised or maximised the frame keeps its fitted place and takes
    // this one when it is restored to normal.
    void setGeometryInParent(const QRect& rect);

    Part hitTest(const QPoint& pos) const;
    // Made on first use (the frame drawing itself needs it for Ctrl+F4).
    QMenu* systemMenu();
    void showSystemMenu(const QPoint& globalPos);
    // Keyboard move or size mode, as the system menu's Move and Size start.
    void startKeyboardMove();
    void startKeyboardSize();

    // For assistive technology, which reaches the drawn title bar without a
    // mouse: where a title-bar part lies (empty when the frame does not show
    // it), whether the system menu enables it, and pressing it as a click
    // does (the system-menu icon opens the menu).
    QRect partRect(Part part) const;
    bool partEnabled(Part part) const;
    void pressPart(Part part);

signals:
    void closeRequested();
    void userGeometryChanged(const QRect& outerRectInParent);
    // The child-mode state changed (assistive technology shows the buttons
    // of the new state).
    void windowStateChanged(Frame::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Move, Resize };

    // The caption's layout, worked out again after whatever changes it.
    const Frame::CaptionLayout& layout() const;
    void invalidateLayout();
    Frame::BorderIcons borderIcons() const { return {systemMenuIcon_, minimizeIcon_, maximizeIcon_}; }
    QIcon captionIcon() const;
    int borderWidth() const;
    void paintBorder(QPainter& painter);
    void paintCaption(QPainter& painter);
    QImage renderCaption(const Frame::CaptionLayout& l) const;
    void redrawFadedGlyphs(QPainter& painter, const QImage& image, const QStyleOptionTitleBar& bar,
                           const QColor& text) const;
    void layoutClient();
    void updateCursor(Part part);
    void setHovered(Part part);
    void pressButton(Part part);
    void runCommand(Frame::MenuItem item);
    void applyState(FrameState state);
    void restore();
    void giveBackFocus();
    QRect fittedRect(FrameState state) const;
    void userSetGeometry(const QRect& rect);
    void userMove(const QRect& rect);
    QRect resizedRect(const QRect& start, Part edge, const QPoint& delta) const;
    QPoint clampedToParent(const QPoint& globalPos) const;
    QRect keptReachable(const QRect& rect) const;
    // Where the system menu opens: under its icon, starting at the icon's
    // leading edge, inside the host window.
    QPoint systemMenuPlace(const QSize& menuSize) const;
    void openSystemMenuAtIcon();
    void updateMenuState();
    void watchParent();
    void endKeyboardMode(bool accept);

    // Frame::MoveSizeTarget
    QWidget* moveSizeWidget() override { return this; }
    QRect frameGeometry() const override { return geometry(); }
    std::optional<QPoint> frameMinimizedPlace() const override { return minimizedPlace_; }
    void moveFrameTo(const QRect& rect) override { userMove(keptReachable(rect)); }
    QRect frameResized(const QRect& start, Part edge, const QPoint& delta) const override
    {
        return resizedRect(start, edge, delta);
    }
    void resizeFrameTo(const QRect& rect) override { userSetGeometry(rect); }
    void returnFrameTo(const QRect& geometry, std::optional<QPoint> minimizedPlace) override;

    QWidget* client_;
    Frame::SystemMenu* menu_ = nullptr;

    bool drawn_ = false;
    QMetaObject::Connection focusWatch_;
    bool active_ = true;
    bool systemMenuIcon_ = true;
    bool minimizeIcon_ = true;
    bool maximizeIcon_ = true;
    QString caption_;
    QIcon icon_;
    mutable QIcon styleIcon_;

    mutable Frame::CaptionLayout layout_;
    mutable bool layoutValid_ = false;
    // The caption as last drawn, for the hover and press it was drawn with:
    // repainting the same caption draws the image again.
    struct CaptionPicture {
        QImage image;
        Part hovered = Part::Outside;
        Part pressed = Part::Outside;
    };
    mutable std::optional<CaptionPicture> picture_;
    // A button's glyph drawn again where the style's does not stand out, for
    // each look a button has had: style, scale, caption colours, the
    // button's sub-control and size, the option's state and active part.
    struct RedrawnGlyph {
        QColor face;
        QImage shape;
    };
    using GlyphKey = std::tuple<quintptr, int, QRgb, QRgb, int, int, int, int, int>;
    mutable std::map<GlyphKey, std::optional<RedrawnGlyph>> glyphs_;

    FrameState state_ = FrameState::Normal;
    QRect normalGeometry_;
    // Whether a minimised frame was maximised before: restoring goes back there.
    bool maximizedBeforeMinimize_ = false;
    // Where the user moved the minimised frame; unset, it sits at the
    // bottom corner of the parent where lines begin (left, or right to left
    // the right).
    std::optional<QPoint> minimizedPlace_;
    // Where the focus was in the client when the frame was minimised.
    QPointer<QWidget> focusBeforeMinimize_;
    QPointer<QWidget> watchedParent_;

    // A title-bar button is armed by a press and fires only when the release
    // lands on the same button; hovered_ decides whether it looks pressed.
    Part pressed_ = Part::Outside;
    Part hovered_ = Part::Outside;

    Drag drag_ = Drag::None;
    Part dragEdge_ = Part::Outside;
    QPoint dragStartInParent_;
    QRect dragStartGeometry_;

    // Keyboard Move or Size, as the system menu starts them.
    Frame::KeyboardMoveSize key_{*this};
};
