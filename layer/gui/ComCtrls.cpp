// The tree view over a QTreeWidget.
//
// Each node owns nothing of Qt: its row is a QTreeWidgetItem that lives in the
// widget's item tree (which survives QWidget::setParent untouched) and points
// back at the node. Nodes are freed only by TTreeNodes::Clear, after the rows.
//
// Sections: rows and the widget (connecting lines), TTreeNode, TTreeNodes,
// TTreeView, registration.
#include "gui/ComCtrls.h"

#include "core/Exceptions.h"
#include "core/Registry.h"
#include "gui/internal/platform/Contrast.h"
#include "gui/internal/platform/ControlEdges.h"
#include "gui/internal/platform/ControlPeer.h"
#include "gui/internal/platform/Dispatch.h"
#include "gui/internal/platform/QtConversions.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <limits>
#include <string>

// ---- rows and the widget ------------------------------------------------------------------------
struct TTreeNode::Row final : QTreeWidgetItem {
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit Row(TTreeNode* node) : QTreeWidgetItem(kType), node(node) {}
    TTreeNode* node;
};

namespace {
TTreeNode* NodeOf(QTreeWidgetItem* item)
{
    return item && item->type() == TTreeNode::Row::kType ? static_cast<TTreeNode::Row*>(item)->node : nullptr;
}

// The toolkit's in-place editor stops at 32,767 characters unless told
// otherwise; a node holds as much text as the string does, and so does its
// editor.
class NodeTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
};
}  // namespace

struct TTreeView::Widget final : QTreeWidget {
    explicit Widget(TTreeView* view) : view(view)
    {
        setColumnCount(1);
        setHeaderHidden(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // All rows have one line of text; uniform heights keep large trees fast.
        setUniformRowHeights(true);
        setAnimated(false);
        setItemDelegate(new NodeTextDelegate(this));
        QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                         [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                             Dispatch([&] { this->view->SelectionChanged(NodeOf(current), NodeOf(previous)); });
                         });
    }

    TTreeView* view;
    bool showLines = true;
    bool showButtons = true;

protected:
    // The lines are ours, the expand buttons the style's: each button is drawn
    // with the style's branch indicator stripped of its line flags, so the
    // ShowLines and ShowButtons settings hold whatever the style draws by
    // itself (Fusion draws no lines, the classic style does).
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override
    {
        const int indent = indentation();
        int level = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++level;
        if (level < (rootIsDecorated() ? 0 : 1) || indent <= 0)
            return;
        const bool reverse = isRightToLeft();
        // The node's own column, next to its text.
        const QRect column(reverse ? rect.left() : rect.right() + 1 - indent, rect.top(), indent, rect.height());
        const bool button = showButtons && model()->hasChildren(index);
        if (showLines)
            DrawLines(painter, column, index, level, button);
        if (button) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = column;
            option.state = QStyle::State_Children;
            option.state.setFlag(QStyle::State_Open, isExpanded(index));
            option.state.setFlag(QStyle::State_Enabled, isEnabled());
            option.state.setFlag(QStyle::State_Active, hasFocus());
            option.state.setFlag(QStyle::State_Selected, selectionModel()->isSelected(index));
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, painter, this);
        }
    }

private:
    bool MoreSiblings(const QModelIndex& index) const
    {
        return index.row() < model()->rowCount(index.parent()) - 1;
    }

    // An elbow into the node and on to its next sibling in the node's own
    // column, then a straight line in each ancestor's column whose level
    // goes on below.
    void DrawLines(QPainter* painter, QRect column, const QModelIndex& index, int level, bool button) const
    {
        const bool reverse = isRightToLeft();
        // Lines stop short of the button so they do not run through it.
        const int gap = button ? std::min(column.width() / 2, 5) : 0;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The palette's shade for edges, kept visible on the tree's face.
        QPen pen(LegibleAgainst(palette().color(QPalette::Dark), palette().color(QPalette::Base), kLineContrast));
        pen.setStyle(Qt::DotLine);
        pen.setCosmetic(true);
        painter->setPen(pen);

        const int top = column.top(), bottom = column.bottom(), midY = column.top() + column.height() / 2;
        int x = column.left() + column.width() / 2;
        if (reverse)
            painter->drawLine(column.left(), midY, x - gap, midY);
        else
            painter->drawLine(x + gap, midY, column.right(), midY);
        painter->drawLine(x, top, x, midY - gap);
        if (MoreSiblings(index))
            painter->drawLine(x, midY + gap, x, bottom);

        const int outer = rootIsDecorated() ? 0 : 1;
        const int step = reverse ? column.width() : -column.width();
        QModelIndex ancestor = index.parent();
        for (int l = level - 1; l >= outer; --l, ancestor = ancestor.parent()) {
            x += step;
            if (MoreSiblings(ancestor))
                painter->drawLine(x, top, x, bottom);
        }
        painter->restore();
    }
};

