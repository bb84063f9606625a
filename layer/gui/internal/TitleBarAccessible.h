// The drawn title bar of a docked form and its buttons as accessible
// objects. They are not widgets: the frame's interface (FrameAccessible.cpp)
// makes them on first use and retires them when the frame stops showing them.
#pragma once

#include "gui/internal/AccessibleObject.h"
#include "gui/internal/FormFrame.h"
#include "gui/internal/FrameTexts.h"

#include <QPointer>

#include <vector>

namespace accessible {

using Part = FormFrame::Part;

// The title bar's buttons the frame shows, in the order they sit in the bar.
std::vector<Part> shownTitleButtons(const FormFrame* frame);

class TitleButtonAccessible final : public VirtualAccessible, public QAccessibleActionInterface {
public:
    TitleButtonAccessible(FormFrame* frame, Part part) : frame_(frame), part_(part) {}

    Part part() const { return part_; }

    QWindow* window() const override { return windowOf(frame_); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QRect rect() const override { return frame_ ? toGlobal(frame_, frame_->partRect(part_)) : QRect(); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        return frame::partName(part_);
    }

    QAccessible::Role role() const override
    {
        return part_ == Part::SystemMenu ? QAccessible::ButtonMenu : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!frame_)
            return s;
        s.disabled = !frame_->partEnabled(part_);
        s.invisible = !frame_->isVisible();
        s.hasPopup = part_ == Part::SystemMenu;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& action) override
    {
        if (action != pressAction() || !isValid())
            return;
        // The press may hide this button or the whole frame: nothing of this
        // object is read afterwards.
        frame_->pressPart(part_);
    }

protected:
    bool stillThere() const override { return frame_ && frame_->partRect(part_).isValid(); }

private:
    QPointer<FormFrame> frame_;
    Part part_;
};

class TitleBarAccessible final : public VirtualAccessible {
public:
    explicit TitleBarAccessible(FormFrame* frame) : frame_(frame) {}

    QWindow* window() const override { return windowOf(frame_); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(frame_); }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QRect rect() const override { return frame_ ? toGlobal(frame_, frame_->partRect(Part::Caption)) : QRect(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && frame_ ? frame_->caption() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::TitleBar; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !frame_ || !frame_->isVisible();
        s.active = frame_ && frame_->isActive();
        return s;
    }

protected:
    bool stillThere() const override { return frame_ && frame_->drawnFrame(); }

private:
    QPointer<FormFrame> frame_;
};

}  // namespace accessible
