// The Qt versions the layer's workarounds were written for. Each workaround
// names its version here, and checks it where it lives, so that building
// with a newer Qt says which code to look at again (and to remove where that
// Qt no longer needs it; then raise or drop the entry) without stopping the
// build:
//     #if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)  // past kAtspiBridge
//     #pragma message("...")
//     #endif
//     static_assert(QtVersions::kAtspiBridge < QT_VERSION_CHECK(6, 5, 0));
// The static_assert ties the check to the entry: an entry raised without
// its checks fails to build.
#pragma once

#include <QtGlobal>

namespace QtVersions {
// The AT-SPI bridge of Qt 6.4 sends no event for an `expanded` or
// `resizable` change, a new parent or a new role, and leaves the tree's
// Selection, each node's `level` and the child-of relation out
// (AtspiEvents, AtspiExtension: about 535 lines).
inline constexpr int kAtspiBridge = QT_VERSION_CHECK(6, 4, 0);
}  // namespace QtVersions
