// The Qt versions the layer's workarounds were written for. Each workaround
// names its version here, and checks it where it lives:
//     static_assert(QtVersions::StillFor(QtVersions::kAtspiBridge), "...");
// so that building with a newer Qt says which code to look at again, and to
// remove where that Qt no longer needs it (then raise or drop the entry).
#pragma once

#include <QtGlobal>

namespace QtVersions {
// The AT-SPI bridge of Qt 6.4 sends no event for an `expanded` or
// `resizable` change, a new parent or a new role, and leaves the tree's
// Selection, each node's `level` and the child-of relation out
// (AtspiEvents, AtspiExtension: about 535 lines).
inline constexpr int kAtspiBridge = QT_VERSION_CHECK(6, 4, 0);

// Whether the Qt being built against is still of the minor version a
// workaround was written for.
constexpr bool StillFor(int version)
{
    return (QT_VERSION & 0xffff00) == (version & 0xffff00);
}
}  // namespace QtVersions
