// Control colours from the desktop's palette.
#include "gui/internal/platform/SystemColors.h"

#include "gui/internal/platform/QtConversions.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {
// The role a widget paints its background in: for a scrolled widget (the
// memo, the tree) that of the area it scrolls, which its palette feeds.
QPalette::ColorRole BackgroundRoleOf(const QWidget* widget)
{
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
        return area->viewport()->backgroundRole();
    return widget->backgroundRole();
}

bool ShowsBySelf(TColor color, QPalette::ColorRole background)
{
    switch (color) {
    case clBtnFace:
        return background == QPalette::Window || background == QPalette::Button;
    case clWindow:
        return background == QPalette::Base;
    default:
        return false;
    }
}

bool IsTextColorBySelf(TColor color)
{
    return color == clWindowText || color == clBtnText;
}

// Follows the application's palette for a widget whose colours name system
// colours its roles do not show by themselves. Found among the widget's
// children by its name (a class without its own meta-object cannot be told
// from other objects by type).
const char* const kFollowerName = "layerPaletteFollower";

class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* widget, TColor color, TColor fontColor)
        : QObject(widget), color_(color), fontColor_(fontColor)
    {
        setObjectName(QLatin1String(kFollowerName));
        widget->installEventFilter(this);
    }
    void set(TColor color, TColor fontColor)
    {
        color_ = color;
        fontColor_ = fontColor;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == parent())
            ApplyControlColors(static_cast<QWidget*>(watched), color_, fontColor_);
        return QObject::eventFilter(watched, event);
    }

private:
    TColor color_;
    TColor fontColor_;
};

class PaletteWatcher : public QObject {
public:
    PaletteWatcher(QWidget* widget, QObject* owner, std::function<void()> changed)
        : QObject(owner), widget_(widget), changed_(std::move(changed))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange && watched == widget_)
            changed_();
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> changed_;
};
}  // namespace

void ApplyControlColors(QWidget* widget, TColor color, TColor fontColor)
{
    const QPalette::ColorRole background = BackgroundRoleOf(widget);
    // Only the roles set here override what the widget inherits.
    QPalette palette;
    palette.setResolveMask(0);
    bool follows = false;
    if (!SystemColorRole(color) || !ShowsBySelf(color, background)) {
        palette.setColor(background, ToQColor(color));
        follows = SystemColorRole(color).has_value();
    }
    if (!SystemColorRole(fontColor) || !IsTextColorBySelf(fontColor)) {
        const QColor text = ToQColor(fontColor);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
        follows = follows || SystemColorRole(fontColor).has_value();
    }
    auto* follower = static_cast<PaletteFollower*>(
        widget->findChild<QObject*>(QLatin1String(kFollowerName), Qt::FindDirectChildrenOnly));
    // The common case, a control in its own colours that never had others:
    // nothing to undo.
    if (palette.resolveMask() == 0 && !follower && !widget->testAttribute(Qt::WA_SetPalette))
        return;
    widget->setPalette(palette);

    if (follows && !follower)
        new PaletteFollower(widget, color, fontColor);
    else if (follows)
        follower->set(color, fontColor);
    else
        delete follower;
}

void WatchPalette(QWidget* widget, QObject* owner, std::function<void()> changed)
{
    new PaletteWatcher(widget, owner, std::move(changed));
}
