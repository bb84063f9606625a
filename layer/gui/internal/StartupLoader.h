// Start-up work that runs on a second thread beside the toolkit's own.
#pragma once

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

// Does, on a thread of its own, what the toolkit is about to do on the main
// thread anyway, while the main thread builds the toolkit's application
// object and the first forms:
//  1. loads the X11 platform plugin's libraries (the dynamic linker's share
//     of the application object);
//  2. loads fontconfig's configuration and font caches (which the toolkit's
//     font database reads when the first form measures a font);
//  3. once the application object exists, connects to the session bus,
//     which the X11 platform's accessibility bridge asks for while the
//     first form with text is made, and waits for that connection on the
//     main thread (up to a few milliseconds where the bus is slow or
//     missing and the bus library tries to start one).
// Nothing is done twice: a dlopen of a library the thread is still loading
// waits for it, the owner waits for fontconfig before anything can measure
// a font, and the toolkit's bus connection is shared, so its request for it
// waits for the thread's and then uses it. The owner ends the thread before
// the event loop runs.
class StartupLoader {
public:
    // `xcbPlatform`: the toolkit will start its X11 platform; when it does
    // not, its libraries stay unloaded and no bus is connected (other
    // platforms have no accessibility bridge on it). Starts no thread when
    // the process may run on one CPU only.
    explicit StartupLoader(bool xcbPlatform);
    // What the toolkit's X11 platform loads while it starts: its plugin's
    // library (with seventeen xcb and X libraries), then the cursor library.
    static constexpr const char* kX11PlatformLibraries[] = {"libQt6XcbQpa.so.6", "libXcursor.so.1"};
    ~StartupLoader();
    StartupLoader(const StartupLoader&) = delete;
    StartupLoader& operator=(const StartupLoader&) = delete;

    // Returns once fontconfig is loaded (at once when no thread runs).
    void WaitForFontconfig();
    // The toolkit's application object exists: the bus may be connected
    // now (before it, the toolkit would warn and misbehave).
    void ApplicationMade();
    // Waits for the thread; everything has been loaded when this returns,
    // and the thread's references to the platform libraries are dropped
    // (the toolkit holds its own by then). Without ApplicationMade first,
    // the thread connects nothing. Idempotent.
    void Wait();
    // Whether a thread was started and has not been waited for yet.
    bool Started() const { return thread_.joinable(); }

private:
    enum class Bus { Undecided, Connect, Skip };
    void Run(bool xcbPlatform);
    void Decide(Bus bus);

    std::thread thread_;
    void* platformLibraries_[std::size(kX11PlatformLibraries)] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool fontconfigLoaded_ = false;
    Bus bus_ = Bus::Undecided;
};
