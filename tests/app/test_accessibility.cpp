// The program as assistive technology sees it, through the toolkit's
// accessible interfaces on the offscreen platform: the panel's window with
// and without its drawn title bar, the title bar's buttons and their
// presses, objects held across Dock and Float, the tree's nodes and the log.
// Announcements to clients need a live accessibility bus: the end-to-end
// client (tests/e2e/atspi_client.py) covers them.
#include "program_fixture.h"

#include "gui/internal/accessibility/AtspiEvents.h"
#include "gui/internal/accessibility/AtspiExtension.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/platform/ControlPeer.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMetaEnum>
#include <QSignalBlocker>
#include <QTest>
#include <QTreeWidget>

#include <string>
#include <vector>

namespace {

QAccessibleInterface* Accessible(const TControl* control)
{
    return QAccessible::queryAccessibleInterface(WidgetOf(control));
}

std::string RoleName(QAccessible::Role role)
{
    return QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
}

// The accessible tree below `iface` in one string: "Role 'name'" with the
// children in "[...]" and disabled objects marked "(off)". The log's inner
// parts (viewport, scroll bars) are the toolkit's and left out. Every child
// must name its parent and be found at its index; `faults` collects where
// that fails.
std::string Shape(QAccessibleInterface* iface, std::vector<std::string>& faults)
{
    std::string out = RoleName(iface->role()) + " '" + iface->text(QAccessible::Name).toStdString() + "'";
    if (iface->state().disabled)
        out += " (off)";
    if (iface->role() == QAccessible::EditableText || iface->childCount() == 0)
        return out;
    out += " [";
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child) {
            faults.push_back(out + ": no child " + std::to_string(i));
            continue;
        }
        if (child->parent() != iface || iface->indexOfChild(child) != i)
            faults.push_back(out + ": child " + std::to_string(i) + " does not lead back");
        out += (i ? ", " : "") + Shape(child, faults);
    }
    return out + "]";
}

std::string Shape(QAccessibleInterface* iface)
{
    std::vector<std::string> faults;
    std::string shape = Shape(iface, faults);
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    return shape;
}

QAccessibleInterface* ChildNamed(QAccessibleInterface* parent, const QString& name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface* c = parent->child(i); c && c->text(QAccessible::Name) == name)
            return c;
    return nullptr;
}

void Activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ProcessEvents();
}

