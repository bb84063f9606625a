#include "gui/internal/platform/InputComposition.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPointer>
#include <QWidget>

namespace {

// The widget the last preedit went to and that preedit. One widget has the
// focus at a time, so one composition is pending at a time.
class CompositionWatcher final : public QObject {
public:
    using QObject::QObject;

    QPointer<QWidget> widget;
    QString preedit;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::InputMethod || !receiver->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(receiver);
        const QString& shown = static_cast<QInputMethodEvent*>(event)->preeditString();
        if (!shown.isEmpty()) {
            widget = w;
            preedit = shown;
        } else if (widget == w || !widget) {
            widget = nullptr;
            preedit.clear();
        }
        return false;
    }
};

QPointer<CompositionWatcher>& Watcher()
{
    static QPointer<CompositionWatcher> watcher;
    return watcher;
}

// The in-place editor of an item view that holds `focus`, and its view.
QWidget* ItemEditorOf(QWidget* focus, QAbstractItemView*& view)
{
    for (QWidget* w = focus->parentWidget(); w; w = w->parentWidget()) {
        auto* v = qobject_cast<QAbstractItemView*>(w);
        if (!v)
            continue;
        QWidget* editor = v->indexWidget(v->currentIndex());
        if (editor && (editor == focus || editor->isAncestorOf(focus))) {
            view = v;
            return editor;
        }
    }
    return nullptr;
}

}  // namespace

void WatchCompositions()
{
    if (Watcher() || !qApp)
        return;
    Watcher() = new CompositionWatcher(qApp);
    qApp->installEventFilter(Watcher());
}

bool CompositionPending(const QWidget* widget)
{
    const CompositionWatcher* w = Watcher();
    return w && widget && w->widget == widget && !w->preedit.isEmpty();
}

void CommitComposition(QWidget* root)
{
    QWidget* focus = QApplication::focusWidget();
    if (!root || !focus || (focus != root && !root->isAncestorOf(focus)))
        return;
    QPointer<QWidget> guard(focus);
    if (focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        // Some input methods commit when asked to; others (fcitx5's) only
        // when the focus leaves or the state is reset, which commits what
        // they show. Each reaches the editor as an input method event.
        QInputMethod* im = QGuiApplication::inputMethod();
        im->commit();
        if (guard && CompositionPending(guard))
            im->reset();
        // No input method answered (none runs, or it keeps the preedit in
        // the editor only): what the editor shows is what the user typed.
        if (guard && CompositionPending(guard)) {
            QInputMethodEvent event;
            event.setCommitString(Watcher()->preedit);
            QCoreApplication::sendEvent(guard, &event);
        }
    }
    if (!guard)
        return;
    QAbstractItemView* view = nullptr;
    if (QWidget* editor = ItemEditorOf(guard, view)) {
        // The delegate's own answer to a click elsewhere: the text into the
        // item, then the editor closed (and the focus back on the view).
        QAbstractItemDelegate* delegate = view->itemDelegateForIndex(view->currentIndex());
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
