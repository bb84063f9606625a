// A header left loose in the internal folder: the check must name it.
#pragma once