void Press(QAccessibleInterface* iface)
{
    ASSERT_TRUE(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ProcessEvents();
}

const std::string kClient = "Client '' [EditableText '', Button 'Dock', Button 'Float', "
                            "Tree '' [TreeItem 'First node', TreeItem 'Second node', TreeItem 'Third node']]";

class AccessibilityTest : public ProgramTest {
protected:
    // The panel as a window: its frame while docked, the window it floats
    // in while floating.
    QAccessibleInterface* Panel() const
    {
        return Form2->Parent() ? Accessible(Form2)
                               : QAccessible::queryAccessibleInterface(WidgetOf(Form2)->window());
    }
    // The docked panel's title bar, the frame's first child while drawn.
    QAccessibleInterface* TitleBar() const
    {
        QAccessibleInterface* first = Panel()->child(0);
        return first && first->role() == QAccessible::TitleBar ? first : nullptr;
    }
    // The toolkit's buttons click a moment after a press, as they show it
    // pressed first: wait for the command's report.
    void PressCommand(const char* caption)
    {
        const std::size_t lines = LogLines(Form2->Memo1).size();
        QAccessibleInterface* frame = Accessible(Form2);
        Press(ChildNamed(frame->child(frame->childCount() - 1), caption));
        EXPECT_TRUE(QTest::qWaitFor([&] { return LogLines(Form2->Memo1).size() == lines + 4; }, 5000)) << caption;
    }
};

TEST_F(AccessibilityTest, PanelIsAWindowThatGainsAndLosesItsTitleBar)
{
    EXPECT_EQ(Shape(Accessible(Form1)), "Window 'Form1' [Client '']");
    EXPECT_EQ(Shape(Panel()), "Window 'Form2' [Client '' [" + kClient + "]]");
    EXPECT_EQ(Panel()->parent()->role(), QAccessible::Application);

    PressCommand("Dock");
    ASSERT_EQ(Form2->Parent(), Form1);
    EXPECT_EQ(Shape(Panel()),
              "Window 'Form2' [TitleBar 'Form2' [ButtonMenu 'System menu', Button 'Minimize', Button 'Maximize', "
              "Button 'Close'], " +
                  kClient + "]");
    EXPECT_EQ(Shape(Accessible(Form1)).find("Window 'Form1' [Client '' [Window 'Form2' [TitleBar"), 0u);
    // The window the panel floats in is kept hidden for the next Float; the
    // application does not list it.
    EXPECT_EQ(ChildNamed(QAccessible::queryAccessibleInterface(qApp), "Form2"), nullptr);

    PressCommand("Float");
    ASSERT_EQ(Form2->Parent(), nullptr);
    EXPECT_EQ(Shape(Panel()), "Window 'Form2' [Client '' [" + kClient + "]]");
    EXPECT_EQ(Shape(Accessible(Form1)), "Window 'Form1' [Client '']");
    EXPECT_EQ(Panel()->parent()->role(), QAccessible::Application);
}

TEST_F(AccessibilityTest, CaptionNamesWindowAndTitleBar)
{
    PressCommand("Dock");
    Form2->SetCaption("Renamed");
    EXPECT_EQ(Panel()->text(QAccessible::Name), "Renamed");
    ASSERT_NE(TitleBar(), nullptr);
    EXPECT_EQ(TitleBar()->text(QAccessible::Name), "Renamed");
}

// Each press as the mouse would do it, and the buttons the title bar then shows.
TEST_F(AccessibilityTest, TitleBarButtonsFollowTheWindowState)
{
    PressCommand("Dock");
    struct Step {
        const char* press;
        TWindowState state;
        const char* buttons;
    } steps[] = {
        {"Maximize", wsMaximized,
         "[ButtonMenu 'System menu', Button 'Minimize', Button 'Restore', Button 'Close']"},
        {"Restore", wsNormal, "[ButtonMenu 'System menu', Button 'Minimize', Button 'Maximize', Button 'Close']"},
        {"Minimize", wsMinimized,
         "[ButtonMenu 'System menu', Button 'Restore', Button 'Maximize', Button 'Close']"},
        {"Restore", wsNormal, "[ButtonMenu 'System menu', Button 'Minimize', Button 'Maximize', Button 'Close']"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.press);
        ASSERT_NE(TitleBar(), nullptr);
        QAccessibleInterface* button = ChildNamed(TitleBar(), step.press);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->state().disabled);
        Press(button);
        EXPECT_EQ(Form2->WindowState(), step.state);
        EXPECT_EQ(Shape(TitleBar()), std::string("TitleBar 'Form2' ") + step.buttons);
    }
}

// Only the buttons the border icons ask for are there, and a disabled
// window's buttons are off and do nothing.
TEST_F(AccessibilityTest, TitleBarShowsTheBorderIconsAndTheWindowsEnabledState)
{
    Form2->SetBorderIcons(biSystemMenu | biMaximize);
    PressCommand("Dock");
    ASSERT_NE(TitleBar(), nullptr);
    EXPECT_EQ(Shape(TitleBar()), "TitleBar 'Form2' [ButtonMenu 'System menu', Button 'Maximize', Button 'Close']");

    WidgetOf(Form2)->setEnabled(false);
    EXPECT_EQ(Shape(TitleBar()),
              "TitleBar 'Form2' [ButtonMenu 'System menu' (off), Button 'Maximize' (off), Button 'Close' (off)]");
    Press(ChildNamed(TitleBar(), "Maximize"));
    Press(ChildNamed(TitleBar(), "Close"));
    EXPECT_EQ(Form2->WindowState(), wsNormal);
    EXPECT_TRUE(Form2->Showing());
}

// A client may keep an object across a move; using it afterwards must do
// nothing, and the closing press on a fresh one hides the panel as the mouse does.
TEST_F(AccessibilityTest, ObjectsHeldAcrossFloatGoStaleAndCloseHidesThePanel)
{
    PressCommand("Dock");
    ASSERT_NE(TitleBar(), nullptr);
    QAccessibleInterface* heldClose = ChildNamed(TitleBar(), "Close");
    const QAccessible::Id heldId = QAccessible::uniqueId(heldClose);
    PressCommand("Float");

    EXPECT_EQ(TitleBar(), nullptr);
    // The cache may have let the stale object go; if it still holds it,
    // it is invalid and a press does nothing.
    if (QAccessibleInterface* stale = QAccessible::accessibleInterface(heldId)) {
        EXPECT_FALSE(stale->isValid());
        stale->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ProcessEvents();
    }
    EXPECT_TRUE(Form2->Showing());

    PressCommand("Dock");
    ASSERT_NE(TitleBar(), nullptr);
    Press(ChildNamed(TitleBar(), "Close"));
    EXPECT_FALSE(Form2->Showing());
    EXPECT_TRUE(Form1->Showing());
}

