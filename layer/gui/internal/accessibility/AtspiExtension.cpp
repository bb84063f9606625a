/*
 * Stands in front of the toolkit's AT-SPI bridge on the bus, answers or amends a few calls and
 * hands the others on. WatchAtspiBridge() waits for accessibility to be switched on;
 * InstallAtspiExtension() then takes the bridge's place at its path and keeps the bridge inside.
 * handleMessage() gives single-selection trees a Selection interface, and tree nodes a level and a
 * relation to their parent. To amend a reply it first gets the bridge's own through askBridge(),
 * which sends the call round to the same path with asking_ set, so that it passes straight
 * through.
 */
#include "gui/internal/accessibility/AtspiExtension.h"

#include "gui/internal/accessibility/AtspiEvents.h"
#include "gui/internal/accessibility/TreeAccessible.h"
#include "gui/internal/platform/QtVersions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QScopedValueRollback>

// Written for Qt 6.4's AT-SPI bridge (QtVersions::kAtspiBridge). A newer Qt
// still builds, and says what to look at again.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#pragma message(                                                                                                  \
    "AtspiExtension works around Qt 6.4's AT-SPI bridge (QtVersions::kAtspiBridge): see what this Qt's "          \
    "bridge does by itself, remove what it no longer needs, and raise kAtspiBridge")
#endif
static_assert(QtVersions::kAtspiBridge < QT_VERSION_CHECK(6, 5, 0), "the check above is for kAtspiBridge");

namespace Accessibility {

// A relation set as AT-SPI carries it, a(ua(so)): each relation's type and
// the objects it points at.
struct AtspiTarget {
    QString service;
    QDBusObjectPath path;
};
struct AtspiRelation {
    // The AT-SPI number of the relation, such as kNodeChildOf below.
    uint type = 0;
    QList<AtspiTarget> targets;
};
using AtspiRelations = QList<AtspiRelation>;

// The structure and the order of its fields make the wire signature (so); the reading operator
// below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const AtspiTarget& target)
{
    arg.beginStructure();
    arg << target.service << target.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, AtspiTarget& target)
{
    arg.beginStructure();
    arg >> target.service >> target.path;
    arg.endStructure();
    return arg;
}

// Makes (ua(so)): the list is written element by element with the operator for AtspiTarget.
QDBusArgument& operator<<(QDBusArgument& arg, const AtspiRelation& relation)
{
    arg.beginStructure();
    arg << relation.type << relation.targets;
    arg.endStructure();
    return arg;
}

// Needed to take apart the relations the bridge already gives, so that ours can be added to them.
const QDBusArgument& operator>>(const QDBusArgument& arg, AtspiRelation& relation)
{
    arg.beginStructure();
    arg >> relation.type >> relation.targets;
    arg.endStructure();
    return arg;
}

}  // namespace Accessibility

// These declarations must stand at global scope, which is why the namespace is closed and opened
// again around them.
Q_DECLARE_METATYPE(Accessibility::AtspiTarget)
Q_DECLARE_METATYPE(Accessibility::AtspiRelation)

