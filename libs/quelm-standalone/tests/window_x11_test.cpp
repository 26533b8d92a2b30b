// The windowed run of the test plugin (a real framework editor) under a
// private X server with a window manager and the test JACK server: the
// window shows the editor (pixels read back from the server), real input
// through XTest reaches the host's shortcuts, the computer keyboard (notes
// reach the plugin's processing) and the editor's text field, the window's
// sizing follows drags, requests and the editor's compact view, and the
// run ends with the window.

#include "jack_test_client.hpp"
#include "program_runner.hpp"
#include "window_test_plugin.hpp"

#include <gtest/gtest.h>

// Xlib's macros must come after gtest.
#include "real_window_test.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace qt = quelm_standalone_test;
namespace ui = quelm_standalone_test::window_test_ui;
using namespace std::chrono_literals;

namespace {

using qt::artifact;
using qt::wait_for;

class WindowedRun : public qt::RealWindowTest {
protected:
    qt::EnvChanges env() const {
        qt::EnvChanges e{{"DISPLAY", server_->display_name()}};
        if (fixed_editor_) e["QUELM_WINDOW_TEST_FIXED"] = "1";
        return e;
    }

    // Starts the program and waits for its window and the editor in it.
    void start(std::vector<std::string> args) {
        args.insert(args.end(), {"--input-enabled", "off"});
        program_ = std::make_unique<qt::RunningProgram>(QUELM_WINDOW_TEST_HOST, args, env());
        ASSERT_TRUE(windows_appear(*program_, "Window Test", 15s));
        Window root = 0;
        Window* kids = nullptr;
        unsigned n = 0;
        XQueryTree(dpy_, editor_, &root, &area_, &kids, &n);
        if (kids) XFree(kids);
        // The editor has drawn once its background shows.
        ASSERT_TRUE(editor_shows(*program_, {300, 300}, ui::k_background, 15s));
    }

    void move_to(int x, int y) const { move_pointer(x, y, 40ms); }
    void button(unsigned b, bool down) const { press_button(b, down, 60ms); }
    void click_editor(quelm_gui::Vec2 p) const {
        click_at(editor_, static_cast<int>(p.x), static_cast<int>(p.y), {40ms, 60ms, 60ms});
    }
    void key(KeySym sym, bool down) const { send_key(sym, down, 40ms); }
    void tap(KeySym sym) const {
        key(sym, true);
        key(sym, false);
    }
    void tap_with(KeySym modifier, KeySym sym) const {
        key(modifier, true);
        tap(sym);
        key(modifier, false);
    }

    static quelm_gui::Vec2 cell(int note) { return ui::note_cell(note); }
    // Holds a key until the plugin's processing holds the note (its cell
    // lights), releases it and waits for the cell to go dark.
    bool plays(KeySym sym, int note) const {
        key(sym, true);
        const bool lit = wait_for([&] { return pixel_is(cell(note), ui::k_cell_on); }, 3s);
        key(sym, false);
        const bool dark = wait_for([&] { return pixel_is(cell(note), ui::k_cell_off); }, 3s);
        return lit && dark;
    }

    // The window manager's frame around the client (title bar, borders).
    Window frame() const {
        Window root = 0;
        Window w = top_;
        for (;;) {
            Window parent = 0;
            Window* kids = nullptr;
            unsigned n = 0;
            XQueryTree(dpy_, w, &root, &parent, &kids, &n);
            if (kids) XFree(kids);
            if (parent == root || parent == 0) return w;
            w = parent;
        }
    }

    std::pair<int, int> area_size() const {
        XWindowAttributes a;
        XGetWindowAttributes(dpy_, area_, &a);
        return {a.width, a.height};
    }

    // Closes the window as its close button does.
    qt::ProgramResult close_and_wait() {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = top_;
        ev.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, top_, False, NoEventMask, &ev);
        XFlush(dpy_);
        auto r = program_->wait(15.0);
        if (!r) return program_->stop();
        return *r;
    }

