// The start-up thread: it ends with its owner's wait, loads the X11
// platform's library only when that platform starts, and leaves no
// reference of its own to it (the suite runs offscreen, so nothing else
// loads that library here).
#include <gtest/gtest.h>

#include "gui/internal/StartupLoader.h"

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace {
int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

bool PlatformLibraryLoaded()
{
    void* handle = dlopen(StartupLoader::kX11PlatformLibrary, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
}  // namespace

TEST(StartupLoader, ThreadEndsAndLibraryReferenceIsDroppedOnWait)
{
    // The name must still be the toolkit's, or the thread would load nothing.
    void* library = dlopen(StartupLoader::kX11PlatformLibrary, RTLD_LAZY);
    ASSERT_NE(library, nullptr) << dlerror();
    dlclose(library);
    ASSERT_FALSE(PlatformLibraryLoaded());

    const int before = ThreadCount();
    for (const bool xcb : {false, true}) {
        StartupLoader loader(xcb);
        loader.Wait();
        EXPECT_EQ(ThreadCount(), before) << "xcb " << xcb;
        EXPECT_FALSE(PlatformLibraryLoaded()) << "xcb " << xcb;
        loader.Wait();  // a second wait (and the destructor's) does nothing
    }
}

TEST(StartupLoader, LeavesTheLibraryToItsOtherUsers)
{
    void* own = dlopen(StartupLoader::kX11PlatformLibrary, RTLD_LAZY);
    ASSERT_NE(own, nullptr) << dlerror();
    {
        StartupLoader loader(true);
    }
    EXPECT_TRUE(PlatformLibraryLoaded());
    dlclose(own);
    EXPECT_FALSE(PlatformLibraryLoaded());
}
