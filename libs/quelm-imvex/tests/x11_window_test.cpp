// The editor's child window on a real X server (Xvfb) with a real Vulkan
// device (lavapipe): frames drawn by the render thread are read back from
// the window, a click and a drag made through XTest reach the UI, a resize
// settles within the limits, and close stops the render thread in time.

#include <quelm-imvex/editor.hpp>

#include "test_support.hpp"
#include "test_ui.hpp"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) must come after gtest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "x_display.hpp"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

using namespace quelm_imvex_test;
using clock_type = std::chrono::steady_clock;

// The host's main loop, as a GTK host runs it: fd watches and a 16 ms tick.
class TestLoop final : public quelm_core::EditorHostLoop {
public:
    struct Watch {
        int fd;
        std::function<bool()> pending;
        std::function<void()> readable;
    };
    std::map<std::uint64_t, Watch> watches;
    std::map<std::uint64_t, std::function<void()>> ticks;
    quelm_core::EditorKeySink* key_sink = nullptr;
    std::uint64_t next = 1;

    std::uint64_t watch_fd(int fd, std::function<bool()> pending,
                           std::function<void()> readable) override {
        watches[next] = {fd, std::move(pending), std::move(readable)};
        return next++;
    }
    std::uint64_t add_frame_tick(std::function<void()> tick) override {
        ticks[next] = std::move(tick);
        return next++;
    }
    void set_key_sink(quelm_core::EditorKeySink* sink) override { key_sink = sink; }
    void remove(std::uint64_t token) override {
        watches.erase(token);
        ticks.erase(token);
    }

    // Runs the loop until `done` or the timeout; answers `done()`.
    template <class F>
    bool run_until(F done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto until = clock_type::now() + timeout;
        auto next_tick = clock_type::now();
        while (clock_type::now() < until) {
            if (done()) return true;
            std::vector<pollfd> fds;
            std::vector<std::uint64_t> ids;
            for (auto& [id, w] : watches) {
                fds.push_back({w.fd, POLLIN, 0});
                ids.push_back(id);
            }
            bool any_pending = false;
            for (auto& [id, w] : watches) any_pending = any_pending || w.pending();
            const auto wait_ms = any_pending ? 0 : 4;
            poll(fds.data(), fds.size(), wait_ms);
            for (std::size_t i = 0; i < fds.size(); ++i) {
                auto it = watches.find(ids[i]);
                if (it != watches.end() && ((fds[i].revents & POLLIN) || it->second.pending()))
                    it->second.readable();
            }
            if (clock_type::now() >= next_tick) {
                next_tick += std::chrono::milliseconds(16);
                auto copy = ticks;
                for (auto& [id, t] : copy) t();
            }
        }
        return done();
    }
    void run_for(std::chrono::milliseconds d) {
        const auto until = clock_type::now() + d;
        run_until([&] { return clock_type::now() >= until; }, d + std::chrono::milliseconds(100));
    }
};

// The test UI plus a button that turns blue once clicked and a knob strip
// that counts horizontal drag distance.
struct Interaction {
    int clicks = 0;
    float dragged = 0.0f;
    int drags = 0;
};

constexpr quelm_gui::Rect k_button{{200, 20}, {260, 60}};
constexpr quelm_gui::Rect k_strip{{200, 80}, {380, 120}};

class InteractiveUi final : public quelm_imvex::EditorUi {
public:
    explicit InteractiveUi(std::shared_ptr<Interaction> s) : s_(std::move(s)) {}
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& ctx) override {
        base_.ui(root, ctx);
        using namespace quelm_gui;
        const auto b = root.interact(k_button, Id::from_text("button"), Sense::click);
        if (b.clicked) ++s_->clicks;
        root.painter().rect_filled(
            k_button, 0.0f,
            s_->clicks > 0 ? Color32::from_rgb(0, 0, 255) : Color32::from_rgb(255, 255, 0));
        const auto d = root.interact(k_strip, Id::from_text("strip"), Sense::drag);
        if (d.drag_started) ++s_->drags;
        if (d.dragged) s_->dragged += d.drag_delta.x;
        root.painter().rect_filled(k_strip, 0.0f, Color32::from_rgb(0, 128, 128));
    }