    std::unique_ptr<qt::RunningProgram> program_;
    Window area_ = 0;
    bool fixed_editor_ = false;
};

TEST_F(WindowedRun, ShowsTheEditorAndEndsWhenClosed) {
    struct Case {
        std::vector<std::string> args;
        bool verbose;
    };
    const Case cases[] = {{{"-v"}, true}, {{}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbose ? "-v" : "quiet");
        start(c.args);
        if (HasFatalFailure()) return;
        const qt::Image img = editor_pixels();
        EXPECT_EQ(img.width, static_cast<int>(ui::k_width));
        EXPECT_EQ(img.height, static_cast<int>(ui::k_height));
        EXPECT_TRUE(qt::same(img.at(50, 35), ui::k_stopped, 6));
        EXPECT_TRUE(qt::same(img.at(static_cast<int>(cell(48).x), 75), ui::k_cell_off, 6));
        EXPECT_TRUE(qt::same(img.at(25, 110), ui::k_bar, 6));  // the parameter's default shows
        // The host window as a user sees it: menu bar, then the editor.
        const qt::Image whole = qt::capture_window(dpy_, top_);
        EXPECT_EQ(whole.height,
                  img.height + on_screen(editor_, 0, 0).second - on_screen(top_, 0, 0).second);
        EXPECT_TRUE(qt::write_png(artifact(c.verbose ? "host_window.png" : "host_window_quiet.png"),
                                  qt::capture_window(dpy_, frame())));
        const qt::ProgramResult r = close_and_wait();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("Plugin: Window Test\nCategory: effect\n") == 0, c.verbose) << r.err;
        const std::string bye = "Goodbye!\n";
        const bool ends_with_bye = r.err.size() >= bye.size() &&
                                   r.err.compare(r.err.size() - bye.size(), bye.size(), bye) == 0;
        EXPECT_EQ(ends_with_bye, c.verbose) << r.err;
    }
}

TEST_F(WindowedRun, KeysReachTheTransportTheNotesAndTheTextField) {
    start({"-v", "--qwerty-keys"});
    if (HasFatalFailure()) return;
    click_editor({300, 300});  // the editor is focused

    tap(XK_space);
    EXPECT_TRUE(wait_for([&] { return pixel_is(ui::k_lamp.center(), ui::k_playing); }));

    // Octave 0, then four steps down (clamped at -3), then seven up (+3).
    EXPECT_TRUE(plays(XK_a, 48));
    EXPECT_TRUE(plays(XK_semicolon, 64));
    for (int i = 0; i < 4; ++i) tap(XK_z);
    EXPECT_TRUE(plays(XK_a, 12));
    for (int i = 0; i < 7; ++i) tap(XK_x);
    EXPECT_TRUE(plays(XK_semicolon, 100));

    // A click opens the text field; typed keys go to it, note keys and
    // Space included, until Enter applies the number.
    click_editor(ui::k_field.center());
    std::this_thread::sleep_for(300ms);  // as long as a person takes to start typing
    for (const KeySym k : {XK_a, XK_space, XK_0, XK_period, XK_2, XK_5}) tap(k);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(pixel_is(ui::k_lamp.center(), ui::k_playing)) << "Space toggled the transport";
    EXPECT_TRUE(pixel_is(cell(12 + 36 + 36), ui::k_cell_off));
    tap(XK_Return);
    const float quarter = ui::k_bar_track.min.x + ui::k_bar_track.width() * 0.25f;
    EXPECT_TRUE(wait_for([&] {
        return pixel_is({quarter - 4, ui::k_bar_track.center().y}, ui::k_bar) &&
               pixel_is({quarter + 4, ui::k_bar_track.center().y}, ui::k_bar_empty);
    })) << "the typed value did not reach the parameter";
    qt::write_png(artifact("host_window_keys.png"), qt::capture_window(dpy_, frame()));

    // After the edit the host has its keys again: Space stops.
    tap(XK_space);
    EXPECT_TRUE(wait_for([&] { return pixel_is(ui::k_lamp.center(), ui::k_stopped); }));
    // Ctrl+K turns the computer keyboard off: A no longer plays.
    tap_with(XK_Control_L, XK_k);
    key(XK_a, true);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(pixel_is(cell(84), ui::k_cell_off));
    key(XK_a, false);

    const qt::ProgramResult r = close_and_wait();
    EXPECT_EQ(r.exit_code, 0);
    for (const char* line :
         {"transport: playing\n", "transport: stopped\n", "computer keyboard: OFF (request)\n"}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " in " << r.err;
    }
}

