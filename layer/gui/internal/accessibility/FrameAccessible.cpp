#include "gui/internal/accessibility/FrameAccessible.h"

#include "gui/internal/accessibility/AccessibleObject.h"
#include "gui/internal/accessibility/AtspiEvents.h"
#include "gui/internal/accessibility/TitleBarAccessible.h"
#include "gui/internal/window/FormShell.h"

#include <QAccessibleWidget>
#include <QApplication>

#include <algorithm>
#include <memory>
#include <vector>

namespace Accessibility {

namespace {

class FrameAccessible;

// Tells the frame's interface what changes under it: caption, window state,
// drawn frame (which follows a change of parent), enabled state, and what
// makes a docked frame the active window (focus, the host's activation).
class FrameWatcher final : public QObject {
public:
    FrameWatcher(FormFrame* frame, FrameAccessible* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameAccessible* owner_;
};

class FrameAccessible final : public QAccessibleWidget {
public:
    explicit FrameAccessible(FormFrame* frame)
        : QAccessibleWidget(frame, QAccessible::Window), watcher_(std::make_unique<FrameWatcher>(frame, this))
    {
    }

    // A form is a window while it is one and while it draws its own frame
    // (docked); floating in its shell, the shell is the window and the frame
    // is only the area inside it.
    QAccessible::Role role() const override { return floatsInShell() ? QAccessible::Client : QAccessible::Window; }

    bool floatsInShell() const { return frame() && !frame()->isWindow() && !frame()->drawnFrame(); }

    // Docked: a window inside the host, drawing its own frame (not yet in
    // the hidden window it floats in, which Dock leaves last).
    bool docked() const
    {
        return frame() && !frame()->isWindow() && frame()->drawnFrame() &&
               !qobject_cast<FormShell*>(frame()->parentWidget());
    }

    // A docked frame is the window a screen reader follows while the focus
    // is inside it: active while its host is the active window and the
    // focus is in the frame, or the host has nothing else to focus. It can
    // be sized in the normal state. A top-level frame has both from the
    // toolkit.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (docked()) {
            s.active = dockedActive();
            s.sizeable = frame()->frameState() == FormFrame::FrameState::Normal;
            s.movable = frame()->frameState() != FormFrame::FrameState::Maximized;
        }
        return s;
    }

    // The frame is about to change parents: whatever window it was, it is
    // no longer active there.
    void leavingParent()
    {
        if (toldActive_) {
            toldActive_ = false;
            SendAtspiStateChanged(this, "active", false);
        }
    }

    // Tells clients when the docked frame's active or sizeable state
    // changed since they were last told; after a change of focus, window
    // activation, window state, Dock and Float.
    void windowStatesChanged()
    {
        const QAccessible::State now = state();
        const bool active = docked() && now.active;
        const bool sizeable = docked() && now.sizeable;
        if (active != toldActive_) {
            toldActive_ = active;
            if (docked()) {
                // The toolkit sends the window (de)activation and the state
                // for a window, reading the state afresh.
                QAccessible::State changed;
                changed.active = true;
                QAccessibleStateChangeEvent event(this, changed);
                QAccessible::updateAccessibility(&event);
            } else {
                // No longer a window of its own (floating in its shell): the
                // toolkit would drop the event.
                SendAtspiStateChanged(this, "active", false);
            }
        }
        if (sizeable != toldSizeable_) {
            toldSizeable_ = sizeable;
            SendAtspiStateChanged(this, "resizable", sizeable);
        }
    }

    // After a change of parent: a client that keeps what it read learns the
    // frame's new parent, role and name (a window named by its caption
    // docked, the nameless area inside its window floating).
    void parentChanged()
    {
        SendAtspiParentChanged(this);
        SendAtspiRoleChanged(this, role() == QAccessible::Window ? kAtspiRoleFrame : kAtspiRoleFiller);
        SendAtspiNameChanged(this);
    }

    ~FrameAccessible() override
    {
        watcher_.reset();
        dropRetired();
        for (auto& entry : buttons_)
            DropInterface(entry.id);
        DropInterface(titleBar_);
    }

    // Null once the frame is being destroyed, when Qt still announces its
    // hiding: the FormFrame part is gone by then.
    FormFrame* frame() const { return qobject_cast<FormFrame*>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && frame())
            return floatsInShell() ? QString() : frame()->caption();
        return QAccessibleWidget::text(t);
    }

