// Loads the platform libraries and fontconfig on a second thread during
// start-up (see the header).
#include "gui/internal/StartupLoader.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>
#include <malloc.h>

#include <system_error>

StartupLoader::StartupLoader(bool xcbPlatform)
{
    try {
        thread_ = std::thread([this, xcbPlatform] {
            // The X11 plugin's library: the dynamic linker maps and relocates
            // it and the seventeen xcb and X libraries it needs, which the
            // toolkit asks for a few milliseconds into its application object.
            if (xcbPlatform)
                platformLibrary_ = dlopen(kX11PlatformLibrary, RTLD_LAZY);
            FcInit();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the toolkit loads both itself, later, on the
        // main thread, as it would without this.
    }
}

StartupLoader::~StartupLoader()
{
    Wait();
}

void StartupLoader::Wait()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    if (platformLibrary_) {
        dlclose(platformLibrary_);
        platformLibrary_ = nullptr;
    }
    // The thread had a malloc arena of its own (sharing the main one makes
    // both threads queue for its lock); fontconfig's parse left free pages
    // in it that nothing else would reuse. Handing them back keeps peak
    // memory where the single-threaded start-up has it.
    malloc_trim(0);
}
