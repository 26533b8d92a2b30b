// The editor drawn offscreen on a real Vulkan device (lavapipe) at the
// defaults: 100 %, 150 % and the compact view, kept as PNG artefacts, with
// pixel probes on the root layout's rectangles and the theme's fills.

#include <gyrastel/editor.hpp>

#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace quelm_imvex_test;

struct Shot {
    std::uint32_t zoom_percent;
    bool compact;
    const char* artefact;
};

Rgba rgb(quelm_gui::Color32 c) {
    return {c.r, c.g, c.b, 255};
}

class EditorScreenshot : public ::testing::TestWithParam<Shot> {};

TEST_P(EditorScreenshot, RootPanelsSitAtTheirDesignRectangles) {
    const Shot s = GetParam();
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    params->zoom_percent = s.zoom_percent;
    params->compact_view = s.compact ? 1 : 0;
    auto editor = gyrastel::create_editor(params);
    editor->set_scale(1.0);
    const auto image = editor->screenshot();
    ASSERT_TRUE(image) << "no Vulkan device";
    const float z = static_cast<float>(s.zoom_percent) / 100.0f;
    ASSERT_EQ(image->width, editor->size().width);
    ASSERT_EQ(image->height, editor->size().height);
    EXPECT_TRUE(write_png(artifact_dir() / s.artefact, image->pixels, image->width, image->height));
    const auto at = [&](float x, float y) {
        return pixel(image->pixels, image->width, static_cast<std::uint32_t>(x * z),
                     static_cast<std::uint32_t>(y * z));
    };
    const auto& theme = gyrastel::editor_theme();
    // The header strip's fill, left of the title and below its text.
    EXPECT_TRUE(near(at(3, 30), rgb(theme.header_fill)));
    EXPECT_TRUE(near(at(1518, 2), rgb(theme.header_fill)));
    if (!s.compact) {
        // The body area: its fill inside the 8-point margin's corner.
        EXPECT_TRUE(near(at(4, 680), rgb(theme.body_fill)));
        EXPECT_TRUE(near(at(1517, 970), rgb(theme.body_fill)));
    }
}

INSTANTIATE_TEST_SUITE_P(Defaults, EditorScreenshot,
                         ::testing::Values(Shot{100, false, "gyrastel_editor_100.png"},
                                           Shot{150, false, "gyrastel_editor_150.png"},
                                           Shot{100, true, "gyrastel_editor_compact.png"}));

}  // namespace
