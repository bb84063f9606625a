// The system menu of a drawn frame: Restore, Move, Size, Minimise,
// Maximise and Close with the style's title-bar icons, Ctrl+F4 for Close and
// Alt+Minus for the menu itself. It gives its commands back as signals and
// enables them by the rules of TitleBarParts, so it knows nothing of the
// frame but the widget it sits on.
#pragma once

#include "gui/internal/frame/TitleBarParts.h"

#include <QIcon>
#include <QObject>

#include <array>

class QAction;
class QMenu;
class QWidget;

namespace Frame {

class SystemMenu final : public QObject {
    Q_OBJECT

public:
    // The menu is made on `frame`, whose style gives the icons.
    explicit SystemMenu(QWidget* frame);

    QMenu* menu() const { return menu_; }
    // Ctrl+F4 and Alt+Minus work only while the frame draws itself; as a
    // top-level window the window manager has those keys.
    void setShortcutsActive(bool on);
    void setState(State state, const BorderIcons& icons);
    void retranslate();
    // The style's icons go on again when the menu next shows.
    void styleChanged() { iconsSet_ = false; }
    // The menu's size as it will show, its icons on.
    QSize preparedSize();
    void popup(const QPoint& globalPos);

signals:
    void commandChosen(Frame::MenuItem item);
    // Alt+Minus: the frame opens the menu where it belongs.
    void menuKeyPressed();

private:
    void updateIcons();
    QAction* action(MenuItem item) const { return actions_[std::size_t(item)]; }

    QWidget* frame_;
    QMenu* menu_;
    std::array<QAction*, 6> actions_{};
    QAction* menuKey_;
    State state_ = State::Normal;
    BorderIcons icons_;
    bool iconsSet_ = false;
};

// A maximise icon in the family of a minimise icon drawn as a bar inside a
// closed outline: the outline stays, the bar becomes a window outline with a
// title as thick as the bar, in the bar's colour. A null icon when the
// minimise icon is not of that kind.
QIcon MaximizeIconLike(const QIcon& minimize);

}  // namespace Frame
