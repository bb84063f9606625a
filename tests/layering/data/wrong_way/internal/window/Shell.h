// A window header that includes from the platform folder, the right way,
// and from its own folder: the check must not name it.
#pragma once

#include "../platform/Colours.h"
#include "gui/internal/window/Placement.h"