// ---- TTreeNode ----------------------------------------------------------------------------------
TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, int index)
    : owner_(owner), parent_(parent), index_(index), level_(parent ? parent->level_ + 1 : 0)
{
}

TTreeNode::Row& TTreeNode::RowOf() const
{
    // The rows die with the widget; a tree whose window Qt has already
    // destroyed has nodes with nothing to show.
    if (!owner_->owner_->TreeWidget())
        throw EInvalidOperation("the tree view's window no longer exists");
    return *row_;
}

AnsiString TTreeNode::Text() const
{
    // The row holds the text as shown, including an edit made in place.
    // Straight from the UTF-8 bytes into the string: one conversion, no
    // intermediate std::string.
    const QByteArray utf8 = RowOf().text(0).toUtf8();
    return AnsiString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void TTreeNode::SetText(const AnsiString& text)
{
    RowOf().setText(0, ToQString(text));
}

TTreeNode* TTreeNode::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("Tree node child index out of bounds (" + std::to_string(index) + ")");
    return children_[static_cast<std::size_t>(index)];
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    const std::vector<TTreeNode*>& siblings = parent_ ? parent_->children_ : owner_->roots_;
    const std::size_t next = static_cast<std::size_t>(index_) + 1;
    return next < siblings.size() ? siblings[next] : nullptr;
}

int TTreeNode::AbsoluteIndex() const
{
    owner_->EnsureOrder();
    return absoluteIndex_;
}

// Only a node with children is expanded. The window keeps an open state for
// a childless row too (expanding everything marks every row), which is why
// a node collapses when it gets its first child.
bool TTreeNode::Expanded() const
{
    return HasChildren() && RowOf().isExpanded();
}

void TTreeNode::SetExpanded(bool expanded)
{
    RowOf().setExpanded(expanded);
}

void TTreeNode::Expand(bool recurse)
{
    SetSubtreeExpanded(true, recurse);
}

void TTreeNode::Collapse(bool recurse)
{
    SetSubtreeExpanded(false, recurse);
}

void TTreeNode::SetSubtreeExpanded(bool expanded, bool recurse)
{
    // Without recursion, so a deep tree cannot exhaust the stack.
    std::vector<TTreeNode*> stack{this};
    while (!stack.empty()) {
        TTreeNode* node = stack.back();
        stack.pop_back();
        node->SetExpanded(expanded);
        if (recurse)
            stack.insert(stack.end(), node->children_.begin(), node->children_.end());
    }
}

bool TTreeNode::Selected() const
{
    return owner_->owner_->Selected() == this;
}

// ---- TTreeNodes ---------------------------------------------------------------------------------
TTreeNodes::TTreeNodes(TTreeView* owner) : owner_(owner) {}

TTreeNodes::~TTreeNodes()
{
    Clear();
}

void TTreeNodes::Clear()
{
    // The rows go first, silently: a selection change announced halfway
    // would reach nodes that are about to be freed.
    if (QTreeWidget* w = owner_->TreeWidget()) {
        const QSignalBlocker blocker(w);
        w->clear();
    }
    for (TTreeNode* node : nodes_)
        delete node;
    nodes_.clear();
    roots_.clear();
    order_.clear();
    orderStale_ = false;
    lastPath_.clear();
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text)
{
    if (sibling && sibling->owner_ != this)
        throw EInvalidOperation("the sibling node belongs to another tree");
    return AddChild(sibling ? sibling->parent_ : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text)
{
    if (parent && parent->owner_ != this)
        throw EInvalidOperation("the parent node belongs to another tree");
    TTreeView::Widget* w = owner_->TreeWidget();
    if (!w)
        throw EInvalidOperation("the tree view's window no longer exists");

    std::vector<TTreeNode*>& siblings = parent ? parent->children_ : roots_;
    // The lists grow before the node exists, so a failure leaves nothing half-made.
    nodes_.push_back(nullptr);
    try {
        siblings.push_back(nullptr);
    } catch (...) {
        nodes_.pop_back();
        throw;
    }
    TTreeNode* node = nullptr;
    TTreeNode::Row* row = nullptr;
    try {
        node = new TTreeNode(this, parent, static_cast<int>(siblings.size()) - 1);
        row = new TTreeNode::Row(node);
    } catch (...) {
        delete node;
        siblings.pop_back();
        nodes_.pop_back();
        throw;
    }
    nodes_.back() = node;
    siblings.back() = node;

    // The text is set before the row joins the tree, so the model announces
    // one insertion and no change.
    row->setText(0, ToQString(text));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    node->row_ = row;
    if (parent) {
        if (parent->children_.size() == 1 && parent->row_->isExpanded())
            parent->row_->setExpanded(false);
        parent->row_->addChild(row);
    } else {
        w->addTopLevelItem(row);
    }

    // A last child of a node on the path to the last node (or a new last
    // top-level node) is the new last node in tree order; anything else
    // lands in the middle and leaves the order to be rebuilt.
    const std::size_t level = static_cast<std::size_t>(node->level_);
    const bool atEnd = !parent || (level - 1 < lastPath_.size() && lastPath_[level - 1] == parent);
    if (atEnd) {
        lastPath_.resize(level);
        lastPath_.push_back(node);
        if (!orderStale_) {
            node->absoluteIndex_ = static_cast<int>(order_.size());
            order_.push_back(node);
        }
    } else {
        orderStale_ = true;
    }
    return node;
}

TTreeNode* TTreeNodes::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("Tree node index out of bounds (" + std::to_string(index) + ")");
    EnsureOrder();
    return order_[static_cast<std::size_t>(index)];
}

