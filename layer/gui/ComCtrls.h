// The tree view and its nodes.
//
// The tree view owns its nodes: TTreeNodes frees them in Clear and when the
// tree view is destroyed, never elsewhere. A node keeps its address for its
// whole life, whatever happens to the tree view's window.
//
// Sections: TTreeNode, TTreeNodes, TTreeView.
#pragma once

#include "gui/Controls.h"

#include <memory>
#include <vector>

class TTreeNodes;
class TTreeView;

// ---- TTreeNode ----------------------------------------------------------------------------------
class TTreeNode {
public:
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    // The text as shown now, including an edit the user made in place.
    AnsiString Text() const;
    void SetText(const AnsiString& text);

    TTreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    bool HasChildren() const { return !children_.empty(); }
    // The children in order; out of range throws EListError.
    TTreeNode* Item(int index) const;
    // The position among the siblings.
    int Index() const { return index_; }
    // 0 for a top-level node.
    int Level() const { return level_; }
    // The position in tree order (parents before children, depth first),
    // counting collapsed nodes too.
    int AbsoluteIndex() const;

    bool Expanded() const;
    void SetExpanded(bool expanded);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;

    // The next node at the same level, or nullptr.
    TTreeNode* GetNextSibling() const;

    TTreeNodes* Owner() const { return owner_; }

    // The node's row in the tree view's window; internal to the layer.
    struct Row;

private:
    friend class TTreeNodes;
    friend class TTreeView;

    TTreeNode(TTreeNodes* owner, TTreeNode* parent, int index);
    ~TTreeNode() = default;
    Row& RowOf() const;
    void SetSubtreeExpanded(bool expanded, bool recurse);

    TTreeNodes* owner_;
    TTreeNode* parent_;
    int index_;
    int level_;
    mutable int absoluteIndex_ = -1;  // valid while the owner's order is
    std::vector<TTreeNode*> children_;
    Row* row_ = nullptr;  // owned by the window's item tree
};

// ---- TTreeNodes ---------------------------------------------------------------------------------
// The nodes of one tree view. Appending keeps tree order up to date at no
// cost; an insertion before the end marks it stale, and the next access by
// absolute index rebuilds it once, so reading every node stays linear.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* owner);
    ~TTreeNodes();

    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    // Frees every node.
    void Clear();
    // A new last node at the level of `sibling` (the top level for nullptr).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    // A new last child of `parent` (a top-level node for nullptr).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);

    int Count() const { return static_cast<int>(nodes_.size()); }
    // The node at `index` in tree order; out of range throws EListError.
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    // The first top-level node, or nullptr.
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front(); }

    TTreeView* Owner() const { return owner_; }

private:
    friend class TTreeNode;
    friend class TTreeView;
    void EnsureOrder() const;

    TTreeView* owner_;
    std::vector<TTreeNode*> nodes_;  // owned, in creation order
    std::vector<TTreeNode*> roots_;
    // Tree order; valid unless orderStale_.
    mutable std::vector<TTreeNode*> order_;
    mutable bool orderStale_ = false;
    // The nodes from the top level down to the last node in tree order: a new
    // last child of one of them is also the last node in tree order.
    std::vector<TTreeNode*> lastPath_;
};

// ---- TTreeView ----------------------------------------------------------------------------------
class TTreeView : public TWinControl {
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    TTreeNodes* Items() const { return items_.get(); }

    void FullExpand();
    void FullCollapse();

    // The selected node, or nullptr.
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);

    // Pixels per level.
    int Indent() const { return indent_; }
    void SetIndent(int pixels);
    // Selecting a node expands it and collapses the one that lost the
    // selection (unless that one holds the new selection).
    bool AutoExpand() const { return autoExpand_; }
    void SetAutoExpand(bool value) { autoExpand_ = value; }
    // When false, F2 or a click on the selected node edits its text in place.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // Lines connecting the nodes, lines and buttons at the top level, and
    // the expand buttons.
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool value);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool value);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool value);

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    struct Widget;
    Widget* TreeWidget() const;
    void SelectionChanged(TTreeNode* current, TTreeNode* previous);

    std::unique_ptr<TTreeNodes> items_;
    int indent_ = 19;
    bool autoExpand_ = false;
    bool readOnly_ = false;
    bool showLines_ = true;
    bool showRoot_ = true;
    bool showButtons_ = true;
};
