// Sections:
//   [title bar]   the drawn caption bar and its buttons as accessible objects
//   [frame]       a form as a window, with the title bar while it is drawn
//   [tree]        the tree view's nodes as nested tree items
//   [events]      the toolkit's item-view events put into the tree's terms
//   [install]
//
// The title bar, its buttons and the tree's items are not widgets, so the
// toolkit's accessible cache knows them only by id. Their owners (the frame's
// and the tree's interfaces) make them on first use and delete them with
// themselves. An object that goes away while the owner lives (a button the
// window state hides, the whole title bar when the form floats) is announced
// as destroyed, marked invalid so that a client still holding it gets an
// error instead of an answer, and deleted at the owner's next update: never
// from inside one of its own calls (a press can hide the pressed button).
#include "gui/internal/Accessibility.h"

#include "gui/internal/FormFrame.h"
#include "gui/internal/FormShell.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Part = FormFrame::Part;

QRect toGlobal(const QWidget* widget, const QRect& local)
{
    return local.isValid() ? QRect(widget->mapToGlobal(local.topLeft()), local.size()) : QRect();
}

QWindow* windowOf(const QWidget* widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// Deletes an interface the cache knows by id, if it still does.
void dropInterface(QAccessible::Id& id)
{
    if (id && QAccessible::accessibleInterface(id))
        QAccessible::deleteAccessibleInterface(id);
    id = 0;
}

// One of our objects that is not a widget: valid while its owner says so.
class VirtualAccessible : public QAccessibleInterface {
public:
    bool isValid() const override { return alive_ && stillThere(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // Announced as destroyed while still answering, then invalid for good.
    void retire()
    {
        if (!alive_)
            return;
        if (isValid()) {
            QAccessibleEvent gone(this, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        alive_ = false;
    }

protected:
    virtual bool stillThere() const = 0;

private:
    bool alive_ = true;
};

class FrameAccessible;

FrameAccessible* frameInterface(FormFrame* frame);

// [title bar] ----------------------------------------------------------------

class TitleButtonAccessible final : public VirtualAccessible, public QAccessibleActionInterface {
public:
    TitleButtonAccessible(FormFrame* frame, Part part) : frame_(frame), part_(part) {}

    Part part() const { return part_; }

    QWindow* window() const override { return windowOf(frame_); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QRect rect() const override { return frame_ ? toGlobal(frame_, frame_->partRect(part_)) : QRect(); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        switch (part_) {
        case Part::SystemMenu:
            return QStringLiteral("System menu");
        case Part::Minimize:
            return QStringLiteral("Minimize");
        case Part::Maximize:
            return QStringLiteral("Maximize");
        case Part::Restore:
            return QStringLiteral("Restore");
        case Part::Close:
            return QStringLiteral("Close");
        default:
            return {};
        }
    }

    QAccessible::Role role() const override
    {
        return part_ == Part::SystemMenu ? QAccessible::ButtonMenu : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!frame_)
            return s;
        s.disabled = !frame_->partEnabled(part_);
        s.invisible = !frame_->isVisible();
        s.hasPopup = part_ == Part::SystemMenu;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override
    {
        if (action != pressAction() || !isValid())
            return;
        // The press may hide this button or the whole frame: nothing of this
        // object is read afterwards.
        frame_->pressPart(part_);
    }

protected:
    bool stillThere() const override { return frame_ && frame_->partRect(part_).isValid(); }

private:
    QPointer<FormFrame> frame_;
    Part part_;
};

class TitleBarAccessible final : public VirtualAccessible {
public:
    explicit TitleBarAccessible(FormFrame* frame) : frame_(frame) {}

    QWindow* window() const override { return windowOf(frame_); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(frame_); }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QRect rect() const override { return frame_ ? toGlobal(frame_, frame_->partRect(Part::Caption)) : QRect(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && frame_ ? frame_->caption() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::TitleBar; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !frame_ || !frame_->isVisible();
        s.active = frame_ && frame_->isActive();
        return s;
    }

protected:
    bool stillThere() const override { return frame_ && frame_->drawnFrame(); }

private:
    QPointer<FormFrame> frame_;
};

// [frame] --------------------------------------------------------------------

class FrameAccessible;

// Tells the frame's interface what changes under it: caption, window state,
// drawn frame (which follows a change of parent) and enabled state.
class FrameWatcher final : public QObject {
public:
    FrameWatcher(FormFrame* frame, FrameAccessible* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameAccessible* owner_;
    QPointer<QObject> parentBefore_;
};

class FrameAccessible final : public QAccessibleWidget {
public:
    explicit FrameAccessible(FormFrame* frame)
        : QAccessibleWidget(frame, QAccessible::Window), watcher_(std::make_unique<FrameWatcher>(frame, this))
    {
    }

    // A form is a window while it is one and while it draws its own frame
    // (docked); floating in its shell, the shell is the window and the frame
    // is only the area inside it.
    QAccessible::Role role() const override { return floatsInShell() ? QAccessible::Client : QAccessible::Window; }

    bool floatsInShell() const { return frame() && !frame()->isWindow() && !frame()->drawnFrame(); }

    ~FrameAccessible() override
    {
        watcher_.reset();
        dropRetired();
        for (auto& entry : buttons_)
            dropInterface(entry.id);
        dropInterface(titleBar_);
    }

    // Null once the frame is being destroyed, when Qt still announces its
    // hiding: the FormFrame part is gone by then.
    FormFrame* frame() const { return qobject_cast<FormFrame*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && frame())
            return floatsInShell() ? QString() : frame()->caption();
        return QAccessibleWidget::text(t);
    }

    // A top-level form takes the focus by becoming the active window, which
    // gives the focus back to its focused control; the frame itself never
    // holds it.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (frame() && frame()->isWindow() && frame()->isEnabled() && !names.contains(setFocusAction()))
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == setFocusAction() && frame() && frame()->isWindow()) {
            if (frame()->isEnabled()) {
                frame()->raise();
                frame()->activateWindow();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    int childCount() const override { return (hasTitleBar() ? 1 : 0) + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (hasTitleBar()) {
            if (index == 0)
                return titleBar();
            --index;
        }
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        const bool bar = hasTitleBar();
        if (bar && titleBar_ && QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)) == titleBar_)
            return 0;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + (bar ? 1 : 0);
    }

    // The title bar's buttons, in the order they sit in the bar.
    std::vector<Part> shownButtons() const
    {
        std::vector<Part> parts;
        if (!frame())
            return parts;
        for (Part p : {Part::SystemMenu, Part::Minimize, Part::Restore, Part::Maximize, Part::Close})
            if (frame()->partRect(p).isValid())
                parts.push_back(p);
        return parts;
    }

    QAccessibleInterface* button(Part part) const
    {
        for (const auto& entry : buttons_)
            if (entry.part == part)
                return QAccessible::accessibleInterface(entry.id);
        auto* iface = new TitleButtonAccessible(frame(), part);
        buttons_.push_back({part, QAccessible::registerAccessibleInterface(iface)});
        return iface;
    }

    // Brings the title bar and its buttons in line with the frame and tells
    // clients what came and went.
    void update()
    {
        dropRetired();
        if (!frame())
            return;
        if (!frame()->drawnFrame()) {
            for (auto& entry : buttons_)
                retire(entry.id);
            buttons_.clear();
            retire(titleBar_);
            return;
        }
        const bool barIsNew = !titleBar_;
        QAccessibleInterface* bar = titleBar();
        if (barIsNew) {
            QAccessibleEvent created(bar, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
        const std::vector<Part> shown = shownButtons();
        for (auto it = buttons_.begin(); it != buttons_.end();) {
            if (std::find(shown.begin(), shown.end(), it->part) == shown.end()) {
                retire(it->id);
                it = buttons_.erase(it);
            } else {
                ++it;
            }
        }
        for (Part p : shown) {
            const bool known =
                std::any_of(buttons_.begin(), buttons_.end(), [p](const auto& e) { return e.part == p; });
            QAccessibleInterface* iface = button(p);
            if (!known && !barIsNew) {
                QAccessibleEvent created(iface, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            }
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent enabled(iface, changed);
            QAccessible::updateAccessibility(&enabled);
        }
    }

    void captionChanged()
    {
        if (!frame())
            return;
        QAccessibleEvent name(frame(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        if (QAccessibleInterface* bar = titleBar_ ? QAccessible::accessibleInterface(titleBar_) : nullptr;
            bar && bar->isValid()) {
            QAccessibleEvent barName(bar, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&barName);
        }
    }

private:
    struct ButtonEntry {
        Part part;
        QAccessible::Id id;
    };

    bool hasTitleBar() const { return frame() && frame()->drawnFrame(); }

    QAccessibleInterface* titleBar() const
    {
        if (titleBar_)
            return QAccessible::accessibleInterface(titleBar_);
        auto* iface = new TitleBarAccessible(frame());
        titleBar_ = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }

    void retire(QAccessible::Id& id)
    {
        if (!id)
            return;
        if (auto* iface = dynamic_cast<VirtualAccessible*>(QAccessible::accessibleInterface(id))) {
            iface->retire();
            retired_.push_back(id);
        }
        id = 0;
    }

    void dropRetired()
    {
        for (QAccessible::Id& id : retired_)
            dropInterface(id);
        retired_.clear();
    }

    // Made on first use by const queries, hence mutable.
    mutable QAccessible::Id titleBar_ = 0;
    mutable std::vector<ButtonEntry> buttons_;
    std::vector<QAccessible::Id> retired_;
    std::unique_ptr<FrameWatcher> watcher_;
};

FrameAccessible* frameInterface(FormFrame* frame)
{
    return frame ? dynamic_cast<FrameAccessible*>(QAccessible::queryAccessibleInterface(frame)) : nullptr;
}

QAccessibleInterface* TitleButtonAccessible::parent() const
{
    FrameAccessible* f = frameInterface(frame_);
    return f && f->childCount() > 0 && frame_->drawnFrame() ? f->child(0) : nullptr;
}

QAccessibleInterface* TitleBarAccessible::child(int index) const
{
    FrameAccessible* f = frameInterface(frame_);
    if (!f || !isValid())
        return nullptr;
    const std::vector<Part> parts = f->shownButtons();
    return index >= 0 && index < int(parts.size()) ? f->button(parts[std::size_t(index)]) : nullptr;
}

int TitleBarAccessible::childCount() const
{
    FrameAccessible* f = frameInterface(frame_);
    return f && isValid() ? int(f->shownButtons().size()) : 0;
}

int TitleBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* button = dynamic_cast<const TitleButtonAccessible*>(child);
    FrameAccessible* f = frameInterface(frame_);
    if (!button || !f || !button->isValid())
        return -1;
    const std::vector<Part> parts = f->shownButtons();
    const auto it = std::find(parts.begin(), parts.end(), button->part());
    return it == parts.end() ? -1 : int(it - parts.begin());
}

FrameWatcher::FrameWatcher(FormFrame* frame, FrameAccessible* owner) : owner_(owner)
{
    frame->installEventFilter(this);
    connect(frame, &FormFrame::windowStateChanged, this, [this] { owner_->update(); });
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing to tell while the frame is being destroyed: its FormFrame
    // part is gone and the cache drops its objects with it.
    auto* frame = qobject_cast<FormFrame*>(watched);
    if (!frame)
        return false;
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        parentBefore_ = frame->isWindow() ? static_cast<QObject*>(qApp) : frame->parentWidget();
        break;
    case QEvent::ParentChange: {
        // Docking and floating: the title bar comes or goes, the frame
        // joins its new parent's children and leaves the old one's.
        owner_->update();
        QAccessibleEvent joined(owner_, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&joined);
        if (parentBefore_)
            if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(parentBefore_)) {
                QAccessibleEvent reorder(old, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reorder);
            }
        parentBefore_.clear();
        break;
    }
    case QEvent::WindowTitleChange:
        owner_->captionChanged();
        break;
    case QEvent::EnabledChange:
        owner_->update();
        break;
    default:
        break;
    }
    return false;
}

// [tree] ---------------------------------------------------------------------

class TreeAccessible;

TreeAccessible* treeInterface(QTreeWidget* tree);

class TreeItemAccessible final : public VirtualAccessible {
public:
    TreeItemAccessible(QTreeWidget* tree, QTreeWidgetItem* item, const QModelIndex& index)
        : tree_(tree), item_(item), index_(index)
    {
    }

    QTreeWidgetItem* item() const { return isValid() ? item_ : nullptr; }
    // Whether this item is one of rows first..last under parent.
    bool isRow(const QModelIndex& parent, int first, int last) const
    {
        return index_.isValid() && index_.parent() == parent && index_.row() >= first && index_.row() <= last;
    }
    // Whether it is one of them or lies below one of them.
    bool covers(const QModelIndex& parent, int first, int last) const
    {
        for (QModelIndex i = index_; i.isValid(); i = i.parent())
            if (i.parent() == parent && i.row() >= first && i.row() <= last)
                return true;
        return false;
    }

    QWindow* window() const override { return windowOf(tree_); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return isValid() ? item_->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override;

    QRect rect() const override
    {
        if (!isValid())
            return {};
        return toGlobal(tree_->viewport(), tree_->visualItemRect(item_));
    }

    QString text(QAccessible::Text t) const override
    {
        // Read from the row each time: an edit made in place shows at once.
        return t == QAccessible::Name && isValid() ? item_->text(0) : QString();
    }

    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = item_->isSelected();
        s.focused = tree_->hasFocus() && tree_->currentItem() == item_;
        s.expandable = item_->childCount() > 0;
        s.expanded = s.expandable && item_->isExpanded();
        s.collapsed = s.expandable && !item_->isExpanded();
        s.editable = tree_->editTriggers() != QAbstractItemView::NoEditTriggers;
        bool shown = tree_->isVisible();
        for (QTreeWidgetItem* p = item_->parent(); p && shown; p = p->parent())
            shown = p->isExpanded();
        s.invisible = !shown;
        return s;
    }

protected:
    // The widget may be half destroyed (only its QWidget part left) while Qt
    // announces its hiding.
    bool stillThere() const override { return qobject_cast<QTreeWidget*>(tree_.data()) && index_.isValid(); }

private:
    QPointer<QTreeWidget> tree_;
    QTreeWidgetItem* item_;  // read only while index_ says the row exists
    QPersistentModelIndex index_;
};

class TreeAccessible final : public QAccessibleWidget {
public:
    explicit TreeAccessible(QTreeWidget* tree) : QAccessibleWidget(tree, QAccessible::Tree)
    {
        // The row texts and the rows themselves change under the items.
        QAbstractItemModel* model = tree->model();
        QObject::connect(model, &QAbstractItemModel::dataChanged, &guard_,
                         [this](const QModelIndex& from, const QModelIndex& to) { rowsChanged(from, to); });
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeRemoved, &guard_,
            [this](const QModelIndex& parent, int first, int last) { retireRows(parent, first, last); });
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &guard_, [this] { retireAll(); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &guard_, [this] { dropRetired(); });
        QObject::connect(model, &QAbstractItemModel::modelReset, &guard_, [this] { dropRetired(); });
    }

    ~TreeAccessible() override
    {
        for (QAccessible::Id id : items_)
            dropInterface(id);
    }

    // Null while the widget is being destroyed (see TreeItemAccessible).
    QTreeWidget* tree() const { return qobject_cast<QTreeWidget*>(object()); }

    // No header: the tree view never draws one.
    int childCount() const override { return tree() ? tree()->topLevelItemCount() : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return tree() ? itemInterface(tree()->topLevelItem(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const TreeItemAccessible*>(child);
        QTreeWidgetItem* row = item ? item->item() : nullptr;
        return row && !row->parent() ? tree()->indexOfTopLevelItem(row) : -1;
    }

    QAccessibleInterface* focusChild() const override
    {
        QTreeWidgetItem* current = tree() && tree()->hasFocus() ? tree()->currentItem() : nullptr;
        return current ? itemInterface(current) : nullptr;
    }

    TreeItemAccessible* itemInterface(QTreeWidgetItem* item) const
    {
        if (!item || !tree())
            return nullptr;
        if (const auto it = items_.constFind(item); it != items_.cend()) {
            if (auto* known = static_cast<TreeItemAccessible*>(QAccessible::accessibleInterface(*it));
                known && known->item() == item)
                return known;
            // A new row where a deleted one was: the old object is stale.
            QAccessible::Id stale = *it;
            items_.erase(it);
            dropInterface(stale);
        }
        auto* iface = new TreeItemAccessible(tree(), item, indexOf(item));
        items_.insert(item, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    // The item at a row as the view counts rows on screen, from the top.
    QTreeWidgetItem* itemAtVisualRow(int row) const
    {
        QTreeWidgetItem* item = row >= 0 && tree() ? tree()->topLevelItem(0) : nullptr;
        for (; item && row > 0; --row)
            item = tree()->itemBelow(item);
        return item;
    }

private:
    QModelIndex indexOf(QTreeWidgetItem* item) const
    {
        QTreeWidgetItem* parent = item->parent();
        if (!parent)
            return tree()->model()->index(tree()->indexOfTopLevelItem(item), 0);
        return tree()->model()->index(parent->indexOfChild(item), 0, indexOf(parent));
    }

    void rowsChanged(const QModelIndex& from, const QModelIndex& to)
    {
        for (const QAccessible::Id id : std::as_const(items_)) {
            auto* iface = static_cast<TreeItemAccessible*>(QAccessible::accessibleInterface(id));
            if (!iface || !iface->isValid())
                continue;
            if (iface->isRow(from.parent(), from.row(), to.row())) {
                QAccessibleEvent name(iface, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&name);
            }
        }
    }

    void retireRows(const QModelIndex& parent, int first, int last)
    {
        for (auto it = items_.begin(); it != items_.end();) {
            auto* iface = static_cast<TreeItemAccessible*>(QAccessible::accessibleInterface(*it));
            if (iface && iface->isValid() && !iface->covers(parent, first, last)) {
                ++it;
                continue;
            }
            if (iface)
                iface->retire();
            retired_.push_back(*it);
            it = items_.erase(it);
        }
    }

    void retireAll()
    {
        for (auto it = items_.begin(); it != items_.end(); it = items_.erase(it)) {
            if (auto* iface = static_cast<TreeItemAccessible*>(QAccessible::accessibleInterface(*it)))
                iface->retire();
            retired_.push_back(*it);
        }
    }

    void dropRetired()
    {
        for (QAccessible::Id& id : retired_)
            dropInterface(id);
        retired_.clear();
    }

    // Made on first use by const queries, hence mutable.
    mutable QHash<QTreeWidgetItem*, QAccessible::Id> items_;
    std::vector<QAccessible::Id> retired_;
    QObject guard_;  // ends the model connections with this object
};

TreeAccessible* treeInterface(QTreeWidget* tree)
{
    return tree ? dynamic_cast<TreeAccessible*>(QAccessible::queryAccessibleInterface(tree)) : nullptr;
}

QAccessibleInterface* TreeItemAccessible::parent() const
{
    TreeAccessible* t = treeInterface(tree_);
    if (!t || !isValid())
        return t;
    QTreeWidgetItem* p = item_->parent();
    return p ? static_cast<QAccessibleInterface*>(t->itemInterface(p)) : t;
}

QAccessibleInterface* TreeItemAccessible::child(int index) const
{
    TreeAccessible* t = treeInterface(tree_);
    return t && isValid() ? t->itemInterface(item_->child(index)) : nullptr;
}

int TreeItemAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* item = dynamic_cast<const TreeItemAccessible*>(child);
    QTreeWidgetItem* row = item ? item->item() : nullptr;
    return row && isValid() && row->parent() == item_ ? item_->indexOfChild(row) : -1;
}

// [events] -------------------------------------------------------------------

// The toolkit's item views announce focus and selection with a child number
// of their own (rows on screen, counted after a column header, hidden or
// not). The tree's interface numbers its children differently, so those
// events are put into its terms here before they reach the clients.
QAccessible::UpdateHandler previousHandler = nullptr;

void forward(QAccessibleEvent* event);

void filterEvent(QAccessibleEvent* event)
{
    auto* tree = qobject_cast<QTreeWidget*>(event->object());
    TreeAccessible* iface = tree && event->child() >= 0 ? treeInterface(tree) : nullptr;
    if (!iface) {
        forward(event);
        return;
    }
    const int columns = std::max(1, tree->columnCount());
    QTreeWidgetItem* item = iface->itemAtVisualRow(event->child() / columns - 1);
    TreeItemAccessible* target = iface->itemInterface(item);
    if (!target)
        return;
    switch (event->type()) {
    case QAccessible::Focus:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::NameChanged: {
        QAccessibleEvent translated(target, event->type());
        forward(&translated);
        break;
    }
    case QAccessible::StateChanged: {
        QAccessibleStateChangeEvent translated(target,
                                               static_cast<QAccessibleStateChangeEvent*>(event)->changedStates());
        forward(&translated);
        break;
    }
    default:
        // Anything else about one row would name the wrong object.
        break;
    }
}

void forward(QAccessibleEvent* event)
{
    QAccessible::installUpdateHandler(previousHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&filterEvent);
}

// [install] ------------------------------------------------------------------

// The application's windows, without the window a docked form floats in:
// that window is kept hidden for the form's next Float, and a client should
// see the form inside the host only.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> list = windows();
        return index >= 0 && index < int(list.size()) ? list[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> list = windows();
        const auto it = std::find(list.begin(), list.end(), child);
        return it == list.end() ? -1 : int(it - list.begin());
    }

private:
    std::vector<QAccessibleInterface*> windows() const
    {
        std::vector<QAccessibleInterface*> list;
        for (int i = 0; i < QAccessibleApplication::childCount(); ++i) {
            QAccessibleInterface* c = QAccessibleApplication::child(i);
            auto* shell = c ? qobject_cast<FormShell*>(c->object()) : nullptr;
            if (c && !(shell && shell->isHidden()))
                list.push_back(c);
        }
        return list;
    }
};

// Tells clients that the application's list of windows changed when a
// form's shell hides (Dock) or shows (Float).
class ShellWatcher final : public QObject {
public:
    explicit ShellWatcher(QObject* shell) : QObject(shell) { shell->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            if (QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp)) {
                QAccessibleEvent reorder(app, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reorder);
            }
        return false;
    }
};

// The window an owned form floats in: a window named by the form's caption.
class ShellAccessible final : public QAccessibleWidget {
public:
    explicit ShellAccessible(QWidget* shell) : QAccessibleWidget(shell, QAccessible::Window)
    {
        if (!shell->findChild<ShellWatcher*>(QString(), Qt::FindDirectChildrenOnly))
            new ShellWatcher(shell);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* makeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("QApplication") && object == qApp)
        return new ApplicationAccessible;
    if (className == QLatin1String("FormShell"))
        if (auto* shell = qobject_cast<FormShell*>(object))
            return new ShellAccessible(shell);
    if (className == QLatin1String("FormFrame"))
        if (auto* frame = qobject_cast<FormFrame*>(object))
            return new FrameAccessible(frame);
    // The tree view is the layer's only tree widget.
    if (className == QLatin1String("QTreeWidget"))
        if (auto* tree = qobject_cast<QTreeWidget*>(object))
            return new TreeAccessible(tree);
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&makeInterface);
    previousHandler = QAccessible::installUpdateHandler(&filterEvent);
}