namespace Accessibility {

namespace {

// AT-SPI's relation "node child of": a tree's node points at its parent
// node, a top-level node at the tree.
constexpr uint kNodeChildOf = 7;

// The path the bridge is registered at. Objects lie below it, so whoever is registered here for
// sub-paths receives the calls to them.
const QString kAccessiblePath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

using Attributes = QMap<QString, QString>;

// The Selection interface as AT-SPI defines it; the child indexes are the
// tree's children, the rows it shows.
const QString kSelectionIntrospection =
    QStringLiteral("  <interface name=\"org.a11y.atspi.Selection\">\n"
                   "    <property access=\"read\" type=\"i\" name=\"NSelectedChildren\"/>\n"
                   "    <method name=\"GetSelectedChild\">\n"
                   "      <arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>\n"
                   "      <arg direction=\"out\" type=\"(so)\"/>\n"
                   "    </method>\n"
                   "    <method name=\"SelectChild\">\n"
                   "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "    <method name=\"DeselectSelectedChild\">\n"
                   "      <arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "    <method name=\"IsChildSelected\">\n"
                   "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "    <method name=\"SelectAll\">\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "    <method name=\"ClearSelection\">\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "    <method name=\"DeselectChild\">\n"
                   "      <arg direction=\"in\" type=\"i\" name=\"childIndex\"/>\n"
                   "      <arg direction=\"out\" type=\"b\"/>\n"
                   "    </method>\n"
                   "  </interface>\n");

// A tree whose rows are a table's: a client selects through the table what
// it selects through the Selection interface. The tree view selects one
// node at most.
bool OffersSelection(QAccessibleInterface* iface)
{
    // Null is allowed, since introspect() passes on whatever the path leads to. The order matters:
    // role, table and state are asked only of a valid object.
    return iface && iface->isValid() && iface->role() == QAccessible::Tree && iface->tableInterface() &&
           !iface->state().multiSelectable;
}

// The table row a child shows in, or -1.
int RowOf(QAccessibleInterface* child)
{
    // A null child gives -1 as well, so one test for `>= 0` in the callers covers both an index
    // out of range and an object that is no table cell.
    QAccessibleTableCellInterface* cell = child ? child->tableCellInterface() : nullptr;
    return cell ? cell->rowIndex() : -1;
}

// The bridge's attributes as a map, however the reply carries them.
Attributes AttributesOf(const QVariant& value)
{
    // A map that came over the bus is still a QDBusArgument and has to be unpacked; otherwise the
    // variant is read as the map itself. Anything else gives an empty map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<Attributes>(value.value<QDBusArgument>());
    return value.value<Attributes>();
}

// Callers prepare `answer` without looking whether the bridge failed. If it did, the answer is
// dropped and the bridge's error name and text go to the client as the reply to its own message.
QDBusMessage ReplyOrError(const QDBusMessage& message, const QDBusMessage& bridgeReply, const QVariant& answer)
{
    if (bridgeReply.type() == QDBusMessage::ErrorMessage)
        return message.createErrorReply(bridgeReply.errorName(), bridgeReply.errorMessage());
    return message.createReply(answer);
}

}  // namespace

// The bridge is also the QObject parent, so the extension is deleted with it at the latest.
AtspiExtension::AtspiExtension(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), bridge_(bridge)
{
    // Qt's D-Bus module can send a custom type inside a QVariant only once the type is registered,
    // so this comes before any message is handled.
    qDBusRegisterMetaType<Attributes>();
    qDBusRegisterMetaType<AtspiTarget>();
    qDBusRegisterMetaType<AtspiRelation>();
    qDBusRegisterMetaType<AtspiRelations>();
}

// Returns true when the message has been dealt with: the branches that return true themselves have
// sent a reply or an error first. What they don't cover goes to the bridge unchanged, and its
// result is returned.
bool AtspiExtension::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (!bridge_)
        return false;
    // The call made by askBridge() arrives here again on the same path. Without this test it would
    // be amended again, which would ask the bridge again, without end.
    if (asking_)
        return bridge_->handleMessage(message, connection);
    QAccessibleInterface* iface = AtspiInterfaceAt(message.path());
    if (!iface || !iface->isValid())
        return bridge_->handleMessage(message, connection);

    // Properties are read as the bridge reads them: Get(interface, name)
    // as the member "name" of that interface.
    QString interface = message.interface();
    QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (interface == kProperties && !arguments.isEmpty()) {
        // Get("org.a11y.atspi.Selection", "NSelectedChildren") becomes that interface with the
        // member NSelectedChildren. GetAll has one argument only, so its member stays "GetAll".
        interface = arguments.at(0).toString();
        member = arguments.size() > 1 ? arguments.at(1).toString() : message.member();
    }

    // Must come before the hand-over at the end: Selection calls on such a tree are answered here
    // without asking the bridge.
    if (interface == kSelection && OffersSelection(iface))
        return answerSelection(iface, member, message, connection);
    if (interface == kAccessible && member == QLatin1String("GetInterfaces") && OffersSelection(iface)) {
        const QDBusMessage bridgeReply = askBridge(message, connection);
        QStringList names = bridgeReply.arguments().value(0).toStringList();
        // Keeps the name from being listed twice if the bridge gives it already.
        if (!names.contains(kSelection))
            names << kSelection;
        connection.send(ReplyOrError(message, bridgeReply, names));
        return true;
    }
    if (interface == kAccessible && member == QLatin1String("GetAttributes")) {
        const int level = NodeLevel(iface);
        // A level above 0 marks a node of the tree; other objects get the bridge's attributes as
        // they are.
        if (level > 0) {
            const QDBusMessage bridgeReply = askBridge(message, connection);
            Attributes attributes = AttributesOf(bridgeReply.arguments().value(0));
            // Replaces a "level" the bridge may have given and keeps its other attributes.
            attributes.insert(QStringLiteral("level"), QString::number(level));
            connection.send(ReplyOrError(message, bridgeReply, QVariant::fromValue(attributes)));
            return true;
        }
    }
    if (interface == kAccessible && member == QLatin1String("GetRelationSet")) {
        if (QAccessibleInterface* parent = NodeParent(iface)) {
            const QDBusMessage bridgeReply = askBridge(message, connection);
            const QVariant given = bridgeReply.arguments().value(0);
            // Starts from the bridge's relations, so they are kept; a reply that carries no packed
            // list counts as an empty one.
            AtspiRelations relations = given.canConvert<QDBusArgument>()
                                           ? qdbus_cast<AtspiRelations>(given.value<QDBusArgument>())
                                           : AtspiRelations();
            // One relation with a single target: the parent's path under this connection's own bus
            // name.
            relations.append({kNodeChildOf, {{connection.baseService(), QDBusObjectPath(AtspiPathOf(parent))}}});
            connection.send(ReplyOrError(message, bridgeReply, QVariant::fromValue(relations)));
            return true;
        }
    }
    return bridge_->handleMessage(message, connection);
}

