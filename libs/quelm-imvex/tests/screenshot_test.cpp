// The offscreen screenshot on a real Vulkan device (lavapipe in CI), with
// no display: pixel probes check colours, positions, premultiplied
// blending, a texture and text in two families at scale 1 and 2.

#include <quelm-imvex/render_thread.hpp>
#include <quelm-imvex/screenshot.hpp>

#include "test_support.hpp"
#include "test_ui.hpp"

#include <quelm-core/editor_context.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

using namespace quelm_imvex_test;

quelm_core::EditorContext test_context() {
    auto cb = std::make_shared<quelm_core::EditorCallbacks>();
    cb->get_param = [](std::uint32_t) { return 0.5; };
    return quelm_core::EditorContext(cb, nullptr);
}

struct ScaleCase {
    float scale;
    const char* artefact;
};

class ScreenshotTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScreenshotTest, DrawsTheTestUiAtItsScale) {
    const ScaleCase c = GetParam();
    ASSERT_FALSE(test_font_bytes().empty()) << "the Roboto font package is missing";
    auto ui = quelm_imvex::make_editor_ui<TestUi>();
    const auto image = quelm_imvex::capture_screenshot(
        test_context(), 200, 130, c.scale, std::span<const std::uint8_t>(test_font_bytes()),
        std::nullopt, *ui);
    ASSERT_TRUE(image.has_value()) << "no Vulkan device";
    const auto w = static_cast<std::uint32_t>(200 * c.scale);
    const auto h = static_cast<std::uint32_t>(130 * c.scale);
    ASSERT_EQ(image->width, w);
    ASSERT_EQ(image->height, h);
    ASSERT_EQ(image->pixels.size(), std::size_t{w} * h * 4);
    EXPECT_TRUE(write_png(artifact_dir() / c.artefact, image->pixels, w, h));

