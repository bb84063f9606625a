// Loads fontconfig on a second thread during start-up (see the header).
#include "gui/internal/FontConfigLoader.h"

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <system_error>

FontConfigLoader::FontConfigLoader()
{
    // A thread's first allocation would otherwise open a malloc arena of its
    // own, and fontconfig's configuration would keep that arena's pages for
    // the whole run: 140 kB more peak memory for work the program does
    // anyway. One arena serves this program (one GUI thread and the
    // toolkit's event reader) without contention to speak of.
    mallopt(M_ARENA_MAX, 1);
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the toolkit loads fontconfig itself, later,
        // on the main thread, as it would without this.
    }
}

FontConfigLoader::~FontConfigLoader()
{
    Wait();
}

void FontConfigLoader::Wait()
{
    if (thread_.joinable())
        thread_.join();
}