// Selecting and deselecting go through the tree's table, the way a client
// selects a row there: as the arrow keys or a click do it.
bool AtspiExtension::answerSelection(QAccessibleInterface* tree, const QString& member,
                                     const QDBusMessage& message, const QDBusConnection& connection)
{
    // Not null: handleMessage() comes here only after OffersSelection() has found a table.
    QAccessibleTableInterface* table = tree->tableInterface();
    // Taken once, before anything changes, so that ClearSelection can walk it while it deselects
    // rows.
    const QList<QAccessibleInterface*> selected = table->selectedCells();
    // Returns true although the request is refused: an error reply is an answer too, and the
    // bridge must not send a second one.
    const auto refuse = [&](QDBusError::ErrorType error, const QString& why) {
        connection.send(message.createErrorReply(error, kSelection + QStringLiteral(": ") + why));
        return true;
    };

    // Looks at the message's own interface, since `member` has already been unwrapped for property
    // calls. A Set, or a Get of another name, ends in the refusal. Get replies with a single
    // variant, GetAll with a map from name to value.
    if (message.interface() == kProperties) {
        // Its one property, read alone or with all the interface's.
        if (message.member() == QLatin1String("Get") && member == QLatin1String("NSelectedChildren"))
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(int(selected.size())))));
        else if (message.member() == QLatin1String("GetAll"))
            connection.send(
                message.createReply(QVariantMap{{QStringLiteral("NSelectedChildren"), int(selected.size())}}));
        else
            return refuse(QDBusError::InvalidArgs,
                          QStringLiteral("the one property, NSelectedChildren, is read only"));
        return true;
    }

    // The methods: those with an index take one int, the others nothing.
    static const QStringList withIndex = {QStringLiteral("GetSelectedChild"), QStringLiteral("SelectChild"),
                                          QStringLiteral("DeselectChild"), QStringLiteral("DeselectSelectedChild"),
                                          QStringLiteral("IsChildSelected")};
    static const QStringList without = {QStringLiteral("SelectAll"), QStringLiteral("ClearSelection")};
    const QList<QVariant> arguments = message.arguments();
    if (withIndex.contains(member)) {
        // The type must be exactly int: a uint or a string is refused rather than converted, so
        // toInt() below cannot turn a wrong argument into index 0.
        if (arguments.size() != 1 || arguments.at(0).userType() != QMetaType::Int)
            return refuse(QDBusError::InvalidArgs, member + QStringLiteral(" takes one int"));
    } else if (without.contains(member)) {
        if (!arguments.isEmpty())
            return refuse(QDBusError::InvalidArgs, member + QStringLiteral(" takes nothing"));
    } else {
        return refuse(QDBusError::UnknownMethod, QStringLiteral("no method ") + member);
    }
    // SelectAll and ClearSelection have no argument and get 0 here, which they do not use.
    const int index = arguments.value(0).toInt();
    // A child by its index, or the index-th of the selected ones.
    QAccessibleInterface* child = index >= 0 && index < tree->childCount() ? tree->child(index) : nullptr;
    // The two indexes count different things. With five rows shown and only row 3 selected,
    // DeselectChild takes 3 but DeselectSelectedChild takes 0. An index out of range leaves the
    // pointer null.
    QAccessibleInterface* selectedChild = index >= 0 && index < selected.size() ? selected.at(index) : nullptr;

    QVariant answer;
    if (member == QLatin1String("GetSelectedChild")) {
        // An index past the selection is not an error: the client gets a reference to the null
        // path.
        answer = QVariant::fromValue(
            AtspiReference(connection.baseService(), selectedChild ? AtspiPathOf(selectedChild) : kNullPath));
    } else if (member == QLatin1String("SelectChild")) {
        // The row test comes first, so a missing child answers false and the table is never asked
        // about row -1. The branches below work the same way.
        answer = RowOf(child) >= 0 && table->selectRow(RowOf(child));
    } else if (member == QLatin1String("DeselectChild")) {
        answer = RowOf(child) >= 0 && table->unselectRow(RowOf(child));
    } else if (member == QLatin1String("DeselectSelectedChild")) {
        answer = RowOf(selectedChild) >= 0 && table->unselectRow(RowOf(selectedChild));
    } else if (member == QLatin1String("IsChildSelected")) {
        answer = RowOf(child) >= 0 && table->isRowSelected(RowOf(child));
    } else if (member == QLatin1String("SelectAll")) {
        // The tree selects one node at most: it selects nothing here, and
        // says so.
        answer = false;
    } else {  // ClearSelection
        // With nothing selected this stays true. `cleared` stands last in the condition below so
        // that the remaining cells are still deselected after one has failed.
        bool cleared = true;
        for (QAccessibleInterface* cell : selected)
            cleared = RowOf(cell) >= 0 && table->unselectRow(RowOf(cell)) && cleared;
        answer = cleared;
    }
    connection.send(message.createReply(answer));
    return true;
}

