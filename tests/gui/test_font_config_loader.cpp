// FontConfigLoader: its thread is gone once it is waited for or destroyed,
// so nothing it starts outlives the program's start-up.
#include <gtest/gtest.h>

#include <filesystem>

#include "gui/internal/FontConfigLoader.h"

namespace {
long ThreadCount()
{
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}
}  // namespace

TEST(FontConfigLoader, LeavesNoThreadBehindWhenWaitedForOrDestroyed)
{
    const long before = ThreadCount();
    {
        FontConfigLoader waited;
        waited.Wait();
        EXPECT_EQ(ThreadCount(), before);
        waited.Wait();  // a second wait returns at once
    }
    { FontConfigLoader destroyedUnwaited; }
    EXPECT_EQ(ThreadCount(), before);
}
