// The start-up thread: it ends with its owner's wait, loads the X11
// platform's libraries only when that platform starts, and leaves no
// reference of its own to them (the suite runs offscreen, so nothing else
// loads those libraries here).
#include <gtest/gtest.h>

#include "gui/internal/platform/StartupLoader.h"

#include <dlfcn.h>
#include <sched.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

// The kernel clears a thread's id, which is what a join waits for, a moment
// before it stops counting the thread in /proc: a joined thread may still be
// counted there for a short while. Gives that moment a bound; a thread that
// goes on running stays counted past it.
int ThreadCountSettledAt(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = ThreadCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = ThreadCount();
    }
    return count;
}

bool Loaded(const char* library)
{
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
}  // namespace

TEST(StartupLoader, ThreadEndsAndLibraryReferencesAreDroppedOnWait)
{
    for (const char* library : StartupLoader::kX11PlatformLibraries) {
        // The names must still be the toolkit's, or the thread would load nothing.
        void* handle = dlopen(library, RTLD_LAZY);
        ASSERT_NE(handle, nullptr) << dlerror();
        dlclose(handle);
        ASSERT_FALSE(Loaded(library)) << library;
    }
    const int before = ThreadCount();
    for (const bool xcb : {false, true}) {
        StartupLoader loader(xcb);
        loader.wait();
        EXPECT_EQ(ThreadCountSettledAt(before), before) << "xcb " << xcb;
        for (const char* library : StartupLoader::kX11PlatformLibraries)
            EXPECT_FALSE(Loaded(library)) << library << ", xcb " << xcb;
        loader.wait();  // a second wait (and the destructor's) does nothing
    }
}

TEST(StartupLoader, LeavesTheLibrariesToTheirOtherUsers)
{
    const char* library = StartupLoader::kX11PlatformLibraries[0];
    void* own = dlopen(library, RTLD_LAZY);
    ASSERT_NE(own, nullptr) << dlerror();
    {
        StartupLoader loader(true);
    }
    EXPECT_TRUE(Loaded(library));
    dlclose(own);
    EXPECT_FALSE(Loaded(library));
}

TEST(StartupLoader, StartsNoThreadOnOneCpu)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one CPU only";
    {
        StartupLoader loader(false);
        EXPECT_TRUE(loader.started());
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        StartupLoader loader(true);
        EXPECT_FALSE(loader.started());
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