void TTreeNodes::EnsureOrder() const
{
    if (!orderStale_)
        return;
    order_.clear();
    order_.reserve(nodes_.size());
    // Depth first without recursion, so a deep tree cannot exhaust the stack.
    std::vector<TTreeNode*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        TTreeNode* node = stack.back();
        stack.pop_back();
        node->absoluteIndex_ = static_cast<int>(order_.size());
        order_.push_back(node);
        stack.insert(stack.end(), node->children_.rbegin(), node->children_.rend());
    }
    orderStale_ = false;
}

// ---- TTreeView ----------------------------------------------------------------------------------
TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner), items_(std::make_unique<TTreeNodes>(this))
{
    auto* widget = new Widget(this);
    KeepEdgesVisible(widget);
    widget->setIndentation(indent_);
    AttachPeer(std::make_unique<ControlPeer>(widget));
    SetReadOnly(readOnly_);
    // A tree's face is the window colour; the widget already shows it.
    color_ = clWindow;
}

TTreeView::~TTreeView()
{
    // The nodes go while the widget still stands, rows first.
    items_->Clear();
}

TTreeView::Widget* TTreeView::TreeWidget() const
{
    return static_cast<Widget*>(WidgetOf(this));
}

void TTreeView::FullExpand()
{
    if (Widget* w = TreeWidget())
        w->expandAll();
}

void TTreeView::FullCollapse()
{
    if (Widget* w = TreeWidget())
        w->collapseAll();
}

TTreeNode* TTreeView::Selected() const
{
    Widget* w = TreeWidget();
    QTreeWidgetItem* item = w ? w->currentItem() : nullptr;
    return item && item->isSelected() ? NodeOf(item) : nullptr;
}

void TTreeView::SetSelected(TTreeNode* node)
{
    if (node && node->owner_ != items_.get())
        throw EInvalidOperation("the node belongs to another tree");
    if (Widget* w = TreeWidget())
        w->setCurrentItem(node ? node->row_ : nullptr);
}

void TTreeView::SelectionChanged(TTreeNode* current, TTreeNode* previous)
{
    if (!autoExpand_)
        return;
    if (previous) {
        // The node losing the selection closes, unless that would hide the
        // newly selected one inside it.
        bool holdsCurrent = false;
        for (TTreeNode* n = current; n && !holdsCurrent; n = n->Parent())
            holdsCurrent = n == previous;
        if (!holdsCurrent)
            previous->SetExpanded(false);
    }
    if (current)
        current->SetExpanded(true);
}

void TTreeView::SetIndent(int pixels)
{
    indent_ = pixels;
    if (Widget* w = TreeWidget())
        w->setIndentation(pixels);
}

void TTreeView::SetReadOnly(bool value)
{
    readOnly_ = value;
    if (Widget* w = TreeWidget())
        w->setEditTriggers(value ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TTreeView::SetShowLines(bool value)
{
    showLines_ = value;
    if (Widget* w = TreeWidget()) {
        w->showLines = value;
        w->viewport()->update();
    }
}

void TTreeView::SetShowRoot(bool value)
{
    showRoot_ = value;
    if (Widget* w = TreeWidget())
        w->setRootIsDecorated(value);
}

void TTreeView::SetShowButtons(bool value)
{
    showButtons_ = value;
    if (Widget* w = TreeWidget()) {
        w->showButtons = value;
        w->viewport()->update();
    }
}

// ---- registration -------------------------------------------------------------------------------
static const bool registeredTreeView = RegisterClass<TTreeView, TWinControl>("TTreeView")
                                           .Bool("AutoExpand", &TTreeView::SetAutoExpand)
                                           .Int("Indent", &TTreeView::SetIndent, kPixelRange)
                                           .Bool("ReadOnly", &TTreeView::SetReadOnly)
                                           .Bool("ShowLines", &TTreeView::SetShowLines)
                                           .Bool("ShowRoot", &TTreeView::SetShowRoot)
                                           .Bool("ShowButtons", &TTreeView::SetShowButtons);
