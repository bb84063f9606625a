// An internal header that reaches back up to the public controls: the check
// must name this file and this include.
#pragma once

#include "gui/Controls.h"
#include "gui/Graphics.h"
