// Lookups between controls and their widgets.
#include "gui/internal/ControlPeer.h"

#include "gui/Controls.h"

#include <QVariant>

namespace {
// The dynamic property a control's outer widget carries its control in.
const char* const kControlProperty = "layerControl";
}  // namespace

void BindWidget(QWidget* widget, const TControl* control)
{
    widget->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control)));
}

QWidget* WidgetOf(const TControl* control)
{
    return control && control->Peer() ? control->Peer()->widget.data() : nullptr;
}

QWidget* ClientWidgetOf(const TControl* control)
{
    return control && control->Peer() && control->Peer()->widget ? control->Peer()->client : nullptr;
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