TEST_F(AccessibilityTest, TreeItemsReadTheRowsAsTheyAreNow)
{
    QAccessibleInterface* tree = Accessible(Form2->TreeView1);
    ASSERT_EQ(tree->role(), QAccessible::Tree);
    QAccessibleInterface* second = tree->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->state().expandable);
    EXPECT_TRUE(second->state().expanded);

    // What an edit in place commits lands in the row; the held object reads it.
    Form2->TreeView1->Items()->Item(1)->SetText("Edited");
    EXPECT_EQ(second->text(QAccessible::Name), "Edited");
    QAccessibleInterface* third = tree->child(2);
    Form2->TreeView1->Items()->Item(1)->SetExpanded(false);
    EXPECT_TRUE(second->state().collapsed);
    EXPECT_TRUE(third->state().invisible);
    EXPECT_EQ(Shape(tree), "Tree '' [TreeItem 'First node', TreeItem 'Edited']");

    // The nodes survive Dock; cleared nodes leave stale objects behind.
    PressCommand("Dock");
    EXPECT_EQ(tree->child(1), second);
    const QAccessible::Id heldId = QAccessible::uniqueId(second);
    Form2->TreeView1->Items()->Clear();
    EXPECT_EQ(tree->childCount(), 0);
    if (QAccessibleInterface* stale = QAccessible::accessibleInterface(heldId)) {
        EXPECT_FALSE(stale->isValid());
        EXPECT_EQ(stale->text(QAccessible::Name), "");
    }
    Form2->TreeView1->Items()->Add(nullptr, "New node");
    EXPECT_EQ(Shape(tree), "Tree '' [TreeItem 'New node']");
}

TEST_F(AccessibilityTest, LogExposesItsTextAndCaret)
{
    PressCommand("Dock");
    QAccessibleTextInterface* text = Accessible(Form2->Memo1)->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(all.startsWith("Memo1\nDock\nFirst node's Address : \t0x")) << all.toStdString();
    EXPECT_GE(text->cursorPosition(), 0);
    EXPECT_LE(text->cursorPosition(), text->characterCount());
}