private:
    TestUi base_;
    std::shared_ptr<Interaction> s_;
};

class X11Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy_ = quelm_imvex_test::open_display_with_retry();
        ASSERT_NE(dpy_, nullptr);
        int ev = 0, err = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(dpy_, &ev, &err, &major, &minor))
            << "no XTest on this server";
        XSetWindowAttributes a{};
        a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
        parent_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 900, 700, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel, &a);
        XMapWindow(dpy_, parent_);
        XSync(dpy_, False);
    }
    void TearDown() override {
        editor_.reset();
        if (dpy_) {
            if (parent_) XDestroyWindow(dpy_, parent_);
            XCloseDisplay(dpy_);
        }
    }

    void open_editor() {
        state_ = std::make_shared<Interaction>();
        auto params = std::shared_ptr<quelm_params::Params>();
        editor_ = std::make_unique<quelm_imvex::ImvexEditor>(
            quelm_imvex::make_editor_ui<InteractiveUi>(state_), params, 400, 300);
        editor_->set_resizable(true);
        editor_->set_min_size({200, 150});
        editor_->set_max_size({800, 600});
        editor_->set_default_font(std::span<const std::uint8_t>(test_font_bytes()));
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->get_param = [](std::uint32_t) { return 0.5; };
        editor_->open(
            quelm_core::ParentWindow{quelm_core::ParentWindow::Kind::x11, parent_, &loop_},
            quelm_core::EditorContext(cb, nullptr));
        ASSERT_NE(editor_->window(), nullptr);
        child_ = static_cast<Window>(editor_->window()->native());
        ASSERT_NE(child_, 0u);
    }

    // The child's pixels as the X server holds them.
    std::vector<std::uint8_t> grab(unsigned& w, unsigned& h) {
        XWindowAttributes wa;
        XGetWindowAttributes(dpy_, child_, &wa);
        w = static_cast<unsigned>(wa.width);
        h = static_cast<unsigned>(wa.height);
        XImage* img = XGetImage(dpy_, child_, 0, 0, w, h, AllPlanes, ZPixmap);
        std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
        if (!img) return rgba;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
                const std::size_t i = (std::size_t{y} * w + x) * 4;
                rgba[i] = static_cast<std::uint8_t>((p >> 16) & 0xff);
                rgba[i + 1] = static_cast<std::uint8_t>((p >> 8) & 0xff);
                rgba[i + 2] = static_cast<std::uint8_t>(p & 0xff);
                rgba[i + 3] = 255;
            }
        }
        XDestroyImage(img);
        return rgba;
    }
    bool pixel_becomes(unsigned x, unsigned y, Rgba want) {
        return loop_.run_until([&] {
            unsigned w = 0, h = 0;
            const auto px = grab(w, h);
            return x < w && y < h && near(pixel(px, w, x, y), want, 4);
        });
    }
    void pointer_to(int x, int y) {
        int rx = 0, ry = 0;
        Window dummy;
        XTranslateCoordinates(dpy_, child_, DefaultRootWindow(dpy_), x, y, &rx, &ry, &dummy);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
        XFlush(dpy_);
    }
    void button(bool press) {
        XTestFakeButtonEvent(dpy_, 1, press ? True : False, CurrentTime);
        XFlush(dpy_);
    }

    Display* dpy_ = nullptr;
    Window parent_ = 0;
    Window child_ = 0;
    TestLoop loop_;
    std::shared_ptr<Interaction> state_;
    std::unique_ptr<quelm_imvex::ImvexEditor> editor_;
};

