#include "gui/internal/FrameAccessible.h"

#include "gui/internal/AccessibleObject.h"
#include "gui/internal/TitleBarAccessible.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace accessible {

namespace {

class FrameAccessible;

// Tells the frame's interface what changes under it: caption, window state,
// drawn frame (which follows a change of parent) and enabled state.
class FrameWatcher final : public QObject {
public:
    FrameWatcher(FormFrame* frame, FrameAccessible* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FrameAccessible* owner_;
    QPointer<QObject> parentBefore_;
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

    ~FrameAccessible() override
    {
        watcher_.reset();
        dropRetired();
        for (auto& entry : buttons_)
            dropInterface(entry.id);
        dropInterface(titleBar_);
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
            for (auto& entry : buttons_)
                retire(entry.id);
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
        const std::vector<Part> shown = shownTitleButtons(frame());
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
    void retire(QAccessible::Id& id)
    {
        if (!id)
            return;
        if (auto* iface = dynamic_cast<VirtualAccessible*>(QAccessible::accessibleInterface(id))) {
            iface->retire();
            retired_.push_back(id);
        }
        id = 0;
    }

    void dropRetired()
    {
        for (QAccessible::Id& id : retired_)
            dropInterface(id);
        retired_.clear();
    }

    // Made on first use by const queries, hence mutable.
    mutable QAccessible::Id titleBar_ = 0;
    mutable std::vector<ButtonEntry> buttons_;
    std::vector<QAccessible::Id> retired_;
    std::unique_ptr<FrameWatcher> watcher_;
};

FrameAccessible* frameInterface(FormFrame* frame)
{
    return frame ? dynamic_cast<FrameAccessible*>(QAccessible::queryAccessibleInterface(frame)) : nullptr;
}

FrameWatcher::FrameWatcher(FormFrame* frame, FrameAccessible* owner) : owner_(owner)
{
    frame->installEventFilter(this);
    connect(frame, &FormFrame::windowStateChanged, this, [this] { owner_->update(); });
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Nothing to tell while the frame is being destroyed: its FormFrame
    // part is gone and the cache drops its objects with it.
    auto* frame = qobject_cast<FormFrame*>(watched);
    if (!frame)
        return false;
    switch (event->type()) {
    case QEvent::ParentAboutToChange:
        parentBefore_ = frame->isWindow() ? static_cast<QObject*>(qApp) : frame->parentWidget();
        break;
    case QEvent::ParentChange: {
        // Docking and floating: the title bar comes or goes, the frame
        // joins its new parent's children and leaves the old one's.
        owner_->update();
        QAccessibleEvent joined(owner_, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&joined);
        if (parentBefore_)
            if (QAccessibleInterface* old = QAccessible::queryAccessibleInterface(parentBefore_)) {
                QAccessibleEvent reorder(old, QAccessible::ObjectReorder);
                QAccessible::updateAccessibility(&reorder);
            }
        parentBefore_.clear();
        break;
    }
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

QAccessibleInterface* makeFrameInterface(FormFrame* frame)
{
    return new FrameAccessible(frame);
}

QAccessibleInterface* titleBarInterface(FormFrame* frame)
{
    FrameAccessible* f = frameInterface(frame);
    return f && f->childCount() > 0 && frame->drawnFrame() ? f->child(0) : nullptr;
}

QAccessibleInterface* titleButtonInterface(FormFrame* frame, FormFrame::Part part)
{
    FrameAccessible* f = frameInterface(frame);
    return f ? f->button(part) : nullptr;
}

}  // namespace accessible
