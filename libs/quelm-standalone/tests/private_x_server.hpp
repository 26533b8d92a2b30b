#pragma once
// A private X server (Xvfb) for one test program, optionally with a real
// window manager (openbox), so that window decorations, edge drags, size
// hints and focus work as on a desktop; and reading a window's pixels back
// from the server. Include it after gtest: Xlib's macros break gtest.

#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quelm_standalone_test {

class PrivateXServer {
public:
    // Starts Xvfb on a free display number (1280 x 800 x 24) and, when
    // asked, openbox on it; ok() tells whether both came up.
    explicit PrivateXServer(bool window_manager);
    // Ends openbox, then the server (only the processes it started).
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& display_name() const { return name_; }  // ":N"
    Display* display() const { return display_; }              // the test's own connection
    const std::string& failure() const { return failure_; }

private:
    int xvfb_pid_ = -1;
    int wm_pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    bool ok_ = false;
    std::string failure_;
};

struct Image {
    std::vector<std::uint8_t> rgba;  // rows top to bottom
    int width = 0;
    int height = 0;

    struct Pixel {
        int r, g, b;
    };
    Pixel at(int x, int y) const;
};

// The pixels of `window` (its children included) as the server shows them.
Image capture_window(Display* display, Window window);
bool write_png(const std::filesystem::path& path, const Image& image);

// Every window below `root` whose name (WM_NAME) is `name`.
std::vector<Window> windows_named(Display* display, Window root, const std::string& name);

}  // namespace quelm_standalone_test