TEST_F(X11Fixture, DrawsClicksDragsResizesAndCloses) {
    LogCapture gpu_errors("quelm_imvex::renderer");
    open_editor();
    const double scale = editor_->scale();
    ASSERT_EQ(scale, 1.0) << "this test expects Xvfb without Xft.dpi";
    // Frames drawn by the render thread reach the window.
    ASSERT_TRUE(pixel_becomes(35, 25, {255, 0, 0, 255})) << "the red rectangle never showed";
    EXPECT_TRUE(pixel_becomes(230, 40, {255, 255, 0, 255}));
    loop_.run_for(std::chrono::milliseconds(200));  // fonts baked at their sizes by now
    {
        unsigned w = 0, h = 0;
        const auto px = grab(w, h);
        EXPECT_EQ(w, 400u);
        EXPECT_EQ(h, 300u);
        EXPECT_TRUE(near(pixel(px, w, 140, 20), {0, 0, 255, 255}));  // the texture
        EXPECT_TRUE(write_png(artifact_dir() / "x11_window.png", px, w, h));
    }

    // A click through the X server: press and release in quick succession.
    pointer_to(230, 40);
    loop_.run_for(std::chrono::milliseconds(50));
    button(true);
    button(false);
    ASSERT_TRUE(loop_.run_until([&] { return state_->clicks == 1; }))
        << "the click never reached the UI";
    EXPECT_TRUE(pixel_becomes(230, 40, {0, 0, 255, 255}));

    // A drag of 60 px to the right across the strip.
    pointer_to(220, 100);
    loop_.run_for(std::chrono::milliseconds(50));
    button(true);
    loop_.run_for(std::chrono::milliseconds(50));
    for (int x = 230; x <= 280; x += 10) {
        pointer_to(x, 100);
        loop_.run_for(std::chrono::milliseconds(20));
    }
    button(false);
    loop_.run_for(std::chrono::milliseconds(100));
    EXPECT_EQ(state_->drags, 1);
    EXPECT_NEAR(state_->dragged, 60.0f, 0.5f);
    EXPECT_EQ(state_->clicks, 1);

    // The host resizes the area beyond the limits: the window settles on
    // the largest size allowed, and draws at it.
    XResizeWindow(dpy_, child_, 1000, 100);
    XFlush(dpy_);
    ASSERT_TRUE(loop_.run_until([&] {
        XWindowAttributes wa;
        XGetWindowAttributes(dpy_, child_, &wa);
        return wa.width == 800 && wa.height == 150;
    })) << "the resize did not settle within the limits";
    EXPECT_EQ(editor_->window()->window().logical_size(), (quelm_core::EditorSize{800, 150}));
    // A host's size request.
    ASSERT_TRUE(editor_->set_size(500, 400));
    ASSERT_TRUE(loop_.run_until([&] {
        XWindowAttributes wa;
        XGetWindowAttributes(dpy_, child_, &wa);
        return wa.width == 500 && wa.height == 400;
    })) << "size "
        <<
        [&] {
            XWindowAttributes wa;
            XGetWindowAttributes(dpy_, child_, &wa);
            return std::to_string(wa.width) + "x" + std::to_string(wa.height);
        }()
        << " logical " << editor_->window()->window().logical_size().width << "x"
        << editor_->window()->window().logical_size().height << " cell " << std::hex
        << editor_->size_cell();
    EXPECT_TRUE(pixel_becomes(480, 380, {0, 0, 0, 255}));  // the window's clear colour
    EXPECT_TRUE(pixel_becomes(35, 25, {255, 0, 0, 255}));

    // Close: the window waits at most 1 s for the render thread (then
    // detaches it), and the child is gone. The margin above the wait covers
    // destroying the X window on a loaded machine.
    const auto start = clock_type::now();
    editor_->close();
    EXPECT_LT(clock_type::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(loop_.watches.empty());
    EXPECT_TRUE(loop_.ticks.empty());
    EXPECT_EQ(loop_.key_sink, nullptr);
    Window root = 0, par = 0;
    Window* children = nullptr;
    unsigned n = 0;
    XQueryTree(dpy_, parent_, &root, &par, &children, &n);
    if (children) XFree(children);
    EXPECT_EQ(n, 0u);
    // Nothing the driver or the validation layer reported on the way.
    for (const auto& line : gpu_errors.lines()) ADD_FAILURE() << line;
}

TEST_F(X11Fixture, KeysFromTheHostReachTheUi) {
    open_editor();
    ASSERT_TRUE(pixel_becomes(35, 25, {255, 0, 0, 255}));
    ASSERT_NE(loop_.key_sink, nullptr);
    EXPECT_FALSE(loop_.key_sink->editing_text());
    EXPECT_TRUE(loop_.key_sink->key(quelm_core::HostKeyEvent{"a", "a", true, false, 0}));
    EXPECT_FALSE(loop_.key_sink->key(quelm_core::HostKeyEvent{"F5", "", true, false, 0}));
    editor_->close();
}

}  // namespace
