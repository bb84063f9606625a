// The tree view as a tree of the rows it shows, one node each, that a
// client reads and drives (selection, focus, expand and collapse), and the
// toolkit's item-view events put into the tree's terms.
#pragma once

#include <QAccessible>

class QTreeWidget;

namespace Accessibility {

// The tree's interface, for the toolkit's factory.
QAccessibleInterface* MakeTreeInterface(QTreeWidget* tree);
// A node's depth in the tree, 1 for a top-level node; 0 for anything that
// is no node of the tree.
int NodeLevel(QAccessibleInterface* iface);
// What a node is the child of: its parent node, or the tree for a top-level
// node; null for anything that is no node of the tree.
QAccessibleInterface* NodeParent(QAccessibleInterface* iface);
// Puts the tree's events between the toolkit and the clients; once.
void InstallTreeEventFilter();

}  // namespace Accessibility
