// The toolkit's factory for the layer's accessible objects, and the
// application's list of windows as clients see it. The objects themselves:
// FrameAccessible and TitleBarAccessible (a form and its drawn title bar),
// TreeAccessible (the tree view), AccessibleObject (what they share).
#include "gui/internal/accessibility/Accessibility.h"

#include "gui/internal/accessibility/AtspiExtension.h"
#include "gui/internal/accessibility/FrameAccessible.h"
#include "gui/internal/accessibility/TreeAccessible.h"
#include "gui/internal/frame/FormFrame.h"
#include "gui/internal/window/FormShell.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

// The application's windows, without the window a docked form floats in:
// that window is kept hidden for the form's next Float, and a client should
// see the form inside the host only.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QAccessibleInterface*> list = windows();
        return index >= 0 && index < int(list.size()) ? list[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const std::vector<QAccessibleInterface*> list = windows();
        const auto it = std::find(list.begin(), list.end(), child);
        return it == list.end() ? -1 : int(it - list.begin());
    }

private:
    std::vector<QAccessibleInterface*> windows() const
    {
        std::vector<QAccessibleInterface*> list;
        for (int i = 0; i < QAccessibleApplication::childCount(); ++i) {
            QAccessibleInterface* c = QAccessibleApplication::child(i);
            auto* shell = c ? qobject_cast<FormShell*>(c->object()) : nullptr;
            if (c && !(shell && shell->isHidden()))
                list.push_back(c);
        }
        return list;
    }
};

// Tells clients that the application's list of windows changed when a
// form's shell hides (Dock) or shows (Float): as one window leaving or
// joining it, which the toolkit passes on as a valid children-changed
// signal, where a reorder of the whole list reaches clients malformed.
class ShellWatcher final : public QObject {
public:
    explicit ShellWatcher(QObject* shell) : QObject(shell) { shell->installEventFilter(this); }

protected:
    // Only while clients listen, as the toolkit's own notices are sent, and
    // only from a live shell: the hide that comes from the shell's own
    // destruction (the toolkit closes a window it destroys) reaches the
    // filter once the shell is no longer a FormShell, and may come from the
    // layer's exit handler, after the toolkit's accessibility registries
    // are gone; the toolkit itself tells clients of the window's end then.
    bool eventFilter(QObject* shell, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && QAccessible::isActive() &&
            qobject_cast<FormShell*>(shell))
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(shell)) {
                QAccessibleEvent change(iface, event->type() == QEvent::Show ? QAccessible::ObjectCreated
                                                                             : QAccessible::ObjectDestroyed);
                QAccessible::updateAccessibility(&change);
            }
        return false;
    }
};

// The window an owned form floats in: a window named by the form's caption.
class ShellAccessible final : public QAccessibleWidget {
public:
    explicit ShellAccessible(QWidget* shell) : QAccessibleWidget(shell, QAccessible::Window)
    {
        // One watcher per shell. ShellWatcher has no meta-object of its own,
        // so the children are told apart by their C++ type.
        const QObjectList children = shell->children();
        if (std::none_of(children.begin(), children.end(),
                         [](QObject* c) { return dynamic_cast<ShellWatcher*>(c) != nullptr; }))
            new ShellWatcher(shell);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }

    // As for a top-level form: taking the focus is becoming the active
    // window, which gives the focus back to the panel's focused control.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled() && !names.contains(setFocusAction()))
            names << setFocusAction();
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == setFocusAction()) {
            if (widget()->isEnabled()) {
                widget()->raise();
                widget()->activateWindow();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("QApplication") && object == qApp)
        return new ApplicationAccessible;
    if (className == QLatin1String("FormShell"))
        if (auto* shell = qobject_cast<FormShell*>(object))
            return new ShellAccessible(shell);
    if (className == QLatin1String("FormFrame"))
        if (auto* frame = qobject_cast<FormFrame*>(object))
            return Accessibility::MakeFrameInterface(frame);
    // The tree view is the layer's only tree widget.
    if (className == QLatin1String("QTreeWidget"))
        if (auto* tree = qobject_cast<QTreeWidget*>(object))
            return Accessibility::MakeTreeInterface(tree);
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&MakeInterface);
    Accessibility::InstallTreeEventFilter();
    Accessibility::WatchAtspiBridge();
}
