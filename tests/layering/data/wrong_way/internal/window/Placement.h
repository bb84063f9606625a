// Included by Shell.h from its own folder.
#pragma once