// Gets the bridge's reply as a value that can be changed. handleMessage() returns only a bool, so
// the same call is sent to our own bus name instead, and the reply comes back here rather than
// going to the client.
QDBusMessage AtspiExtension::askBridge(const QDBusMessage& message, const QDBusConnection& connection)
{
    QDBusMessage call = QDBusMessage::createMethodCall(connection.baseService(), message.path(),
                                                       message.interface(), message.member());
    call.setArguments(message.arguments());
    // Set only for the length of the call and put back on return, so the client's next message is
    // handled in full again.
    const QScopedValueRollback<bool> asking(asking_, true);
    // In-process, so it never waits; the timeout is only a safeguard.
    return connection.call(call, QDBus::Block, 2000);
}

QString AtspiExtension::introspect(const QString& path) const
{
    if (!bridge_)
        return {};
    // The bridge's text comes first and the Selection interface is added after it, so what the
    // bridge describes stays visible to clients.
    const QString bridgeXml = bridge_->introspect(path);
    return OffersSelection(AtspiInterfaceAt(path)) ? bridgeXml + kSelectionIntrospection : bridgeXml;
}

namespace {

// Does nothing while the bridge has no object there, or while it is
// extended already.
void InstallAtspiExtension()
{
    // Not connected if accessibility was switched off again before this queued call ran.
    QDBusConnection connection = AtspiBus();
    if (!connection.isConnected())
        return;
    // The bridge is looked up before its path is freed, as the path would no longer lead to it
    // afterwards.
    QObject* registered = connection.objectRegisteredAt(kAccessiblePath);
    auto* bridge = qobject_cast<QDBusVirtualObject*>(registered);
    // On a later activation the extension itself may be registered here; wrapping it again would
    // stack one extension on another.
    if (!bridge || dynamic_cast<AtspiExtension*>(bridge))
        return;
    // A path holds one object at a time, so the bridge has to leave before the extension can be
    // registered.
    connection.unregisterObject(kAccessiblePath);
    auto* extension = new AtspiExtension(bridge);
    if (!connection.registerVirtualObject(kAccessiblePath, extension, QDBusConnection::SubPath)) {
        qWarning("accessibility: cannot extend the AT-SPI bridge's objects; the tree offers no Selection");
        // Puts the bridge back as it was, so that clients lose the additions but not the objects.
        connection.registerVirtualObject(kAccessiblePath, bridge, QDBusConnection::SubPath);
        extension->deleteLater();
    }
}

}  // namespace

void WatchAtspiBridge()
{
    // Accessibility is switched on just before the bridge registers its
    // object, so the extension comes once the event loop runs again.
    class Observer final : public QAccessible::ActivationObserver {
    public:
        void accessibilityActiveChanged(bool active) override
        {
            // Nothing is undone when accessibility is switched off: the extension stays in place.
            if (active)
                QMetaObject::invokeMethod(qApp, &InstallAtspiExtension, Qt::QueuedConnection);
        }
    };
    // Static because the toolkit keeps the pointer it is given, long after this function has
    // returned.
    static Observer observer;
    static bool watching = false;
    // Repeated calls install the observer once only.
    if (!watching)
        QAccessible::installActivationObserver(&observer);
    watching = true;
}

}  // namespace Accessibility
