// Sections:
//   [icons]   a maximise icon made like the style's minimise icon
//   [menu]    the frame's system menu, its actions and their state
#include "gui/internal/FrameMenu.h"

#include "gui/internal/FormFrame.h"
#include "gui/internal/FrameTexts.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <utility>
#include <vector>

// [icons] -------------------------------------------------------------------

namespace frame {

QIcon maximizeIconLike(const QIcon& minimize)
{
    const QList<QSize> sizes = minimize.availableSizes();
    if (sizes.isEmpty())
        return {};
    QImage img = minimize.pixmap(sizes.first()).toImage().convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    const auto clear = [&img](int x, int y) { return qAlpha(img.pixel(x, y)) < 128; };
    // The bar: the first opaque pixels down the middle column below a clear one.
    const int cx = w / 2;
    int y = h / 2;
    while (y > 0 && !clear(cx, y))
        --y;
    const int startY = y;
    while (y < h && clear(cx, y))
        ++y;
    const int barTop = y;
    while (y < h && !clear(cx, y))
        ++y;
    const int barHeight = y - barTop;
    if (!clear(cx, startY) || barTop >= h || barHeight <= 0)
        return {};
    const QRgb ink = img.pixel(cx, barTop);
    // The inside of the outline: the clear pixels reached from above the bar.
    QRect inside;
    std::vector<bool> seen(std::size_t(w) * std::size_t(h));
    std::vector<QPoint> todo{{cx, startY}};
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
            return {};  // open to the edge: no outline around the bar
        const std::size_t i = std::size_t(p.y()) * std::size_t(w) + std::size_t(p.x());
        if (seen[i] || !clear(p.x(), p.y()))
            continue;
        seen[i] = true;
        inside |= QRect(p, QSize(1, 1));
        todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
    }
    const QRect glyph = inside.adjusted(1, 1, -1, -1);
    if (glyph.width() < 3 || glyph.height() < barHeight + 2)
        return {};
    for (int gy = inside.top(); gy <= inside.bottom(); ++gy)
        for (int gx = inside.left(); gx <= inside.right(); ++gx)
            img.setPixel(gx, gy, qRgba(0, 0, 0, 0));
    for (int gy = glyph.top(); gy <= glyph.bottom(); ++gy)
        for (int gx = glyph.left(); gx <= glyph.right(); ++gx)
            if (gy < glyph.top() + barHeight || gy == glyph.bottom() || gx == glyph.left() || gx == glyph.right())
                img.setPixel(gx, gy, ink);
    return QIcon(QPixmap::fromImage(img));
}

}  // namespace frame

// [menu] --------------------------------------------------------------------

// The system menu is made the first time it is needed: when the frame starts
// drawing itself (its close shortcut lives there) or when a caller asks for
// it. A top-level form never needs it, and a menu with its icons costs start-up
// time and memory (the icons' files are probed through every image plugin).
QMenu* FormFrame::systemMenu()
{
    if (menu_)
        return menu_;
    menu_ = new QMenu(this);
    restoreAction_ = menu_->addAction(frame::menuText(frame::MenuItem::Restore), this, [this] { restore(); });
    moveAction_ = menu_->addAction(frame::menuText(frame::MenuItem::Move), this, [this] { startKeyboardMove(); });
    sizeAction_ = menu_->addAction(frame::menuText(frame::MenuItem::Size), this, [this] { startKeyboardSize(); });
    minimizeAction_ = menu_->addAction(frame::menuText(frame::MenuItem::Minimize), this,
                                       [this] { applyState(FrameState::Minimized); });
    maximizeAction_ = menu_->addAction(frame::menuText(frame::MenuItem::Maximize), this,
                                       [this] { applyState(FrameState::Maximized); });
    menu_->addSeparator();
    closeAction_ =
        menu_->addAction(frame::menuText(frame::MenuItem::Close), this, [this] { emit closeRequested(); });
    // Ctrl+F4 closes a child window, as in multi-document programs; Alt+F4
    // stays with the top-level window around it. As a top-level window the
    // window manager handles closing, so the frame adds the action to
    // itself only while it draws its own frame.
    closeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    closeAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Alt+Minus opens a child window's system menu from the keyboard, as in
    // multi-document programs; the window manager keeps Alt+Space for the
    // top-level window's own menu.
    menuKeyAction_ = new QAction(this);
    menuKeyAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Minus));
    menuKeyAction_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(menuKeyAction_, &QAction::triggered, this,
            [this] { showSystemMenu(mapToGlobal(QPoint(0, frameMargins().top()))); });
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        updateMenuIcons();
        updateMenuActions();
    });
    updateMenuActions();
    return menu_;
}

// The items' texts again after the language changed.
void FormFrame::updateMenuTexts()
{
    if (!menu_)
        return;
    const std::pair<QAction*, frame::MenuItem> items[] = {
        {restoreAction_, frame::MenuItem::Restore},   {moveAction_, frame::MenuItem::Move},
        {sizeAction_, frame::MenuItem::Size},         {minimizeAction_, frame::MenuItem::Minimize},
        {maximizeAction_, frame::MenuItem::Maximize}, {closeAction_, frame::MenuItem::Close},
    };
    for (const auto& [action, item] : items)
        action->setText(frame::menuText(item));
}

// The style's icons go on when the menu is first shown, and again after a
// style change.
void FormFrame::updateMenuIcons()
{
    if (!menu_ || menuIconsSet_)
        return;
    QStyle* s = style();
    const QIcon minimize = s->standardIcon(QStyle::SP_TitleBarMinButton, nullptr, this);
    QIcon maximize = s->standardIcon(QStyle::SP_TitleBarMaxButton, nullptr, this);
    // A style may draw its own small title-bar icons but leave maximise to
    // the common set, larger and in another colour; the menu then shows
    // one made like its minimise icon.
    if (maximize.availableSizes() != minimize.availableSizes())
        if (const QIcon made = frame::maximizeIconLike(minimize); !made.isNull())
            maximize = made;
    restoreAction_->setIcon(s->standardIcon(QStyle::SP_TitleBarNormalButton, nullptr, this));
    minimizeAction_->setIcon(minimize);
    maximizeAction_->setIcon(maximize);
    closeAction_->setIcon(s->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    menuIconsSet_ = true;
}

void FormFrame::updateMenuActions()
{
    if (!menu_)
        return;
    const bool normal = state_ == FrameState::Normal;
    restoreAction_->setEnabled(!normal);
    moveAction_->setEnabled(state_ != FrameState::Maximized);
    sizeAction_->setEnabled(normal);
    minimizeAction_->setEnabled(minimizeIcon_ && state_ != FrameState::Minimized);
    maximizeAction_->setEnabled(maximizeIcon_ && state_ != FrameState::Maximized);
    closeAction_->setEnabled(systemMenuIcon_);
}

void FormFrame::showSystemMenu(const QPoint& globalPos)
{
    if (!drawn_ || !systemMenuIcon_)
        return;
    // popup() rather than exec(): no nested event loop runs inside a mouse
    // handler of ours. aboutToShow brings the actions up to date.
    systemMenu()->popup(globalPos);
}
