// Start-up work that runs on a second thread beside the toolkit's own.
#pragma once

#include <thread>

// Has fontconfig read its configuration and its font caches on a thread of
// its own while the caller goes on (loading the platform plugin, connecting
// to the display), and waits for it when it goes out of scope. The toolkit
// fills its font database with the first font it measures and then finds
// fontconfig ready instead of loading it on the main thread. The owner must
// end its scope before anything in the program measures a font: fontconfig
// would otherwise load a second configuration beside this one.
class FontConfigLoader {
public:
    FontConfigLoader();
    ~FontConfigLoader();
    FontConfigLoader(const FontConfigLoader&) = delete;
    FontConfigLoader& operator=(const FontConfigLoader&) = delete;

    // Waits for the load; it has finished when this returns. Idempotent.
    void Wait();

private:
    std::thread thread_;
};
