// The tree view: node order and ownership, node identity across re-parenting,
// in-place editing, automatic expansion, and its form properties.
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "gui/ComCtrls.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tree as one string: siblings parted by ", ", children in brackets
// after their parent, e.g. "First node, Second node [Third node]".
std::string Shape(const TTreeNode* first)
{
    std::string out;
    for (const TTreeNode* n = first; n; n = n->GetNextSibling()) {
        if (!out.empty())
            out += ", ";
        out += n->Text().str();
        if (n->Count() > 0)
            out += " [" + Shape(n->Item(0)) + "]";
    }
    return out;
}

std::string Shape(const TTreeView& view)
{
    return Shape(view.Items()->GetFirstNode());
}

// Every node's text in absolute-index order, checking that each node
// reports the index it was found at.
std::string TreeOrder(const TTreeNodes& nodes)
{
    std::string out;
    for (int i = 0; i < nodes.Count(); ++i) {
        const TTreeNode* n = nodes.Item(i);
        EXPECT_EQ(n->AbsoluteIndex(), i) << n->Text().str();
        out += (i ? " " : "") + n->Text().str();
    }
    return out;
}

QTreeWidget* WidgetOfTree(const TTreeView& view)
{
    return qobject_cast<QTreeWidget*>(WidgetOf(&view));
}

class TreeViewTest : public ::testing::Test {
protected:
    std::unique_ptr<TTreeView> view = std::make_unique<TTreeView>(nullptr);
    TTreeNodes* items = view->Items();
    QWidget window;

    // Shows the tree in `window`, selects `node` and opens its in-place
    // editor as F2 does; the editor, or null when none opened.
    QLineEdit* EditInPlace(TTreeNode* node)
    {
        QTreeWidget* tree = WidgetOfTree(*view);
        tree->setParent(&window);
        window.show();
        view->SetSelected(node);
        QTest::keyClick(tree, Qt::Key_F2);
        return tree->findChild<QLineEdit*>();
    }
};

}  // namespace

TEST_F(TreeViewTest, BuildsTheTreeTheProgramBuilds)
{
    items->Clear();
    TTreeNode* first = items->Add(nullptr, "First node");
    TTreeNode* second = items->Add(first, "Second node");
    TTreeNode* third = items->AddChild(second, "Third node");
    view->FullExpand();

    EXPECT_EQ(Shape(*view), "First node, Second node [Third node]");
    EXPECT_EQ(items->Count(), 3);
    EXPECT_EQ(TreeOrder(*items), "First node Second node Third node");
    EXPECT_EQ(third->Parent(), second);
    EXPECT_EQ(third->Level(), 1);
    EXPECT_EQ(second->Index(), 1);
    EXPECT_EQ(third->Owner(), items);
    EXPECT_TRUE(second->Expanded());
}

// Nodes added out of order land inside the tree, not at its end:
//
//   A
//   ├ A1          (added after B existed)
//   │ └ A1a       (added last)
//   └ A2
//   B
//   └ B1
//   C
TEST_F(TreeViewTest, AbsoluteIndexFollowsTreeOrderWhateverTheOrderOfAdding)
{
    TTreeNode* a = items->Add(nullptr, "A");
    TTreeNode* b = items->Add(nullptr, "B");
    TTreeNode* a1 = items->AddChild(a, "A1");
    items->AddChild(b, "B1");
    items->Add(a1, "A2");
    EXPECT_EQ(TreeOrder(*items), "A A1 A2 B B1");
    items->Add(b, "C");
    EXPECT_EQ(TreeOrder(*items), "A A1 A2 B B1 C");
    items->AddChild(a1, "A1a");

    EXPECT_EQ(Shape(*view), "A [A1 [A1a], A2], B [B1], C");
    EXPECT_EQ(TreeOrder(*items), "A A1 A1a A2 B B1 C");
    EXPECT_EQ(a1->Item(0)->AbsoluteIndex(), 2);
}

