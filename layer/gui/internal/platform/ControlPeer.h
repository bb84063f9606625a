// The Qt side of a control, and the lookups between controls and widgets.
// Internal to the layer: public headers only see the forward declaration,
// so no Qt type leaks into the program.
#pragma once

#include <QPointer>
#include <QWidget>

class TControl;

struct ControlPeer {
    // `widget` is the control's outer widget: its geometry is the control's
    // bounds. `client` is where child controls' widgets live; for most
    // controls it is the widget itself, for a form it is the client area
    // inside the frame.
    explicit ControlPeer(QWidget* widget, QWidget* client = nullptr)
        : widget(widget), client(client ? client : widget)
    {
    }
    virtual ~ControlPeer()
    {
        // Qt may already have deleted the widget with a parent that went
        // first; QPointer tells.
        delete widget.data();
    }

    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;

    QPointer<QWidget> widget;
    QWidget* client;
};

// Marks `widget` as the outer widget of `control`, for ControlOf.
void BindWidget(QWidget* widget, const TControl* control);
// The widget of a control, or nullptr. This and ClientWidgetOf are defined
// beside the controls (Controls.cpp), which know their peers.
QWidget* WidgetOf(const TControl* control);
// The widget children of a control are placed in, or nullptr.
QWidget* ClientWidgetOf(const TControl* control);
// The control a widget belongs to (the widget or its nearest ancestor with one).
TControl* ControlOf(const QWidget* widget);
