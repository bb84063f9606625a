// A platform header that reaches up to the window folder: the check must
// name this file and this include, and the way it runs.
#pragma once

#include "gui/internal/window/Shell.h"
