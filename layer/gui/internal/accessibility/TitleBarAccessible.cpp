/*
 * Turns child indexes into title bar buttons and back by listing the shown parts afresh on each
 * call, so an index holds only until a button comes or goes.
 */
#include "gui/internal/accessibility/TitleBarAccessible.h"

#include <algorithm>

namespace Accessibility {

std::vector<Part> ShownTitleButtons(const FormFrame* frame)
{
    std::vector<Part> parts;
    if (!frame)
        return parts;
    // The same rectangle test as the button's stillThere(), so the list and the buttons agree on
    // what is shown.
    for (const Frame::TitleBarPart& p : Frame::TitleBarParts())
        if (frame->partRect(p.part).isValid())
            parts.push_back(p.part);
    return parts;
}

QAccessibleInterface* TitleButtonAccessible::parent() const
{
    return TitleBarInterface(frame_);
}

QAccessibleInterface* TitleBarAccessible::child(int index) const
{
    if (!isValid())
        return nullptr;
    const std::vector<Part> parts = ShownTitleButtons(frame_);
    // The range check comes first because asking for a button creates and registers it.
    return index >= 0 && index < int(parts.size()) ? TitleButtonInterface(frame_, parts[std::size_t(index)])
                                                   : nullptr;
}

int TitleBarAccessible::childCount() const
{
    return isValid() ? int(ShownTitleButtons(frame_).size()) : 0;
}

int TitleBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* button = dynamic_cast<const TitleButtonAccessible*>(child);
    if (!button || !frame_ || !button->isValid())
        return -1;
    const std::vector<Part> parts = ShownTitleButtons(frame_);
    // Matched by part: if the first of three buttons goes, the last moves from 2 to 1.
    const auto it = std::find(parts.begin(), parts.end(), button->part());
    return it == parts.end() ? -1 : int(it - parts.begin());
}

}  // namespace Accessibility
