// Sections:
//   [menu]    the menu, its actions and their state
//   [icons]   a maximise icon made like the style's minimise icon
#include "gui/internal/frame/FrameMenu.h"

#include "gui/internal/frame/FrameTexts.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <vector>

namespace Frame {

// ---- menu ---------------------------------------------------------------------------------------

namespace {
constexpr std::array<MenuItem, 6> kItems{MenuItem::Restore,  MenuItem::Move,     MenuItem::Size,
                                         MenuItem::Minimize, MenuItem::Maximize, MenuItem::Close};
}  // namespace

SystemMenu::SystemMenu(QWidget* frame) : QObject(frame), frame_(frame), menu_(new QMenu(frame))
{
    for (MenuItem item : kItems) {
        if (item == MenuItem::Close)
            menu_->addSeparator();
        actions_[std::size_t(item)] =
            menu_->addAction(MenuText(item), this, [this, item] { emit commandChosen(item); });
    }
    // Ctrl+F4 closes a child window, as in multi-document programs; Alt+F4
    // stays with the top-level window around it.
    action(MenuItem::Close)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    action(MenuItem::Close)->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Alt+Minus opens a child window's system menu from the keyboard, as in
    // multi-document programs; the window manager keeps Alt+Space for the
    // top-level window's own menu.
    menuKey_ = new QAction(this);
    menuKey_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Minus));
    menuKey_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(menuKey_, &QAction::triggered, this, &SystemMenu::menuKeyPressed);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        updateIcons();
        setState(state_, icons_);
    });
}

void SystemMenu::setShortcutsActive(bool on)
{
    for (QAction* a : {action(MenuItem::Close), menuKey_}) {
        if (on)
            frame_->addAction(a);
        else
            frame_->removeAction(a);
    }
}

void SystemMenu::setState(State state, const BorderIcons& icons)
{
    state_ = state;
    icons_ = icons;
    for (MenuItem item : kItems)
        action(item)->setEnabled(CommandEnabled(item, state, icons));
}

void SystemMenu::retranslate()
{
    for (MenuItem item : kItems)
        action(item)->setText(MenuText(item));
}

QSize SystemMenu::preparedSize()
{
    updateIcons();
    menu_->ensurePolished();
    return menu_->sizeHint();
}

void SystemMenu::popup(const QPoint& globalPos)
{
    // popup() rather than exec(): no nested event loop runs inside a mouse
    // handler of the frame. aboutToShow brings the actions up to date.
    menu_->popup(globalPos);
}

// The style's icons go on when the menu is first shown, and again after a
// style change.
void SystemMenu::updateIcons()
{
    if (iconsSet_)
        return;
    // The buttons' icons, from the parts' table.
    QStyle* s = frame_->style();
    for (const TitleBarPart& p : TitleBarParts())
        if (p.command)
            action(*p.command)->setIcon(s->standardIcon(p.icon, nullptr, frame_));
    // A style may draw its own small title-bar icons but leave maximise to
    // the common set, larger and in another colour; the menu then shows
    // one made like its minimise icon.
    const QIcon minimize = action(MenuItem::Minimize)->icon();
    if (action(MenuItem::Maximize)->icon().availableSizes() != minimize.availableSizes())
        if (const QIcon made = MaximizeIconLike(minimize); !made.isNull())
            action(MenuItem::Maximize)->setIcon(made);
    iconsSet_ = true;
}

// ---- icons --------------------------------------------------------------------------------------

QIcon MaximizeIconLike(const QIcon& minimize)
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

}  // namespace Frame
