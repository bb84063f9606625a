// Sections:
//   [items]    the tree's interface and its nodes
//   [events]   the toolkit's item-view events put into the tree's terms
#include "gui/internal/accessibility/TreeAccessible.h"

#include "gui/internal/accessibility/AccessibleObject.h"
#include "gui/internal/accessibility/AtspiEvents.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace Accessibility {

namespace {

// ---- items --------------------------------------------------------------------------------------

class TreeAccessible;

TreeAccessible* TreeInterface(QTreeWidget* tree);

// A node: the row it shows in, a child of the tree, also a cell of the
// tree read as a table. Its actions do what a click or a key does to it.
class TreeItemAccessible final : public VirtualAccessible,
                                 public QAccessibleActionInterface,
                                 public QAccessibleTableCellInterface {
public:
    TreeItemAccessible(QTreeWidget* tree, QTreeWidgetItem* item, const QModelIndex& index)
        : tree_(tree), item_(item), index_(index)
    {
    }

    static QString expandAction() { return QStringLiteral("Expand"); }
    static QString collapseAction() { return QStringLiteral("Collapse"); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // Focus (as a click on the row: the tree takes the focus and the node
    // becomes the current, selected one), and the expand or collapse its
    // button offers.
    QStringList actionNames() const override
    {
        QStringList names;
        if (!isValid() || !tree_->isEnabled())
            return names;
        names << setFocusAction();
        if (item_->childCount() > 0)
            names << (item_->isExpanded() ? collapseAction() : expandAction());
        return names;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override
    {
        if (!actionNames().contains(action))
            return;
        QTreeWidget* tree = tree_;
        if (action == setFocusAction()) {
            tree->setFocus(Qt::MouseFocusReason);
            tree->setCurrentItem(item_);
            tree->scrollToItem(item_);
        } else if (action == expandAction()) {
            tree->expandItem(item_);
        } else if (action == collapseAction()) {
            tree->collapseItem(item_);
        }
    }

    // The row it shows in, counted from the top as the view shows rows;
    // -1 while an ancestor is collapsed.
    int rowIndex() const override;
    int columnIndex() const override { return 0; }
    int rowExtent() const override { return 1; }
    int columnExtent() const override { return 1; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    bool isSelected() const override { return isValid() && selected(); }
    QAccessibleInterface* table() const override;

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

    QWindow* window() const override { return WindowOf(tree_); }
    QAccessibleInterface* parent() const override;
    // The rows are the tree's children, as a screen reader expects of a
    // tree: a node's own children are rows below it.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        return ToGlobal(tree_->viewport(), tree_->visualItemRect(item_));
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
        s.selected = selected();
        s.focused = tree_->hasFocus() && tree_->currentItem() == item_;
        s.expandable = item_->childCount() > 0;
        s.expanded = s.expandable && item_->isExpanded();
        s.collapsed = s.expandable && !item_->isExpanded();
        s.editable = tree_->editTriggers() != QAbstractItemView::NoEditTriggers;
        s.invisible = !tree_->isVisible() || !shownInTree();
        return s;
    }

    // Whether every ancestor is expanded.
    bool shownInTree() const
    {
        for (QTreeWidgetItem* p = item_->parent(); p; p = p->parent())
            if (!p->isExpanded())
                return false;
        return true;
    }

protected:
    // The widget may be half destroyed (only its QWidget part left) while Qt
    // announces its hiding.
    bool stillThere() const override { return qobject_cast<QTreeWidget*>(tree_.data()) && index_.isValid(); }

private:
    // From the selection model, which the view's selection events follow:
    // the item's own flag is brought up to date only after those events.
    bool selected() const { return tree_->selectionModel()->isSelected(index_); }

private:
    QPointer<QTreeWidget> tree_;
    QTreeWidgetItem* item_;  // read only while index_ says the row exists
    QPersistentModelIndex index_;
};

// The tree: the rows the view shows as its children, and a table of one
// column of those rows, through which a client selects a node and reads the
// selected one. Selecting a row does what the arrow keys do: the node
// becomes the current one, which selects it.
class TreeAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TreeAccessible(QTreeWidget* tree) : QAccessibleWidget(tree, QAccessible::Tree)
    {
        QObject::connect(tree, &QTreeWidget::itemExpanded, &guard_,
                         [this](QTreeWidgetItem* item) { expandedChanged(item, true); });
        QObject::connect(tree, &QTreeWidget::itemCollapsed, &guard_,
                         [this](QTreeWidgetItem* item) { expandedChanged(item, false); });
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
            DropInterface(id);
    }

    // Null while the widget is being destroyed (see TreeItemAccessible).
    QTreeWidget* tree() const { return qobject_cast<QTreeWidget*>(object()); }

    // The rows the view shows, from the top, and no header: the tree view
    // never draws one. A node inside a collapsed one is no child until it
    // shows.
    int childCount() const override { return rowCount(); }
    QAccessibleInterface* child(int index) const override { return cellAt(index, 0); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* item = dynamic_cast<const TreeItemAccessible*>(child);
        return item && item->item() && item->table() == this ? item->rowIndex() : -1;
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
            DropInterface(stale);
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

    // The rows on screen, from the top.
    std::vector<QTreeWidgetItem*> shownRows() const
    {
        std::vector<QTreeWidgetItem*> rows;
        for (QTreeWidgetItem* item = tree() ? tree()->topLevelItem(0) : nullptr; item;
             item = tree()->itemBelow(item))
            rows.push_back(item);
        return rows;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The table: one column, a row per row shown.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        return column == 0 ? itemInterface(itemAtVisualRow(row)) : nullptr;
    }
    int columnCount() const override { return 1; }
    int rowCount() const override { return int(shownRows().size()); }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        const std::vector<QTreeWidgetItem*> shown = shownRows();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (isSelected(shown[i]))
                rows << int(i);
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    bool isRowSelected(int row) const override { return isSelected(itemAtVisualRow(row)); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            cells << cellAt(row, 0);
        return cells;
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    bool selectRow(int row) override
    {
        QTreeWidgetItem* item = itemAtVisualRow(row);
        if (!item || !tree()->isEnabled())
            return false;
        tree()->setCurrentItem(item);
        tree()->scrollToItem(item);
        return true;
    }
    // As Ctrl+click on the selected row: nothing is selected afterwards,
    // the current row stays.
    bool unselectRow(int row) override
    {
        QTreeWidgetItem* item = itemAtVisualRow(row);
        if (!item || !tree()->isEnabled() || !isSelected(item))
            return false;
        tree()->selectionModel()->select(indexOf(item), QItemSelectionModel::Deselect);
        return true;
    }
    // Nothing kept per row: every answer is read from the view.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    bool isSelected(QTreeWidgetItem* item) const
    {
        return item && tree()->selectionModel()->isSelected(indexOf(item));
    }

    // Expanding and collapsing a node: the toolkit passes no such state
    // change on, so it goes out from here, as the node reads after the
    // change. A node without children has neither state, whatever the view
    // was asked to do with it (the program's auto-expand asks that of every
    // node it selects). The rows below it that came into view or left it
    // join the tree or leave it, in the view's order.
    void expandedChanged(QTreeWidgetItem* item, bool expanded)
    {
        TreeItemAccessible* iface = item && item->childCount() > 0 ? itemInterface(item) : nullptr;
        if (!iface)
            return;
        const QAccessible::State now = iface->state();
        SendAtspiStateChanged(iface, "expanded", now.expanded);
        SendAtspiStateChanged(iface, "collapsed", now.collapsed);
        std::vector<QTreeWidgetItem*> rows;
        rowsUnder(item, rows);
        for (QTreeWidgetItem* row : rows) {
            TreeItemAccessible* child = itemInterface(row);
            QAccessibleEvent change(child, expanded ? QAccessible::ObjectCreated : QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&change);
            QAccessibleEvent shown(child, expanded ? QAccessible::ObjectShow : QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&shown);
        }
    }

    // The rows the item's children show in while it is expanded.
    static void rowsUnder(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& rows)
    {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            rows.push_back(child);
            if (child->isExpanded())
                rowsUnder(child, rows);
        }
    }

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
            DropInterface(id);
        retired_.clear();
    }

    // Made on first use by const queries, hence mutable.
    mutable QHash<QTreeWidgetItem*, QAccessible::Id> items_;
    std::vector<QAccessible::Id> retired_;
    QObject guard_;  // ends the model connections with this object
};

TreeAccessible* TreeInterface(QTreeWidget* tree)
{
    return tree ? dynamic_cast<TreeAccessible*>(QAccessible::queryAccessibleInterface(tree)) : nullptr;
}

QAccessibleInterface* TreeItemAccessible::parent() const
{
    return TreeInterface(tree_);
}

int TreeItemAccessible::rowIndex() const
{
    TreeAccessible* t = TreeInterface(tree_);
    if (!t || !isValid() || !shownInTree())
        return -1;
    const std::vector<QTreeWidgetItem*> rows = t->shownRows();
    const auto it = std::find(rows.begin(), rows.end(), item_);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

QAccessibleInterface* TreeItemAccessible::table() const
{
    return TreeInterface(tree_);
}

// ---- events -------------------------------------------------------------------------------------

// The toolkit's item views announce focus and selection with a child number
// of their own (rows on screen, counted after a column header, hidden or
// not). The tree's interface numbers its children differently, so those
// events are put into its terms here before they reach the clients.
QAccessible::UpdateHandler previousHandler = nullptr;

void Forward(QAccessibleEvent* event);

void FilterEvent(QAccessibleEvent* event)
{
    auto* tree = qobject_cast<QTreeWidget*>(event->object());
    TreeAccessible* iface = tree && event->child() >= 0 ? TreeInterface(tree) : nullptr;
    if (!iface) {
        Forward(event);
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
        Forward(&translated);
        break;
    }
    case QAccessible::StateChanged: {
        QAccessibleStateChangeEvent translated(target,
                                               static_cast<QAccessibleStateChangeEvent*>(event)->changedStates());
        Forward(&translated);
        break;
    }
    default:
        // Anything else about one row would name the wrong object.
        break;
    }
}

void Forward(QAccessibleEvent* event)
{
    QAccessible::installUpdateHandler(previousHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&FilterEvent);
}

}  // namespace

QAccessibleInterface* MakeTreeInterface(QTreeWidget* tree)
{
    return new TreeAccessible(tree);
}

int NodeLevel(QAccessibleInterface* iface)
{
    const auto* node = dynamic_cast<TreeItemAccessible*>(iface);
    int level = 0;
    for (QTreeWidgetItem* item = node ? node->item() : nullptr; item; item = item->parent())
        ++level;
    return level;
}

QAccessibleInterface* NodeParent(QAccessibleInterface* iface)
{
    const auto* node = dynamic_cast<TreeItemAccessible*>(iface);
    QTreeWidgetItem* item = node ? node->item() : nullptr;
    TreeAccessible* tree = item ? dynamic_cast<TreeAccessible*>(node->parent()) : nullptr;
    if (!tree)
        return nullptr;
    if (QTreeWidgetItem* parent = item->parent())
        return tree->itemInterface(parent);
    return tree;
}

void InstallTreeEventFilter()
{
    previousHandler = QAccessible::installUpdateHandler(&FilterEvent);
}

}  // namespace Accessibility
