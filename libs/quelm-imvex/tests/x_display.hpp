// Opening the test X server's display for a fixture. Include it after
// gtest: Xlib's macros (None, Bool) break gtest's headers.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace quelm_imvex_test {

// Xvfb resets when its last client leaves and refuses connections
// meanwhile: retry for a moment. Null when the server stays away.
inline Display* open_display_with_retry() {
    Display* dpy = nullptr;
    for (int i = 0; i < 100 && !dpy; ++i) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return dpy;
}

}  // namespace quelm_imvex_test
