// Events that the toolkit's AT-SPI bridge (Qt 6.4) does not send, sent here
// as the same D-Bus signals on the bridge's own connection to the
// accessibility bus. The bridge forwards only the checked, active, enabled
// and focused state changes: an `expanded` or `resizable` change it drops.
// It never tells that an object changed parents or roles, which a client
// that caches what it read (a screen reader does) must hear.
#pragma once

class QAccessibleInterface;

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
