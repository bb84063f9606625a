// Lookups from widgets to the controls they belong to.
#include "gui/internal/platform/ControlPeer.h"

#include <QVariant>

namespace {
// The dynamic property a control's outer widget carries its control in.
const char* const kControlProperty = "layerControl";
}  // namespace

void BindWidget(QWidget* widget, const TControl* control)
{
    widget->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control)));
}

// The widget itself or its nearest ancestor that a control was bound to.
TControl* ControlOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kControlProperty);
        if (v.isValid())
            return reinterpret_cast<TControl*>(v.value<quintptr>());
    }
    return nullptr;
}