TEST_F(WindowedRun, SizingFollowsDragsRequestsAndTheCompactView) {
    start({});
    if (HasFatalFailure()) return;
    // Drag the window's bottom-right corner (the window manager's frame).
    const Window decorated = frame();
    const auto drag_corner = [&](int dx, int dy) {
        XWindowAttributes fa;
        XGetWindowAttributes(dpy_, decorated, &fa);
        const auto [x0, y0] = on_screen(decorated, fa.width - 2, fa.height - 2);
        move_to(x0, y0);
        button(1, true);
        for (int i = 1; i <= 10; ++i) move_to(x0 + dx * i / 10, y0 + dy * i / 10);
        button(1, false);
        std::this_thread::sleep_for(300ms);
    };
    struct Drag {
        int dx, dy;
        double aspect;  // width / height of the area below the menu bar
        int min_w, min_h, max_w, max_h;
    };
    const auto check = [&](const Drag& d, const char* what) {
        drag_corner(d.dx, d.dy);
        const auto area = area_size();
        const int w = area.first;
        const int h = area.second;
        SCOPED_TRACE(std::string(what) + " " + std::to_string(w) + "x" + std::to_string(h));
        EXPECT_LE(std::abs(w - d.aspect * h), 1.0 * d.aspect + 0.01);
        EXPECT_GE(w, d.min_w);
        EXPECT_GE(h, d.min_h);
        EXPECT_LE(w, d.max_w);
        EXPECT_LE(h, d.max_h);
        // The editor fills the area.
        XWindowAttributes ea{};
        EXPECT_TRUE(wait_for([&] {
            XGetWindowAttributes(dpy_, editor_, &ea);
            return ea.width == w && ea.height == h;
        })) << "editor "
            << ea.width << "x" << ea.height;
    };
    const double full = 640.0 / 400.0;
    check({200, 40, full, 320, 200, 1280, 800}, "grow");
    check({-500, -10, full, 320, 200, 1280, 800}, "shrink past the minimum");
    qt::write_png(artifact("host_window_dragged.png"), qt::capture_window(dpy_, decorated));

    // The compact switch requests 640 x 240: the window takes it on the next
    // frame, with the compact view's limits and aspect in its hints at once.
    click_editor(ui::k_compact_button.min + quelm_gui::Vec2{10, 8});
    EXPECT_TRUE(wait_for([&] {
        return area_size() == std::pair<int, int>{640, 240};
    })) << area_size().first
        << "x" << area_size().second;
    XSizeHints hints{};
    const auto compact_hints = [&] {
        long supplied = 0;
        return XGetWMNormalHints(dpy_, top_, &hints, &supplied) != 0 &&
               (hints.flags & PAspect) != 0 && hints.min_aspect.y != 0 &&
               std::abs(static_cast<double>(hints.min_aspect.x) / hints.min_aspect.y -
                        640.0 / 240.0) < 0.01;
    };
    EXPECT_TRUE(wait_for(compact_hints))
        << "hints " << hints.flags << " aspect " << hints.min_aspect.x << "/" << hints.min_aspect.y
        << " min " << hints.min_width << "x" << hints.min_height;
    EXPECT_EQ(hints.min_width, 320);
    EXPECT_EQ(hints.min_height - hints.base_height, 120);
    EXPECT_EQ(hints.max_height - hints.base_height, 480);
    EXPECT_TRUE(wait_for([&] { return pixel_is({300, 220}, ui::k_background); }));
    qt::write_png(artifact("host_window_compact.png"), qt::capture_window(dpy_, decorated));
    check({150, 100, 640.0 / 240.0, 320, 120, 1280, 480}, "compact drag");
    check({-900, -300, 640.0 / 240.0, 320, 120, 1280, 480}, "compact drag to the minimum");

    const qt::ProgramResult r = close_and_wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(WindowedRun, AFixedEditorHoldsTheWindowAtItsSize) {
    fixed_editor_ = true;
    start({});
    if (HasFatalFailure()) return;
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy_, top_, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.max_width, 640);
    EXPECT_EQ(hints.min_height, hints.max_height);
    EXPECT_EQ(hints.min_height - hints.base_height, 400);
    EXPECT_EQ(hints.flags & PAspect, 0);
    // A drag at the frame's corner leaves the size as it is.
    const Window decorated = frame();
    XWindowAttributes fa;
    XGetWindowAttributes(dpy_, decorated, &fa);
    const auto [x0, y0] = on_screen(decorated, fa.width - 2, fa.height - 2);
    move_to(x0, y0);
    button(1, true);
    for (int i = 1; i <= 10; ++i) move_to(x0 + 15 * i, y0 + 10 * i);
    button(1, false);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(area_size(), (std::pair<int, int>{640, 400}));
    const qt::ProgramResult r = close_and_wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(WindowedRun, ScalesByTheServersXftDpi) {
    // 144 DPI: the window's logical sizes and limits times 1.5.
    const Atom resources = XInternAtom(dpy_, "RESOURCE_MANAGER", False);
    const std::string db = "Xft.dpi:\t144\n";
    XChangeProperty(dpy_, DefaultRootWindow(dpy_), resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(db.data()), static_cast<int>(db.size()));
    XSync(dpy_, False);
    start({});
    if (!HasFatalFailure()) {
        XWindowAttributes ea{};
        XGetWindowAttributes(dpy_, editor_, &ea);
        EXPECT_EQ(ea.width, 960);
        EXPECT_EQ(ea.height, 600);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(dpy_, top_, &hints, &supplied));
        EXPECT_EQ(hints.min_width, 480);
        EXPECT_EQ(hints.min_height - hints.base_height, 300);
        EXPECT_EQ(hints.max_width, 1920);
        qt::write_png(artifact("host_window_144dpi.png"), qt::capture_window(dpy_, frame()));
        const qt::ProgramResult r = close_and_wait();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    XDeleteProperty(dpy_, DefaultRootWindow(dpy_), resources);
    XSync(dpy_, False);
}

// Without a window manager the X server sends keys to the window under
// the pointer: over the editor they still reach the host first.
class WindowedRunWithoutWindowManager : public WindowedRun {
protected:
    static void SetUpTestSuite() { server_ = new qt::PrivateXServer(false); }
};

TEST_F(WindowedRunWithoutWindowManager, KeysOverTheEditorReachTheHost) {
    start({"--qwerty-keys"});
    if (HasFatalFailure()) return;
    const auto [x, y] = on_screen(editor_, 300, 300);
    move_to(x, y);
    tap(XK_space);
    EXPECT_TRUE(wait_for([&] { return pixel_is(ui::k_lamp.center(), ui::k_playing); }));
    EXPECT_TRUE(plays(XK_a, 48));
    const qt::ProgramResult r = close_and_wait();
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(WindowedRunWithoutDisplay, ReleasesAudioAndExitsWithOne) {
    if (!qt::jack_server_configured()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    struct Case {
        std::optional<std::string> display;
        const char* reason = "";
    };
    const Case cases[] = {
        {std::nullopt, "no X display is set"},
        {":9999", "cannot open X display \":9999\""},
    };
    for (const Case& c : cases) {
        const qt::ProgramResult r = qt::run_program(
            QUELM_WINDOW_TEST_HOST, {"--input-enabled", "off"}, {{"DISPLAY", c.display}}, 30.0);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        const std::string want = std::string("Error: could not open the host window: ") + c.reason;
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

}  // namespace
