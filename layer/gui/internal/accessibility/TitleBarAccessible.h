// The drawn title bar of a docked form and its buttons as accessible
// objects. They are not widgets: the frame's interface (FrameAccessible.cpp)
// makes them on first use and retires them when the frame stops showing them.
#pragma once

#include "gui/internal/accessibility/AccessibleObject.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/frame/FrameTexts.h"
#include "gui/internal/frame/TitleBarParts.h"

#include <QPointer>

#include <vector>

namespace Accessibility {

using Part = FormFrame::Part;

// The frame's title bar while it draws one, else null, and the object of
// one of the title bar's buttons, made on first use: both are kept by the
// frame's own interface (FrameAccessible.cpp), which hands them out.
QAccessibleInterface* TitleBarInterface(FormFrame* frame);
QAccessibleInterface* TitleButtonInterface(FormFrame* frame, Part part);

// The title bar's buttons the frame shows, in the order of a left-to-right
// bar (right to left shows them mirrored).
std::vector<Part> ShownTitleButtons(const FormFrame* frame);

class TitleButtonAccessible final : public VirtualAccessible, public QAccessibleActionInterface {
public:
    TitleButtonAccessible(FormFrame* frame, Part part) : frame_(frame), part_(part) {}

    Part part() const { return part_; }

    QWindow* window() const override { return WindowOf(frame_); }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QRect rect() const override { return frame_ ? ToGlobal(frame_, frame_->partRect(part_)) : QRect(); }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        return Frame::PartName(part_);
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

// The title bar reads as its caption, also through the text interface that
// clients expect of an object the bridge calls "text".
class TitleBarAccessible final : public VirtualAccessible, public QAccessibleTextInterface {
public:
    explicit TitleBarAccessible(FormFrame* frame) : frame_(frame) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
    }

    // Read-only text without a caret or selection.
    QString text(int startOffset, int endOffset) const override
    {
        return caption().mid(startOffset, endOffset < 0 ? -1 : endOffset - startOffset);
    }
    int characterCount() const override { return int(caption().size()); }
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QWindow* window() const override { return WindowOf(frame_); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(frame_); }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QRect rect() const override { return frame_ ? ToGlobal(frame_, frame_->partRect(Part::Caption)) : QRect(); }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? caption() : QString(); }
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
    QString caption() const { return frame_ ? frame_->caption() : QString(); }

    QPointer<FormFrame> frame_;
};

}  // namespace Accessibility
