// The system menu of a drawn frame (Restore, Move, Size, Minimise,
// Maximise, Close, with the style's title-bar icons) and the icons it makes
// where the style leaves one out.
#pragma once

#include <QIcon>

namespace frame {

// A maximise icon in the family of a minimise icon drawn as a bar inside a
// closed outline: the outline stays, the bar becomes a window outline with a
// title as thick as the bar, in the bar's colour. A null icon when the
// minimise icon is not of that kind.
QIcon maximizeIconLike(const QIcon& minimize);

}  // namespace frame
