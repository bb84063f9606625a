/*
 * Builds AT-SPI object events and sends them over D-Bus, and translates between accessible
 * interfaces and the object paths that name them. The public senders take the connection from
 * AtspiBus(), return quietly when it is not connected, and hand their kind, number and value to
 * Send(), which adds the fields that are common to them. Paths are built from the toolkit's unique
 * ids, so a path leads back to an object only while the toolkit's cache still knows that id.
 */
#include "gui/internal/accessibility/AtspiEvents.h"

#include "gui/internal/platform/QtVersions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

// Written for Qt 6.4's AT-SPI bridge (QtVersions::kAtspiBridge). A newer Qt
// still builds, and says what to look at again.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#pragma message("AtspiEvents works around Qt 6.4's AT-SPI bridge (QtVersions::kAtspiBridge): see what this Qt's " \
                "bridge does by itself, remove what it no longer needs, and raise kAtspiBridge")
#endif
// Stops the build when kAtspiBridge is raised to 6.5 or beyond without moving the version check
// above along with it.
static_assert(QtVersions::kAtspiBridge < QT_VERSION_CHECK(6, 5, 0), "the check above is for kAtspiBridge");

// The names the bridge uses: its connection to the accessibility bus, the
// object paths it gives our objects and the event interface.
const QString kAtspiConnection = QStringLiteral("a11y");

namespace {

const QString kObjectPrefix = QStringLiteral("/org/a11y/atspi/accessible/");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kEventObject = QStringLiteral("org.a11y.atspi.Event.Object");

// One object event: the signature libatspi expects of every one, siiv(so).
void Send(const QDBusConnection& connection, QAccessibleInterface* iface, const QString& member,
          const QString& kind, int detail1, const QVariant& data)
{
    // The signal's path says which object the event is about; the reference at the end of the
    // arguments names the application's root. `data` is wrapped in a QDBusVariant so that it
    // travels as the signature's v, whatever its type.
    QDBusMessage signal = QDBusMessage::createSignal(AtspiPathOf(iface), kEventObject, member);
    signal << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(data))
           << QVariant::fromValue(AtspiReference(connection.baseService(), kRootPath));
    connection.send(signal);
}

}  // namespace

QString AtspiPathOf(QAccessibleInterface* iface)
{
    // Tested before anything else is asked of the object, since a retired one should no longer
    // answer for its role.
    if (!iface || !iface->isValid())
        return kNullPath;
    if (iface->role() == QAccessible::Application)
        return kRootPath;
    return kObjectPrefix + QString::number(QAccessible::uniqueId(iface));
}

QAccessibleInterface* AtspiInterfaceAt(const QString& path)
{
    // The root path starts with kObjectPrefix too, but "root" is not a number: without this test
    // the application would come out as null.
    if (path == kRootPath)
        return QAccessible::queryAccessibleInterface(qApp);
    if (!path.startsWith(kObjectPrefix))
        return nullptr;
    bool ok = false;
    // A tail of "17" gives id 17; an empty tail or "17/x" fails the conversion and gives null.
    const QAccessible::Id id = QStringView(path).mid(kObjectPrefix.size()).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

QDBusArgument AtspiReference(const QString& service, const QString& path)
{
    QDBusArgument arg;
    arg.beginStructure();
    arg << service << QDBusObjectPath(path);
    arg.endStructure();
    return arg;
}

QDBusConnection AtspiBus()
{
    // Constructing by name looks up the connection the bridge opened; it does not open another.
    return QAccessible::isActive() ? QDBusConnection(kAtspiConnection) : QDBusConnection(QString());
}

void SendAtspiStateChanged(QAccessibleInterface* iface, const char* state, bool on)
{
    const QDBusConnection connection = AtspiBus();
    if (!iface || !connection.isConnected())
        return;
    Send(connection, iface, QStringLiteral("StateChanged"), QString::fromLatin1(state), on ? 1 : 0,
         QVariant::fromValue(AtspiReference(connection.baseService(), AtspiPathOf(iface))));
}

void SendAtspiParentChanged(QAccessibleInterface* iface)
{
    const QDBusConnection connection = AtspiBus();
    if (!iface || !iface->isValid() || !connection.isConnected())
        return;
    // An object without a parent sends the null path, so the reference stays well formed.
    Send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-parent"), 0,
         QVariant::fromValue(AtspiReference(connection.baseService(), AtspiPathOf(iface->parent()))));
}

void SendAtspiRoleChanged(QAccessibleInterface* iface, int atspiRole)
{
    const QDBusConnection connection = AtspiBus();
    if (!iface || !connection.isConnected())
        return;
    // The number is the caller's AT-SPI role, not the toolkit's role of the object, which is
    // numbered differently.
    Send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-role"), 0,
         QVariant(atspiRole));
}

void SendAtspiNameChanged(QAccessibleInterface* iface)
{
    const QDBusConnection connection = AtspiBus();
    if (!iface || !iface->isValid() || !connection.isConnected())
        return;
    // The name is read at this moment, so call this after the change.
    Send(connection, iface, QStringLiteral("PropertyChange"), QStringLiteral("accessible-name"), 0,
         QVariant(iface->text(QAccessible::Name)));
}