    // A top-level form takes the focus by becoming the active window, which
    // gives the focus back to its focused control; the frame itself never
    // holds it.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (frame() && frame()->isWindow() && frame()->isEnabled() && !names.contains(setFocusAction()))
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == setFocusAction() && frame() && frame()->isWindow()) {
            if (frame()->isEnabled()) {
                frame()->raise();
                frame()->activateWindow();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    int childCount() const override { return (hasTitleBar() ? 1 : 0) + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        if (hasTitleBar()) {
            if (index == 0)
                return titleBar();
            --index;
        }
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        const bool bar = hasTitleBar();
        if (bar && titleBar_ && QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)) == titleBar_)
            return 0;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + (bar ? 1 : 0);
    }

    QAccessibleInterface* button(Part part) const
    {
        for (const auto& entry : buttons_)
            if (entry.part == part)
                return QAccessible::accessibleInterface(entry.id);
        auto* iface = new TitleButtonAccessible(frame(), part);
        buttons_.push_back({part, QAccessible::registerAccessibleInterface(iface)});
        return iface;
    }

    // Brings the title bar and its buttons in line with the frame and tells
    // clients what came and went.
    void update()
    {
        dropRetired();
        if (!frame())
            return;
        if (!frame()->drawnFrame()) {
            // The buttons leave with their bar: clients hear of the bar only.
            for (auto& entry : buttons_)
                retire(entry.id, false);
            buttons_.clear();
            retire(titleBar_);
            return;
        }
        const bool barIsNew = !titleBar_;
        QAccessibleInterface* bar = titleBar();
        if (barIsNew) {
            QAccessibleEvent created(bar, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
        const std::vector<Part> shown = ShownTitleButtons(frame());
        for (auto it = buttons_.begin(); it != buttons_.end();) {
            if (std::find(shown.begin(), shown.end(), it->part) == shown.end()) {
                retire(it->id);
                it = buttons_.erase(it);
            } else {
                ++it;
            }
        }
        for (Part p : shown) {
            const bool known =
                std::any_of(buttons_.begin(), buttons_.end(), [p](const auto& e) { return e.part == p; });
            QAccessibleInterface* iface = button(p);
            if (!known && !barIsNew) {
                QAccessibleEvent created(iface, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            }
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent enabled(iface, changed);
            QAccessible::updateAccessibility(&enabled);
        }
    }

    void captionChanged()
    {
        if (!frame())
            return;
        QAccessibleEvent name(frame(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        if (QAccessibleInterface* bar = titleBar_ ? QAccessible::accessibleInterface(titleBar_) : nullptr;
            bar && bar->isValid()) {
            QAccessibleEvent barName(bar, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&barName);
        }
    }

private:
    struct ButtonEntry {
        Part part;
        QAccessible::Id id;
    };

    bool hasTitleBar() const { return frame() && frame()->drawnFrame(); }

public:
    QAccessibleInterface* titleBar() const
    {
        if (titleBar_)
            return QAccessible::accessibleInterface(titleBar_);
        auto* iface = new TitleBarAccessible(frame());
        titleBar_ = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }

private:
    void retire(QAccessible::Id& id, bool announce = true)
    {
        if (!id)
            return;
        if (auto* iface = dynamic_cast<VirtualAccessible*>(QAccessible::accessibleInterface(id))) {
            iface->retire(announce);
            retired_.push_back(id);
        }
        id = 0;
    }

    void dropRetired()
    {
        for (QAccessible::Id& id : retired_)
            DropInterface(id);
        retired_.clear();
    }

    bool dockedActive() const
    {
        FormFrame* f = frame();
        QWidget* host = f->window();
        if (!f->isVisible() || !host->isActiveWindow())
            return false;
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == f || f->isAncestorOf(focus)))
            return true;
        // The focus is elsewhere in the host, or nowhere: the frame is the
        // host's window only if the host has no other place for the focus.
        const QList<QWidget*> widgets = host->findChildren<QWidget*>();
        return std::none_of(widgets.begin(), widgets.end(), [f, host](QWidget* w) {
            return w != f && !f->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus && w->isEnabled() &&
                   w->isVisibleTo(host);
        });
    }

    // Made on first use by const queries, hence mutable.
    mutable QAccessible::Id titleBar_ = 0;
    mutable std::vector<ButtonEntry> buttons_;
    bool toldActive_ = false;
    bool toldSizeable_ = false;
    std::vector<QAccessible::Id> retired_;
    std::unique_ptr<FrameWatcher> watcher_;
};

FrameAccessible* FrameInterface(FormFrame* frame)
{
    return frame ? dynamic_cast<FrameAccessible*>(QAccessible::queryAccessibleInterface(frame)) : nullptr;
}

FrameWatcher::FrameWatcher(FormFrame* frame, FrameAccessible* owner) : owner_(owner)
{
    frame->installEventFilter(this);
    connect(frame, &FormFrame::windowStateChanged, this, [this] {
        owner_->update();
        owner_->windowStatesChanged();
    });
    connect(qApp, &QApplication::focusChanged, this, [this] { owner_->windowStatesChanged(); });
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing to tell while the frame is being destroyed: its FormFrame
    // part is gone and the cache drops its objects with it.
    auto* frame = qobject_cast<FormFrame*>(watched);
    if (!frame)
        return false;
    switch (event->type()) {
    case QEvent::ParentAboutToChange: {
        // Docking and floating: the frame leaves its parent's children (told
        // while it still names that parent) and joins the new one's. Float
        // has taken the drawn frame away already: the title bar goes first.
        if (!frame->drawnFrame())
            owner_->update();
        owner_->leavingParent();
        QAccessibleEvent left(owner_, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&left);
        break;
    }
    case QEvent::ParentChange: {
        owner_->update();
        QAccessibleEvent joined(owner_, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&joined);
        owner_->parentChanged();
        owner_->windowStatesChanged();
        break;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Show:
    case QEvent::Hide:
        owner_->windowStatesChanged();
        break;
    case QEvent::WindowTitleChange:
        owner_->captionChanged();
        break;
    case QEvent::EnabledChange:
        owner_->update();
        break;
    default:
        break;
    }
    return false;
}

}  // namespace

QAccessibleInterface* MakeFrameInterface(FormFrame* frame)
{
    return new FrameAccessible(frame);
}

QAccessibleInterface* TitleBarInterface(FormFrame* frame)
{
    FrameAccessible* f = FrameInterface(frame);
    return f && f->childCount() > 0 && frame->drawnFrame() ? f->child(0) : nullptr;
}

QAccessibleInterface* TitleButtonInterface(FormFrame* frame, FormFrame::Part part)
{
    FrameAccessible* f = FrameInterface(frame);
    return f ? f->button(part) : nullptr;
}

}  // namespace Accessibility
