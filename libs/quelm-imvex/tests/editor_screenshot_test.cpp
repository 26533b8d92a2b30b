// The framework editor's own screenshot: offline context, the editor's
// size, scale, font and UI, on a real Vulkan device.

#include <quelm-imvex/editor.hpp>

#include "test_support.hpp"
#include "test_ui.hpp"

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

namespace {

using namespace quelm_imvex_test;
using quelm_imvex::ImvexEditor;

TEST(ImvexEditorScreenshot, DrawsOfflineAtTheEditorsSizeAndScale) {
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    ImvexEditor e(quelm_imvex::make_editor_ui<TestUi>(), params, 200, 130);
    e.set_scale(1.5);
    e.set_default_font(std::span<const std::uint8_t>(test_font_bytes()));
    const auto image = e.screenshot();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 300u);
    EXPECT_EQ(image->height, 195u);
    EXPECT_TRUE(near(pixel(image->pixels, 300, 52, 37), {255, 0, 0, 255}));
}

}  // namespace
