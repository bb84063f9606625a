// Events that the toolkit's AT-SPI bridge (Qt 6.4: QtVersions::kAtspiBridge) does not send, sent here
// as the same D-Bus signals on the bridge's own connection to the
// accessibility bus. The bridge forwards only the checked, active, enabled
// and focused state changes: an `expanded` or `resizable` change it drops.
// It never tells that an object changed parents or roles, which a client
// that caches what it read (a screen reader does) must hear.
#pragma once

#include <QString>

class QAccessibleInterface;
class QDBusArgument;
class QDBusConnection;

// The bridge's names: its connection to the accessibility bus and the
// object path it gives an object (the application is the root).
extern const QString kAtspiConnection;
QString AtspiPathOf(QAccessibleInterface* iface);
// The object at such a path, or null.
QAccessibleInterface* AtspiInterfaceAt(const QString& path);
// An AT-SPI object reference: the (so) pair of bus name and path.
QDBusArgument AtspiReference(const QString& service, const QString& path);
// The bridge's connection while a client may listen, else a disconnected
// one.
QDBusConnection AtspiBus();

// All do nothing while no client can listen (no accessibility bus, the
// offscreen tests).

// object:state-changed:<state> with `on`; `state` is the AT-SPI state name,
// e.g. "expanded".
void SendAtspiStateChanged(QAccessibleInterface* iface, const char* state, bool on);

// object:property-change:accessible-parent, -role and -name with the
// object's parent, AT-SPI role and name as they are now. The AT-SPI role
// numbers the bridge gives the roles we change between:
constexpr int kAtspiRoleFiller = 20;
constexpr int kAtspiRoleFrame = 23;
void SendAtspiParentChanged(QAccessibleInterface* iface);
void SendAtspiRoleChanged(QAccessibleInterface* iface, int atspiRole);
void SendAtspiNameChanged(QAccessibleInterface* iface);