    const auto at = [&](float x, float y) {
        return pixel(image->pixels, w, static_cast<std::uint32_t>(x * c.scale),
                     static_cast<std::uint32_t>(y * c.scale));
    };
    // The clear colour where nothing is drawn.
    EXPECT_TRUE(near(at(190, 125), {31, 31, 36, 255})) << at(190, 125).r;
    // Opaque red inside, background just outside its edges.
    EXPECT_TRUE(near(at(35, 25), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(11, 11), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(59.5f, 39.5f), {255, 0, 0, 255}));
    EXPECT_TRUE(near(at(8, 25), {31, 31, 36, 255}));
    EXPECT_TRUE(near(at(62, 25), {31, 31, 36, 255}));
    // Half-transparent green over the clear colour, premultiplied blending:
    // (0, 128, 0) + (31, 31, 36) * (1 - 128/255).
    const auto green = at(95, 25);
    EXPECT_TRUE(near(green, {15, 143, 18, 255}, 4)) << green.r << "," << green.g << "," << green.b;
    // The 2 x 2 checker, nearest-sampled: blue, white / white, blue.
    EXPECT_TRUE(near(at(140, 20), {0, 0, 255, 255}));
    EXPECT_TRUE(near(at(160, 20), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(140, 40), {255, 255, 255, 255}));
    EXPECT_TRUE(near(at(160, 40), {0, 0, 255, 255}));
    // Text: white glyph pixels in the proportional line, yellow ones in the
    // monospace line, nothing of either outside them.
    const auto s = [&](float v) { return static_cast<std::uint32_t>(v * c.scale); };
    const int white_text =
        count_near(image->pixels, w, s(10), s(60), s(100), s(88), {255, 255, 255, 255}, 40);
    const int yellow_text =
        count_near(image->pixels, w, s(10), s(95), s(120), s(125), {255, 255, 0, 255}, 40);
    const int stray =
        count_near(image->pixels, w, s(130), s(60), s(200), s(125), {255, 255, 255, 255}, 40);
    const float area = c.scale * c.scale;
    EXPECT_GT(white_text, static_cast<int>(40 * area));
    EXPECT_GT(yellow_text, static_cast<int>(40 * area));
    EXPECT_EQ(stray, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenshotTest,
                         ::testing::Values(ScaleCase{1.0f, "screenshot_scale1.png"},
                                           ScaleCase{2.0f, "screenshot_scale2.png"}));

struct SizeCase {
    std::uint32_t width, height;
    float scale;
    bool image;
    std::uint32_t physical_width, physical_height;
};

class ScreenshotSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ScreenshotSizeTest, PhysicalSizeTruncatesAndZeroGivesNoImage) {
    const SizeCase c = GetParam();
    auto ui = quelm_imvex::make_editor_ui<TestUi>();
    const auto image = quelm_imvex::capture_screenshot(test_context(), c.width, c.height, c.scale,
                                                       std::nullopt, std::nullopt, *ui);
    ASSERT_EQ(image.has_value(), c.image);
    if (image) {
        EXPECT_EQ(image->width, c.physical_width);
        EXPECT_EQ(image->height, c.physical_height);
        EXPECT_EQ(image->pixels.size(), std::size_t{c.physical_width} * c.physical_height * 4);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScreenshotSizeTest,
    ::testing::Values(SizeCase{1521, 975, 1.0f, true, 1521,
                               975},  // rows padded to 6144 bytes on the GPU
                      SizeCase{761, 10, 1.25f, true, 951, 12},  // 951.25 and 12.5 truncate
                      SizeCase{0, 100, 1.0f, false, 0, 0}, SizeCase{100, 100, 0.001f, false, 0, 0},
                      SizeCase{100, 100, std::nanf(""), false, 0, 0},
                      SizeCase{70000, 10, 1.0f, false, 0, 0}));  // beyond the largest texture

TEST(ScreenshotTest, UiRunsThreePassesAndTheLastIsDrawn) {
    auto ui_obj = std::make_unique<TestUi>();
    TestUi* raw = ui_obj.get();
    // Draw a marker only from the third pass on: it must be in the image.
    raw->extra = [raw](quelm_gui::Ui& root) {
        if (raw->passes >= 3) {
            root.painter().rect_filled(quelm_gui::Rect{{180, 100}, {195, 120}}, 0.0f,
                                       quelm_gui::Color32::from_rgb(0, 200, 0));
        }
    };
    quelm_imvex::GuardedEditorUi ui(std::move(ui_obj));
    const auto image = quelm_imvex::capture_screenshot(test_context(), 200, 130, 1.0f, std::nullopt,
                                                       std::nullopt, ui);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(raw->passes, 3);
    EXPECT_TRUE(near(pixel(image->pixels, 200, 187, 110), {0, 200, 0, 255}));
}

// The real Vulkan window backend without a window to draw into: set-up
// fails, the editor stays blank, and shutdown joins at once.
TEST(WindowBackend, NoWindowMeansFailedSetUp) {
    LogCapture log("quelm_imvex::render_thread");
    auto lost = std::make_shared<std::atomic<bool>>(false);
    auto t = quelm_imvex::RenderThread::spawn(0, 100, 100, lost);
    ASSERT_TRUE(t);
    for (int i = 0; i < 5000 && t->state() == quelm_imvex::RenderState::starting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(t->state(), quelm_imvex::RenderState::failed);
    t->shutdown();
    EXPECT_FALSE(lost->load());
    EXPECT_EQ(log.count("error|imvex render thread: gpu init failed; editor stays blank"), 1);
}

// Every GPU error the driver or a validation layer reports (the
// validation run of this test enables the Khronos layer) reaches the
// renderer's log; a capture must report none.
TEST(ScreenshotGpuErrors, NoneReported) {
    LogCapture log("quelm_imvex::renderer");
    auto ui = quelm_imvex::make_editor_ui<TestUi>();
    for (const float scale : {1.0f, 2.0f}) {
        ASSERT_TRUE(quelm_imvex::capture_screenshot(
            test_context(), 200, 130, scale, std::span<const std::uint8_t>(test_font_bytes()),
            std::nullopt, *ui));
    }
    for (const auto& line : log.lines()) ADD_FAILURE() << line;
}

}  // namespace