// A new last child of the last node or of any of its ancestors is the new
// last node in tree order; the order is checked after every single append:
//
//   0 ─ 1 ─ 2 ─ … ─ 199      a chain, then one more child for each link from
//                            the deepest up to 0, then a new top-level node
TEST_F(TreeViewTest, AppendsAlongThePathToTheLastNodeKeepTreeOrder)
{
    std::vector<TTreeNode*> chain;
    for (int i = 0; i < 200; ++i) {
        chain.push_back(items->AddChild(chain.empty() ? nullptr : chain.back(), AnsiString(std::to_string(i))));
        ASSERT_EQ(items->Item(i), chain.back());
    }
    for (int i = 199; i >= 0; --i) {
        TTreeNode* added = items->AddChild(chain[static_cast<std::size_t>(i)], "x");
        ASSERT_EQ(items->Item(items->Count() - 1), added) << "child of " << i;
        ASSERT_EQ(added->AbsoluteIndex(), items->Count() - 1);
    }
    TTreeNode* top = items->Add(chain[0], "top");
    EXPECT_EQ(items->Item(items->Count() - 1), top);
    EXPECT_EQ(top->Level(), 0);
    EXPECT_EQ(items->Count(), 401);
    // Adding under an early link now lands in the middle.
    TTreeNode* inner = items->AddChild(chain[1], "inner");
    EXPECT_EQ(items->Item(399), inner);
    EXPECT_EQ(inner->AbsoluteIndex(), 399);
    EXPECT_EQ(items->Item(400), chain[0]->Item(1));
    EXPECT_EQ(top->AbsoluteIndex(), 401);
}

TEST_F(TreeViewTest, OutOfRangeIndexesThrowListErrors)
{
    EXPECT_THROW(items->Item(0), EListError);
    TTreeNode* a = items->Add(nullptr, "A");
    items->AddChild(a, "A1");
    EXPECT_THROW(items->Item(-1), EListError);
    EXPECT_THROW(items->Item(2), EListError);
    EXPECT_THROW(a->Item(1), EListError);
    EXPECT_THROW(a->Item(0)->Item(0), EListError);
}

TEST_F(TreeViewTest, ClearFreesEveryNodeAndTheTreeStartsAfresh)
{
    TTreeNode* a = items->Add(nullptr, "A");
    items->AddChild(a, "A1");
    view->SetSelected(a);
    items->Add(nullptr, "B");
    items->AddChild(a, "A2");  // leaves the order stale across the clear

    items->Clear();
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->GetFirstNode(), nullptr);
    EXPECT_EQ(view->Selected(), nullptr);
    EXPECT_EQ(WidgetOfTree(*view)->topLevelItemCount(), 0);

    items->AddChild(items->Add(nullptr, "X"), "Y");
    EXPECT_EQ(Shape(*view), "X [Y]");
    EXPECT_EQ(TreeOrder(*items), "X Y");
}

// Moving the window to another window and back keeps every node object,
// its text and state, and the way from the window's rows to the nodes.
TEST_F(TreeViewTest, NodesKeepTheirIdentityWhenTheWindowIsReparented)
{
    TTreeNode* a = items->Add(nullptr, "A");
    TTreeNode* a1 = items->AddChild(a, "A1");
    TTreeNode* b = items->Add(nullptr, "B");
    a->SetExpanded(true);
    view->SetSelected(a1);
    const std::vector<TTreeNode*> before{items->Item(0), items->Item(1), items->Item(2)};

    QWidget first, second;
    QWidget* widget = WidgetOf(view.get());
    for (QWidget* host : {&first, &second, &first}) {
        widget->setParent(host);
        widget->show();
        host->show();
        QApplication::processEvents();
        SCOPED_TRACE(host == &first ? "first window" : "second window");
        EXPECT_EQ(std::vector<TTreeNode*>({items->Item(0), items->Item(1), items->Item(2)}), before);
        EXPECT_EQ(Shape(*view), "A [A1], B");
        EXPECT_TRUE(a->Expanded());
        EXPECT_EQ(view->Selected(), a1);
    }

    // A selection made through the window after the moves finds the old node.
    WidgetOfTree(*view)->setCurrentItem(WidgetOfTree(*view)->topLevelItem(1));
    EXPECT_EQ(view->Selected(), b);
    EXPECT_TRUE(b->Selected());
    widget->setParent(nullptr);
}

