// Start-up work that runs on a second thread beside the toolkit's own.
#pragma once

#include <iterator>
#include <thread>

// Loads, on a thread of its own, what the toolkit is about to load on the
// main thread anyway, while the main thread builds the toolkit's application
// object: the X11 platform plugin's libraries (the dynamic linker's share of
// that object), then fontconfig's configuration and font caches (which the
// toolkit's font database reads when the first form measures a font).
// Neither is done twice: a dlopen of a library the thread is still loading
// waits for it, and the owner waits for fontconfig before anything can
// measure a font. Ends its scope, and so its thread, before that happens.
class StartupLoader {
public:
    // `xcbPlatform`: the toolkit will start its X11 platform; when it does
    // not, its libraries stay unloaded. Starts no thread when the process
    // may run on one CPU only.
    explicit StartupLoader(bool xcbPlatform);
    // What the toolkit's X11 platform loads while it starts: its plugin's
    // library (with seventeen xcb and X libraries), then the cursor library.
    static constexpr const char* kX11PlatformLibraries[] = {"libQt6XcbQpa.so.6", "libXcursor.so.1"};
    ~StartupLoader();
    StartupLoader(const StartupLoader&) = delete;
    StartupLoader& operator=(const StartupLoader&) = delete;

    // Waits for the thread; everything has been loaded when this returns,
    // and the thread's references to the platform libraries are dropped
    // (the toolkit holds its own by then). Idempotent.
    void wait();
    // Whether a thread was started and has not been waited for yet.
    bool started() const { return thread_.joinable(); }

private:
    std::thread thread_;
    void* platformLibraries_[std::size(kX11PlatformLibraries)] = {};
};
