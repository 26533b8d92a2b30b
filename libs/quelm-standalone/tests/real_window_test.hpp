#pragma once
// What the tests of a program's real window share: a private X server with
// a window manager for the whole suite, waiting for a condition, finding the
// program's window and the editor in it, pointer and key input through
// XTest, and comparing the pixels read back from the server. Include it
// after gtest: Xlib's macros break gtest.

#include "jack_test_client.hpp"
#include "private_x_server.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>
#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>

#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace quelm_standalone_test {

// Asks `done` every `poll` until it holds or `timeout` has passed; true
// when it holds.
inline bool wait_for(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5),
                     std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(poll);
    }
    return done();
}

// Whether `p` is within `tolerance` of `colour` in red, green and blue.
inline bool same(Image::Pixel p, quelm_gui::Color32 colour, int tolerance) {
    return std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
           std::abs(p.b - colour.b) <= tolerance;
}

#ifdef QUELM_TEST_ARTIFACT_DIR
// Where a test leaves a picture of what it saw (the folder is made).
inline std::filesystem::path artifact(const std::string& name) {
    const std::filesystem::path dir = QUELM_TEST_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return dir / name;
}
#endif

// How long a click waits after each of its steps for the program to take
// it: the pointer's move, the button's press and its release.
struct ClickPauses {
    std::chrono::milliseconds after_move;
    std::chrono::milliseconds after_press;
    std::chrono::milliseconds after_release;
};

// A suite of tests on a program's window: one private X server with openbox
// for all of them; each test is skipped without the test JACK server or the
// X server. A test starts the program and finds its windows.
class RealWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new PrivateXServer(true); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!jack_server_configured()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
        if (!server_->ok()) GTEST_SKIP() << "no private X server: " << server_->failure();
        dpy_ = server_->display();
    }

    // Finds the one top-level window named `title` and the one editor in
    // it (top_, editor_); false while there are none or more.
    bool found_windows(const std::string& title) {
        const auto tops = windows_named(dpy_, DefaultRootWindow(dpy_), title);
        const auto eds = windows_named(dpy_, DefaultRootWindow(dpy_), "quelm-imvex");
        if (tops.size() != 1 || eds.size() != 1) return false;
        top_ = tops[0];
        editor_ = eds[0];
        return true;
    }
    // Waits for found_windows(title); the failure tells whether `program`
    // still runs and what it wrote.
    testing::AssertionResult windows_appear(RunningProgram& program, const std::string& title,
                                            std::chrono::milliseconds timeout) {
        if (wait_for([&] { return found_windows(title); }, timeout)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << (program.running() ? "running, " : "ended, ") << program.err_so_far();
    }

    // Moves the program's window to the screen's corner at `width` x
    // `height` and gives the program `pause` to follow.
    void resize_top(int width, int height, std::chrono::milliseconds pause) const {
        XMoveResizeWindow(dpy_, top_, 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
        XFlush(dpy_);
        std::this_thread::sleep_for(pause);
    }

    // The screen position of (x, y) in window `w`.
    std::pair<int, int> on_screen(Window w, int x, int y) const {
        int rx = 0;
        int ry = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
        return {rx, ry};
    }

    void move_pointer(int x, int y, std::chrono::milliseconds pause) const {
        XTestFakeMotionEvent(dpy_, 0, x, y, CurrentTime);
        XFlush(dpy_);
        std::this_thread::sleep_for(pause);
    }
    void press_button(unsigned button, bool down, std::chrono::milliseconds pause) const {
        XTestFakeButtonEvent(dpy_, button, down ? True : False, CurrentTime);
        XFlush(dpy_);
        std::this_thread::sleep_for(pause);
    }
    // A left click at (x, y) in window `w`.
    void click_at(Window w, int x, int y, const ClickPauses& pauses) const {
        const auto [rx, ry] = on_screen(w, x, y);
        move_pointer(rx, ry, pauses.after_move);
        press_button(1, true, pauses.after_press);
        press_button(1, false, pauses.after_release);
    }
    void send_key(KeySym sym, bool down, std::chrono::milliseconds pause) const {
        XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, CurrentTime);
        XFlush(dpy_);
        std::this_thread::sleep_for(pause);
    }

    Image editor_pixels() const { return capture_window(dpy_, editor_); }
    // Whether the editor shows `colour` at `p` (pixels); false while the
    // editor is smaller (a window not shown yet reads back empty).
    bool pixel_is(quelm_gui::Vec2 p, quelm_gui::Color32 colour, int tolerance = 6) const {
        const Image img = editor_pixels();
        const int x = static_cast<int>(p.x);
        const int y = static_cast<int>(p.y);
        return img.width > x && img.height > y && same(img.at(x, y), colour, tolerance);
    }
    // Waits for pixel_is(p, colour); the failure tells what `program` wrote.
    testing::AssertionResult editor_shows(const RunningProgram& program, quelm_gui::Vec2 p,
                                          quelm_gui::Color32 colour,
                                          std::chrono::milliseconds timeout) const {
        if (wait_for([&] { return pixel_is(p, colour); }, timeout)) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << program.err_so_far();
    }
    // The editor's width on screen over `design_width`: the scale it draws
    // a layout made for that width at.
    float editor_scale(float design_width) const {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, editor_, &a);
        return static_cast<float>(a.width) / design_width;
    }

    inline static PrivateXServer* server_ = nullptr;
    Display* dpy_ = nullptr;
    Window top_ = 0;     // the program's window
    Window editor_ = 0;  // the editor's window in it
};

}  // namespace quelm_standalone_test
