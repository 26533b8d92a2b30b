// The window backend recreating its swapchain while frames are still in
// flight, on a real X server (Xvfb) and a real Vulkan device (lavapipe),
// meant to run under the Khronos validation layer: every recreation comes
// straight after a present, so the last frame's command buffer and the
// present's wait on its semaphore are still pending when the old chain's
// semaphores, views and framebuffers go. Any destroy that does not wait for
// them is reported by the layer through the renderer's log.

#include <quelm-imvex/render_thread.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) must come after gtest.
#include <X11/Xlib.h>

#include "x_display.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace quelm_imvex_test;

// How the burst asks for a new swapchain after each present.
enum class Trigger {
    host_hint,       // the render thread's size hint: resize() on the backend
    window_resized,  // the X window changes size: acquire reports the chain suboptimal
    both,            // the window changes and the hint follows
};

struct BurstCase {
    const char* name;
    Trigger trigger;
    int frames;
};

class SwapchainRecreation : public ::testing::TestWithParam<BurstCase> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy_ = quelm_imvex_test::open_display_with_retry();
        ASSERT_NE(dpy_, nullptr);
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 320, 240, 0, 0, 0);
        XMapWindow(dpy_, window_);
        XSync(dpy_, False);
    }
    void TearDown() override {
        if (dpy_) {
            if (window_) XDestroyWindow(dpy_, window_);
            XCloseDisplay(dpy_);
        }
    }

    // A frame that uploads a fresh texture and frees the one before it, so
    // every frame also retires a texture its predecessor's commands wrote.
    quelm_imvex::RenderFrame frame(std::uint64_t n) {
        quelm_imvex::RenderFrame f;
        quelm_gui::ImageDelta d;
        d.image.width = 16;
        d.image.height = 16;
        d.image.pixels.assign(256, quelm_gui::Color32{});
        f.uploads.emplace_back(quelm_gui::TextureId{n + 1}, std::move(d));
        if (n > 0) f.frees.push_back(quelm_gui::TextureId{n});
        return f;
    }

    Display* dpy_ = nullptr;
    Window window_ = 0;
};

TEST_P(SwapchainRecreation, RecreatesWhileFramesAreInFlightWithoutAFault) {
    const BurstCase c = GetParam();
    LogCapture gpu_errors("quelm_imvex::renderer");
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto backend = quelm_imvex::vulkan_window_backend(window_)(lost);
    ASSERT_TRUE(backend->init(320, 240));
    for (int i = 0; i < c.frames; ++i) {
        auto f = frame(static_cast<std::uint64_t>(i));
        backend->render(f);
        // Sizes alternate so that every step is a real change.
        const auto w = static_cast<std::uint32_t>(i % 2 == 0 ? 400 : 320);
        const auto h = static_cast<std::uint32_t>(i % 2 == 0 ? 300 : 240);
        if (c.trigger != Trigger::host_hint) {
            XResizeWindow(dpy_, window_, w, h);
            XSync(dpy_, False);
        }
        if (c.trigger != Trigger::window_resized) backend->resize(w, h);
    }
    // Shut down straight after a present as well.
    auto last = frame(static_cast<std::uint64_t>(c.frames));
    backend->render(last);
    backend->release();
    EXPECT_FALSE(lost->load());
    for (const auto& line : gpu_errors.lines()) ADD_FAILURE() << line;
}

INSTANTIATE_TEST_SUITE_P(ResizeBursts, SwapchainRecreation,
                         ::testing::Values(BurstCase{"host_hint", Trigger::host_hint, 120},
                                           BurstCase{"window_resized", Trigger::window_resized,
                                                     120},
                                           BurstCase{"both", Trigger::both, 120}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