// The user's in-place edit is what Text() reads, byte for byte.
TEST_F(TreeViewTest, TextEditedInPlaceIsReadBackAsUtf8)
{
    TTreeNode* a = items->Add(nullptr, "A");
    TTreeNode* b = items->Add(nullptr, "B");
    QTreeWidget* tree = WidgetOfTree(*view);

    // Through the editor, as F2 on the selected node opens it.
    QLineEdit* editor = EditInPlace(a);
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("Knoten ü 節点"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits through a queued call
    EXPECT_EQ(a->Text().str(), "Knoten \xC3\xBC \xE7\xAF\x80\xE7\x82\xB9");

    // Through the model, as a delegate commits.
    tree->model()->setData(tree->model()->index(1, 0), QString::fromUtf8("Zweig – ß"), Qt::EditRole);
    EXPECT_EQ(b->Text().str(), "Zweig \xE2\x80\x93 \xC3\x9F");

    b->SetText("\xE7\xAF\x80");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QString::fromUtf8("節"));
    tree->setParent(nullptr);
}

// The in-place editor takes a text as long as a node holds: 100,000
// characters pasted (insert is what a paste does, within the editor's
// limit) arrive whole, the limit the toolkit's editor sets by itself being
// 32,767. Half of them outside ASCII, so characters and bytes differ.
TEST_F(TreeViewTest, InPlaceEditorTakesALongTextWhole)
{
    TTreeNode* a = items->Add(nullptr, "A");
    QTreeWidget* tree = WidgetOfTree(*view);
    QLineEdit* editor = EditInPlace(a);
    ASSERT_NE(editor, nullptr);
    const QString pasted = QString::fromUtf8("a\xE7\xAF\x80").repeated(50000);
    ASSERT_EQ(pasted.size(), 100000);
    editor->selectAll();
    editor->insert(pasted);
    EXPECT_EQ(editor->text().size(), 100000);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(tree->topLevelItem(0)->text(0).size(), 100000);
    const std::string text = a->Text().str();
    EXPECT_EQ(text.size(), 200000u);
    EXPECT_TRUE(text == pasted.toStdString()) << "the text arrived altered";
    tree->setParent(nullptr);
}

