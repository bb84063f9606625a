/*
 * Holds one constant table tying each title-bar part to its style control, icon, command and name,
 * and answers from it what is enabled. A button's answer is looked up through its row and then
 * decided by the menu command's rule, so the button and its menu item cannot disagree.
 */
#include "gui/internal/frame/TitleBarParts.h"

#include <QCoreApplication>

#include <algorithm>

namespace Frame {

namespace {

constexpr std::array<TitleBarPart, 5> kParts{{
    {Part::SystemMenu, QStyle::SC_TitleBarSysMenu, QStyle::SP_TitleBarMenuButton, std::nullopt,
     QT_TRANSLATE_NOOP("QMdiSubWindow", "Menu")},
    {Part::Minimize, QStyle::SC_TitleBarMinButton, QStyle::SP_TitleBarMinButton, MenuItem::Minimize,
     QT_TRANSLATE_NOOP("QMdiSubWindow", "Minimize")},
    {Part::Restore, QStyle::SC_TitleBarNormalButton, QStyle::SP_TitleBarNormalButton, MenuItem::Restore,
     QT_TRANSLATE_NOOP("QMdiSubWindow", "Restore")},
    {Part::Maximize, QStyle::SC_TitleBarMaxButton, QStyle::SP_TitleBarMaxButton, MenuItem::Maximize,
     QT_TRANSLATE_NOOP("QMdiSubWindow", "Maximize")},
    {Part::Close, QStyle::SC_TitleBarCloseButton, QStyle::SP_TitleBarCloseButton, MenuItem::Close,
     QT_TRANSLATE_NOOP("QMdiSubWindow", "Close")},
}};

}  // namespace

const std::array<TitleBarPart, 5>& TitleBarParts()
{
    return kParts;
}

const TitleBarPart* TitleBarPartOf(Part part)
{
    const auto it = std::find_if(kParts.begin(), kParts.end(), [part](const auto& p) { return p.part == part; });
    // The pointer goes into the static table, so it stays valid and the caller must not delete it.
    return it == kParts.end() ? nullptr : &*it;
}

bool CommandEnabled(MenuItem item, State state, const BorderIcons& icons)
{
    switch (item) {
    case MenuItem::Restore:
        return state != State::Normal;
    case MenuItem::Move:
        return state != State::Maximized;
    case MenuItem::Size:
        // Stricter than Move: a minimised frame can be moved but not sized.
        return state == State::Normal;
    case MenuItem::Minimize:
        return icons.minimize && state != State::Minimized;
    case MenuItem::Maximize:
        return icons.maximize && state != State::Maximized;
    case MenuItem::Close:
        // BorderIcons has no flag for Close, so it follows the system menu in every state.
        return icons.systemMenu;
    }
    return false;
}

bool PartEnabled(Part part, State state, const BorderIcons& icons)
{
    // The caption has no row in the table; without this early answer the lookup would report it
    // disabled.
    if (part == Part::Caption)
        return true;
    const TitleBarPart* p = TitleBarPartOf(part);
    if (!p)
        return false;
    // Only the system-menu row has no command.
    return p->command ? CommandEnabled(*p->command, state, icons) : icons.systemMenu;
}

}  // namespace Frame
