// Loads the platform libraries and fontconfig on a second thread during
// start-up (see the header).
#include "gui/internal/platform/StartupLoader.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sched.h>

#include <system_error>

StartupLoader::StartupLoader(bool xcbPlatform)
{
    // On one CPU the thread could only take turns with the main thread, at
    // the cost of switching between them: the toolkit loads everything
    // itself, as it would without this.
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < 2)
        return;
    try {
        thread_ = std::thread([this, xcbPlatform] {
            // The dynamic linker maps and relocates the platform's libraries,
            // which the toolkit asks for from a few milliseconds into its
            // application object; asking for one still loading waits for it.
            if (xcbPlatform)
                for (std::size_t i = 0; i < std::size(kX11PlatformLibraries); ++i)
                    platformLibraries_[i] = dlopen(kX11PlatformLibraries[i], RTLD_LAZY);
            FcInit();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the toolkit loads both itself, later, on the
        // main thread, as it would without this.
    }
}

StartupLoader::~StartupLoader()
{
    wait();
}

void StartupLoader::wait()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    for (void*& library : platformLibraries_)
        if (library) {
            dlclose(library);
            library = nullptr;
        }
    // The thread had a malloc arena of its own (sharing the main one makes
    // both threads queue for its lock); fontconfig's parse left free pages
    // in it that nothing else would reuse. Handing them back keeps peak
    // memory where the single-threaded start-up has it.
    malloc_trim(0);
}
