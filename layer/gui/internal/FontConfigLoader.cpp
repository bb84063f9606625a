// Loads fontconfig on a second thread during start-up (see the header).
#include "gui/internal/FontConfigLoader.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigLoader::FontConfigLoader()
{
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
