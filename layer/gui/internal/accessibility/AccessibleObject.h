// What the layer's accessible objects that are not widgets share.
//
// The title bar, its buttons and the tree's items are not widgets, so the
// toolkit's accessible cache knows them only by id. Their owners (the frame's
// and the tree's interfaces) make them on first use and delete them with
// themselves. An object that goes away while the owner lives (a button the
// window state hides, the whole title bar when the form floats) is announced
// as destroyed, marked invalid so that a client still holding it gets an
// error instead of an answer, and deleted at the owner's next update: never
// from inside one of its own calls (a press can hide the pressed button).
#pragma once

#include <QAccessible>
#include <QRect>

class QWidget;
class QWindow;

namespace Accessibility {

// A widget's rectangle in screen coordinates; empty stays empty.
QRect ToGlobal(const QWidget* widget, const QRect& local);
// The window a widget shows in, for the interfaces' window().
QWindow* WindowOf(const QWidget* widget);
// Deletes an interface the cache knows by id, if it still does.
void DropInterface(QAccessible::Id& id);

// One of our objects that is not a widget: valid while its owner says so.
class VirtualAccessible : public QAccessibleInterface {
public:
    bool isValid() const override { return alive_ && (announcing_ || stillThere()); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

    // Announced as removed from its parent (when `announce`), then invalid
    // for good. The object may already be gone from the screen (the title
    // bar of a form that floats): it answers for the announcement, which
    // names it and its parent, and never again.
    void retire(bool announce = true);

protected:
    virtual bool stillThere() const = 0;

private:
    bool alive_ = true;
    bool announcing_ = false;
};

}  // namespace Accessibility