TEST_F(TreeViewTest, ReadOnlyTreeOpensNoEditor)
{
    view->SetReadOnly(true);
    TTreeNode* a = items->Add(nullptr, "A");
    QTreeWidget* tree = WidgetOfTree(*view);
    QWidget window;
    tree->setParent(&window);
    window.show();
    view->SetSelected(a);
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_EQ(tree->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(a->Text().str(), "A");
    tree->setParent(nullptr);
}

//   P            Q
//   └ P1         └ Q1
//     └ P1a
TEST_F(TreeViewTest, AutoExpandOpensTheSelectionAndClosesWhatLostIt)
{
    view->SetAutoExpand(true);
    TTreeNode* p = items->Add(nullptr, "P");
    TTreeNode* p1 = items->AddChild(p, "P1");
    items->AddChild(p1, "P1a");
    TTreeNode* q = items->Add(nullptr, "Q");
    items->AddChild(q, "Q1");

    view->SetSelected(p);
    EXPECT_TRUE(p->Expanded());
    // Selecting inside the open node keeps it open.
    view->SetSelected(p1);
    EXPECT_TRUE(p->Expanded());
    EXPECT_TRUE(p1->Expanded());
    // A selection made by the user in the window counts the same way.
    WidgetOfTree(*view)->setCurrentItem(WidgetOfTree(*view)->topLevelItem(1));
    EXPECT_EQ(view->Selected(), q);
    EXPECT_TRUE(q->Expanded());
    EXPECT_FALSE(p1->Expanded());

    view->SetAutoExpand(false);
    view->SetSelected(p);
    EXPECT_TRUE(q->Expanded());
}

TEST_F(TreeViewTest, PropertiesReachTheWindow)
{
    QTreeWidget* tree = WidgetOfTree(*view);
    EXPECT_EQ(view->Indent(), 19);
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_TRUE(view->ShowLines() && view->ShowRoot() && view->ShowButtons());
    EXPECT_TRUE(tree->rootIsDecorated());
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    view->SetIndent(25);
    view->SetShowRoot(false);
    EXPECT_EQ(tree->indentation(), 25);
    EXPECT_FALSE(tree->rootIsDecorated());

    // Lines and buttons each show or hide on their own, whatever the style
    // would draw by itself.
    view->SetShowRoot(true);
    TTreeNode* a = items->Add(nullptr, "A");
    items->AddChild(items->AddChild(a, "A1"), "A1a");
    items->Add(a, "B");
    view->FullExpand();
    QWidget window;
    tree->setParent(&window);
    tree->resize(200, 200);
    window.show();
    auto paint = [&](bool lines, bool buttons) {
        view->SetShowLines(lines);
        view->SetShowButtons(buttons);
        return tree->viewport()->grab().toImage();
    };
    for (const char* styleName : {"Fusion", "Windows"}) {
        SCOPED_TRACE(styleName);
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        ASSERT_NE(style, nullptr);
        tree->setStyle(style.get());
        const QImage both = paint(true, true), lines = paint(true, false), buttons = paint(false, true),
                     neither = paint(false, false);
        EXPECT_NE(both, lines);
        EXPECT_NE(both, buttons);
        EXPECT_NE(lines, neither);
        EXPECT_NE(buttons, neither);
        tree->setStyle(nullptr);
    }
    tree->setParent(nullptr);
}

// Expanding and collapsing by hand, one node or a whole subtree, on
//
//   A            B
//   ├ A1         └ B1
//   │ └ A1a
//   └ A2
//
// "shown" lists the rows the window shows, top to bottom; "expanded" the
// nodes whose Expanded() is true, in tree order: never a childless one. A
// collapsed node keeps the state of the nodes inside it unless the collapse
// recurses.
TEST_F(TreeViewTest, ExpandAndCollapseOneNodeOrASubtree)
{
    TTreeNode* a = items->Add(nullptr, "A");
    TTreeNode* a1 = items->AddChild(a, "A1");
    items->AddChild(a1, "A1a");
    TTreeNode* a2 = items->AddChild(a, "A2");
    TTreeNode* b = items->Add(nullptr, "B");
    items->AddChild(b, "B1");

    QTreeWidget* tree = WidgetOfTree(*view);
    auto shown = [&] {
        std::string out;
        for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
            out += (out.empty() ? "" : " ") + i.data().toString().toStdString();
        return out;
    };
    auto expanded = [&] {
        std::string out;
        for (int i = 0; i < items->Count(); ++i) {
            if (items->Item(i)->Expanded())
                out += (out.empty() ? "" : " ") + items->Item(i)->Text().str();
        }
        return out;
    };

    const struct {
        const char* label;
        bool fromExpanded;  // FullExpand first, else FullCollapse
        std::function<void()> act;
        const char* shown;
        const char* expanded;
    } cases[] = {
        {"nothing done, collapsed", false, [] {}, "A B", ""},
        {"nothing done, expanded", true, [] {}, "A A1 A1a A2 B B1", "A A1 B"},
        {"expand one", false, [&] { a->Expand(false); }, "A A1 A2 B", "A"},
        {"expand a subtree", false, [&] { a->Expand(true); }, "A A1 A1a A2 B", "A A1"},
        {"expand inside a collapsed node", false, [&] { a1->Expand(false); }, "A B", "A1"},
        {"the inner node shows open once its parent opens", false,
         [&] {
             a1->Expand(false);
             a->Expand(false);
         },
         "A A1 A1a A2 B", "A A1"},
        {"expand a leaf", false, [&] { a2->Expand(true); }, "A B", ""},
        {"collapse one", true, [&] { a->Collapse(false); }, "A B B1", "A1 B"},
        {"collapse one and expand it again", true,
         [&] {
             a->Collapse(false);
             a->Expand(false);
         },
         "A A1 A1a A2 B B1", "A A1 B"},
        {"collapse a subtree", true, [&] { a->Collapse(true); }, "A B B1", "B"},
        {"collapse a subtree and expand one again", true,
         [&] {
             a->Collapse(true);
             a->Expand(false);
         },
         "A A1 A2 B B1", "A B"},
        {"collapse a leaf", true, [&] { a2->Collapse(true); }, "A A1 A1a A2 B B1", "A A1 B"},
        {"full collapse", true, [&] { view->FullCollapse(); }, "A B", ""},
        {"full collapse and expand one again", true,
         [&] {
             view->FullCollapse();
             a->Expand(false);
         },
         "A A1 A2 B", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.fromExpanded)
            view->FullExpand();
        else
            view->FullCollapse();
        c.act();
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(expanded(), c.expanded);
    }

    // A leaf that was expanded (by itself or with everything) gets its first
    // child collapsed, as a node that never was expanded.
    view->FullExpand();
    a2->Expand(false);
    items->AddChild(a2, "A2a");
    EXPECT_EQ(shown(), "A A1 A1a A2 B B1");
    EXPECT_EQ(expanded(), "A A1 B");
    a2->Expand(false);
    EXPECT_EQ(shown(), "A A1 A1a A2 A2a B B1");
}
