// A header in its subfolder: the check must not name it.
#pragma once
