/*
 * Maps widget rectangles and windows for the accessible objects, drops cached interfaces by id,
 * and takes a virtual object out of use: retire() only marks it, and deletion is a separate step.
 */
#include "gui/internal/accessibility/AccessibleObject.h"

#include <QWidget>
#include <QWindow>

namespace Accessibility {

QRect ToGlobal(const QWidget* widget, const QRect& local)
{
    return local.isValid() ? QRect(widget->mapToGlobal(local.topLeft()), local.size()) : QRect();
}

QWindow* WindowOf(const QWidget* widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

void DropInterface(QAccessible::Id& id)
{
    if (id && QAccessible::accessibleInterface(id))
        QAccessible::deleteAccessibleInterface(id);
    // Cleared even when the cache no longer knew the id, so a second call does nothing.
    id = 0;
}

void VirtualAccessible::retire(bool announce)
{
    if (!alive_)
        return;
    if (announce) {
        // Keeps isValid() true during the announcement even when stillThere() already says no.
        announcing_ = true;
        if (parent()) {
            QAccessibleEvent gone(this, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        announcing_ = false;
    }
    alive_ = false;
}

}  // namespace Accessibility
