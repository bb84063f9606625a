// Sections:
//   [items]    the tree's interface and its nodes
//   [events]   the toolkit's item-view events put into the tree's terms
#include "gui/internal/TreeAccessible.h"

#include "gui/internal/AccessibleObject.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace accessible {

namespace {

// [items] -------------------------------------------------------------------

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

// [events] ------------------------------------------------------------------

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

}  // namespace

QAccessibleInterface* makeTreeInterface(QTreeWidget* tree)
{
    return new TreeAccessible(tree);
}

void installTreeEventFilter()
{
    previousHandler = QAccessible::installUpdateHandler(&filterEvent);
}

}  // namespace accessible