// A client selects a node through the tree read as a table of the rows
// shown, focuses, expands and collapses a node through its actions: each
// does what a click or a key does, and the program sees the same change.
TEST_F(AccessibilityTest, ClientsDriveTheTreeAsClicksAndKeysDo)
{
    QAccessibleInterface* tree = Accessible(Form2->TreeView1);
    QAccessibleTableInterface* table = tree->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 1);
    QAccessibleInterface* second = tree->child(1);
    QAccessibleInterface* third = tree->child(2);
    EXPECT_EQ(table->cellAt(1, 0), second);
    EXPECT_EQ(table->cellAt(2, 0), third);
    EXPECT_EQ(third->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(third->tableCellInterface()->table(), tree);

    for (int row : {1, 2, 0}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(table->selectRow(row));
        QAccessibleInterface* cell = table->cellAt(row, 0);
        EXPECT_EQ(table->selectedRows(), QList<int>{row});
        EXPECT_TRUE(cell->state().selected);
        ASSERT_NE(Form2->TreeView1->Selected(), nullptr);
        EXPECT_EQ(QString::fromStdString(Form2->TreeView1->Selected()->Text().str()),
                  cell->text(QAccessible::Name));
    }
    // As Ctrl+click on the selected row.
    EXPECT_TRUE(table->unselectRow(0));
    EXPECT_TRUE(table->selectedRows().isEmpty());
    EXPECT_FALSE(table->unselectRow(0));

    const QString focus = QAccessibleActionInterface::setFocusAction();
    EXPECT_EQ(tree->child(0)->actionInterface()->actionNames(), QStringList{focus});
    struct Step {
        const char* action;
        bool expanded;
        int rows;
        const char* offered;
    } steps[] = {{"Collapse", false, 2, "Expand"}, {"Expand", true, 3, "Collapse"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        second->actionInterface()->doAction(step.action);
        EXPECT_EQ(Form2->TreeView1->Items()->Item(1)->Expanded(), step.expanded);
        EXPECT_EQ(second->state().expanded, step.expanded);
        EXPECT_EQ(second->state().collapsed, !step.expanded);
        EXPECT_EQ(third->state().invisible, !step.expanded);
        EXPECT_EQ(third->tableCellInterface()->rowIndex(), step.expanded ? 2 : -1);
        EXPECT_EQ(table->rowCount(), step.rows);
        EXPECT_EQ(second->actionInterface()->actionNames(), (QStringList{focus, step.offered}));
    }

    PressCommand("Dock");
    Activate(WidgetOf(Form1));
    third->actionInterface()->doAction(focus);
    ProcessEvents();
    EXPECT_EQ(Form2->TreeView1->Selected(), Form2->TreeView1->Items()->Item(2));
    EXPECT_TRUE(Form2->TreeView1->Focused());
    EXPECT_TRUE(third->state().focused);
    EXPECT_EQ(tree->focusChild(), third);
}

// The view announces a change of selection before the rows' own flags
// follow it; a node reads its selection where the announcement comes from,
// so the state a client reads with the event is the new one.
TEST_F(AccessibilityTest, NodesReadTheSelectionTheViewAnnounces)
{
    auto* widget = qobject_cast<QTreeWidget*>(WidgetOf(Form2->TreeView1));
    QAccessibleInterface* first = Accessible(Form2->TreeView1)->child(0);
    {
        // The rows' flags follow through the selection model's signal.
        QSignalBlocker held(widget->selectionModel());
        widget->selectionModel()->select(widget->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    }
    EXPECT_FALSE(widget->topLevelItem(0)->isSelected());
    EXPECT_TRUE(first->state().selected);
    EXPECT_TRUE(first->tableCellInterface()->isSelected());
}

// The docked frame is the window around the focus: active while its host
// is and the focus is inside, sizeable in the normal state only.
TEST_F(AccessibilityTest, DockedFrameIsAWindowWithActiveAndSizeableStates)
{
    PressCommand("Dock");
    Activate(WidgetOf(Form1));
    Form2->TreeView1->SetFocus();
    ProcessEvents();
    QAccessibleInterface* panel = Panel();
    ASSERT_EQ(panel->role(), QAccessible::Window);
    EXPECT_TRUE(panel->state().active);
    EXPECT_TRUE(panel->state().sizeable);

    Press(ChildNamed(TitleBar(), "Maximize"));
    EXPECT_FALSE(panel->state().sizeable);
    Press(ChildNamed(TitleBar(), "Restore"));
    EXPECT_TRUE(panel->state().sizeable);

    // Nothing of the host can take the focus but the panel: it stays the
    // active window while the host is, wherever the focus went.
    WidgetOf(Form1)->setFocus();
    EXPECT_TRUE(panel->state().active);
    QApplication::setActiveWindow(nullptr);
    ProcessEvents();
    EXPECT_FALSE(panel->state().active);
}

TEST_F(AccessibilityTest, TitleBarReadsItsCaptionAsText)
{
    PressCommand("Dock");
    ASSERT_NE(TitleBar(), nullptr);
    QAccessibleTextInterface* text = TitleBar()->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), "Form2");
    Form2->SetCaption("Renamed");
    EXPECT_EQ(text->text(0, text->characterCount()), "Renamed");
}

}  // namespace

// The AT-SPI bridge's object as the extension sees it: it records every
// message that reaches it and answers with `handles`.
class RecordingBridge final : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        received.push_back(message);
        return handles;
    }
    QString introspect(const QString& path) const override { return "<bridge path='" + path + "'/>\n"; }

    std::vector<QDBusMessage> received;
    bool handles = true;
};

QDBusMessage AtspiCall(const QString& path, const char* interface, const char* member,
                       const QList<QVariant>& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral(":1.0"), path, QLatin1String(interface),
                                                       QLatin1String(member));
    call.setArguments(arguments);
    return call;
}

