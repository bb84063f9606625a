/*
 * Turns a change in an accessible object into a D-Bus signal for assistive clients. Each public
 * function fetches the bridge's connection, returns early if it is not connected, and passes a
 * detail string, a number and a value to one sender that builds and posts the message. Nothing is
 * stored between calls, and parent and name are read during the call, so callers must make the
 * change first and announce it afterwards.
 */
#include "gui/internal/AtspiEvents.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// The names the bridge uses: its connection to the accessibility bus, the
// object paths it gives our objects and the event interface.
const QString kConnection = QStringLiteral("a11y");
const QString kObjectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kEventObject = QStringLiteral("org.a11y.atspi.Event.Object");

// An AT-SPI object reference: the (so) pair of bus name and path.
QDBusArgument reference(const QString& service, const QString& path)
{
    QDBusArgument arg;
    arg.beginStructure();
    // The path must go in as QDBusObjectPath: a plain QString would make the pair (ss) instead of
    // (so).
    arg << service << QDBusObjectPath(path);
    arg.endStructure();
    return arg;
}

QString pathOf(QAccessibleInterface* iface)
{
    // Also covers a missing parent, which SendAtspiParentChanged passes in as null.
    if (!iface || !iface->isValid())
        return kNullPath;
    if (iface->role() == QAccessible::Application)
        return kRootPath;
    // The id stays the same for an interface while it is registered, so repeated events name the
    // same object: id 2147483650 gives /org/a11y/atspi/accessible/2147483650.
    return kObjectPrefix + QString::number(QAccessible::uniqueId(iface));
}

// The bus while a client may listen, else a disconnected one.
QDBusConnection bus()
{
    // Looking a connection up by name opens nothing; it stays disconnected until one is registered
    // under that name.
    return QAccessible::isActive() ? QDBusConnection(kConnection) : QDBusConnection(QString());
}

// One object event: the signature libatspi expects of every one, siiv(so).
void send(const QDBusConnection& connection, QAccessibleInterface* iface, const QString& member,
          const QString& kind, int detail1, const QVariant& data)
{
    QDBusMessage signal = QDBusMessage::createSignal(pathOf(iface), kEventObject, member);
    // QDBusVariant keeps the fourth argument a v whatever data holds. Expanding a node sends
    // "expanded", 1, 0, the node's reference, then the application root's.
    signal << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(data))
           << QVariant::fromValue(reference(connection.baseService(), kRootPath));
    connection.send(signal);
}

}  // namespace

void SendAtspiStateChanged(QAccessibleInterface* iface, const char* state, bool on)
{
    const QDBusConnection connection = bus();
    if (!iface || !connection.isConnected())
        return;
    send(connection, iface, QStringLiteral("StateChanged"), QString::fromLatin1(state), on ? 1 : 0,
         QVariant::fromValue(reference(connection.baseService(), pathOf(iface))));
}

void SendAtspiParentChanged(QAccessibleInterface* iface)
{
    const QDBusConnection connection = bus();
    // Validity is tested here because parent() is called on the interface below.
    if (!iface || !iface->isValid() || !connection.isConnected())
        return;
    send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-parent"), 0,
         QVariant::fromValue(reference(connection.baseService(), pathOf(iface->parent()))));
}

void SendAtspiRoleChanged(QAccessibleInterface* iface, int atspiRole)
{
    const QDBusConnection connection = bus();
    if (!iface || !connection.isConnected())
        return;
    // The number goes out untranslated, so it must be an AT-SPI role, not a QAccessible::Role.
    send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-role"), 0,
         QVariant(atspiRole));
}

void SendAtspiNameChanged(QAccessibleInterface* iface)
{
    const QDBusConnection connection = bus();
    if (!iface || !iface->isValid() || !connection.isConnected())
        return;
    send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0,
         QVariant(iface->text(QAccessible::Name)));
}