// The extension answers the tree's Selection and the nodes' attributes;
// everything else reaches the bridge as it came, and the bridge's answer
// (handled or not) is the extension's.
TEST_F(AccessibilityTest, AtspiExtensionPassesOnWhatItDoesNotAnswer)
{
    RecordingBridge bridge;
    auto* extension = new Accessibility::AtspiExtension(&bridge);  // the bridge's child
    const QDBusConnection noBus{QString()};                        // answers go nowhere
    const QString tree = AtspiPathOf(Accessible(Form2->TreeView1));
    const QString node = AtspiPathOf(Accessible(Form2->TreeView1)->child(2));
    const QString log = AtspiPathOf(Accessible(Form2->Memo1));
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const QDBusMessage passed[] = {
        AtspiCall(tree, "org.a11y.atspi.Table", "AddRowSelection", {1}),
        AtspiCall(tree, "org.a11y.atspi.Accessible", "GetChildAtIndex", {0}),
        AtspiCall(tree, "org.freedesktop.DBus.Properties", "Get", {"org.a11y.atspi.Accessible", "Name"}),
        AtspiCall(node, "org.a11y.atspi.Selection", "SelectChild", {0}),  // a node is no tree
        AtspiCall(log, "org.a11y.atspi.Selection", "SelectChild", {0}),
        AtspiCall(log, "org.a11y.atspi.Accessible", "GetAttributes"),  // the log is no node
        AtspiCall(log, "org.a11y.atspi.Accessible", "GetInterfaces"),
        AtspiCall(QStringLiteral("/org/a11y/atspi/accessible/1"), "org.a11y.atspi.Selection", "SelectChild", {0}),
    };
    for (bool handles : {true, false}) {
        bridge.handles = handles;
        for (const QDBusMessage& message : passed) {
            SCOPED_TRACE((message.path() + " " + message.member()).toStdString());
            bridge.received.clear();
            EXPECT_EQ(extension->handleMessage(message, noBus), handles);
            ASSERT_EQ(bridge.received.size(), 1u);
            const QDBusMessage& got = bridge.received[0];
            EXPECT_EQ(got.path(), message.path());
            EXPECT_EQ(got.interface(), message.interface());
            EXPECT_EQ(got.member(), message.member());
            EXPECT_EQ(got.arguments(), message.arguments());
        }
    }
    EXPECT_EQ(extension->introspect(log), bridge.introspect(log));
    EXPECT_EQ(extension->introspect(node), bridge.introspect(node));
    const QString treeXml = extension->introspect(tree);
    EXPECT_TRUE(treeXml.startsWith(bridge.introspect(tree))) << treeXml.toStdString();
    EXPECT_TRUE(treeXml.contains("<interface name=\"org.a11y.atspi.Selection\">")) << treeXml.toStdString();
    EXPECT_EQ(Form2->TreeView1->Items()->Item(0)->Selected(), false) << "nothing passed on selected a node";
}

// Selecting through the tree's Selection interface: the extension answers
// alone, and the tree changes as it does for the same row selected through
// the table (a key or a click); an index out of range or a malformed call
// changes nothing.
TEST_F(AccessibilityTest, AtspiSelectionSelectsNodesAsTheTableDoes)
{
    RecordingBridge bridge;
    auto* extension = new Accessibility::AtspiExtension(&bridge);
    const QDBusConnection noBus{QString()};
    QAccessibleInterface* tree = Accessible(Form2->TreeView1);
    const QString path = AtspiPathOf(tree);
    struct Step {
        const char* member;
        QList<QVariant> arguments;
        int selected;  // the node selected afterwards, -1 for none
    } steps[] = {
        {"SelectChild", {1}, 1},
        {"SelectChild", {7}, 1},
        {"SelectChild", {-1}, 1},
        {"SelectChild", {QStringLiteral("2")}, 1},  // not an int
        {"SelectChild", {2}, 2},
        {"DeselectChild", {0}, 2},  // not selected
        {"DeselectChild", {2}, -1},
        {"SelectChild", {0}, 0},
        {"SelectAll", {}, 0},  // one node at most
        {"DeselectSelectedChild", {1}, 0},
        {"DeselectSelectedChild", {0}, -1},
        {"SelectChild", {2}, 2},
        {"ClearSelection", {}, -1},
        {"ClearSelection", {}, -1},
        {"NoSuchMethod", {}, -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.member) + " " +
                     (step.arguments.isEmpty() ? std::string() : step.arguments[0].toString().toStdString()));
        EXPECT_TRUE(extension->handleMessage(
            AtspiCall(path, "org.a11y.atspi.Selection", step.member, step.arguments), noBus));
        const TTreeNode* selected = Form2->TreeView1->Selected();
        EXPECT_EQ(selected ? selected->AbsoluteIndex() : -1, step.selected);
        const QList<int> rows = tree->tableInterface()->selectedRows();
        EXPECT_EQ(rows, step.selected < 0 ? QList<int>{} : QList<int>{step.selected});
    }
    EXPECT_TRUE(bridge.received.empty());
}
