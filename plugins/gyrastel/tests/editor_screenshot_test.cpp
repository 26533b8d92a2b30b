// The editor drawn offscreen on a real Vulkan device (lavapipe) at the
// defaults: 100 %, 150 % and the compact view, kept as PNG artefacts, with
// pixel probes on the root layout's rectangles and the theme's fills.

#include <gyrastel/editor.hpp>

#include "editor_rig.hpp"
#include "editor_shot.hpp"
#include "gui/control_panel.hpp"
#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"
#include "gui/led_ladder.hpp"
#include "test_support.hpp"

#include <quelm-imvex/screenshot.hpp>
#include <velmora-gui/fonts.hpp>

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
    gyrastel::HeaderLayout header;
    {
        gyrastel_test::EditorRig rig;
        header = rig.settle().header;
    }
    const float zoom_field_left = header.zoom_field.min.x;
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
    // The control area: the panel image's base colour inside each half,
    // and the divide between the halves at x 760.5.
    EXPECT_TRUE(near(at(300, 36), rgb(theme.body_fill), 6));
    EXPECT_TRUE(near(at(1100, 36), rgb(theme.body_fill), 6));
    // The zoom field's box left of its text, in the inactive widget fill.
    EXPECT_TRUE(near(at(zoom_field_left + 2.0f, 16), rgb(theme.visuals.widgets.inactive.bg_fill)));
    // The right-aligned group ends 10 points before the right edge (the
    // button, its spacing and the trailing space of 6 before that).
    EXPECT_NEAR(header.meters_button.max.x, 1521.0f - 10.0f - 6.0f - 8.0f, 0.05f);
    // The drop-downs show their text in the header colour.
    const auto header_text_pixels = [&](quelm_gui::Rect box) {
        return count_near(image->pixels, image->width, static_cast<std::uint32_t>(box.min.x * z),
                          static_cast<std::uint32_t>(box.min.y * z),
                          static_cast<std::uint32_t>(box.max.x * z),
                          static_cast<std::uint32_t>(box.max.y * z), rgb(theme.header_text), 30);
    };
    EXPECT_GT(header_text_pixels(header.coupling), 4) << "AC";
    EXPECT_GT(header_text_pixels(header.quality), 10) << "Standard";
    if (!s.compact) {
        // The body area: its fill inside the 8-point margin's corner.
        EXPECT_TRUE(near(at(4, 680), rgb(theme.body_fill)));
        EXPECT_TRUE(near(at(1517, 970), rgb(theme.body_fill)));
        // The outlines of the three columns (190 wide, 4 apart, ending at
        // the margin), in the outline colour over the body fill.
        for (const float x : {935.0f, 1129.0f, 1323.0f}) {
            EXPECT_TRUE(near(at(x + 0.5f, 800), rgb(theme.outline.color), 8)) << "column at " << x;
            EXPECT_TRUE(near(at(x - 2.0f, 800), rgb(theme.body_fill))) << "left of " << x;
        }
    } else {
        EXPECT_EQ(image->height, 675u);
    }
}

INSTANTIATE_TEST_SUITE_P(Defaults, EditorScreenshot,
                         ::testing::Values(Shot{100, false, "gyrastel_editor_100.png"},
                                           Shot{150, false, "gyrastel_editor_150.png"},
                                           Shot{100, true, "gyrastel_editor_compact.png"}));

// The ladder and the clip arrows at known meter readings, drawn by the
// editor through a host whose meters the test sets.
TEST(EditorScreenshot, LaddersAndClipArrowsFollowTheMeters) {
    gyrastel_test::EditorRig rig;
    using gyrastel::k_meter_linked_gain;
    rig.meters[k_meter_linked_gain.left] = -5.0f;                // reduction segments 0 to 2
    rig.meters[k_meter_linked_gain.right] = 5.0f;                // segment 0, boost 0 and 1
    rig.meters[gyrastel::k_meter_input_clip_pos.left] = 0.4f;    // opaque
    rig.meters[gyrastel::k_meter_input_clip_pos.right] = 0.01f;  // nothing
    const auto image = gyrastel_test::shoot_editor(rig, 1521, 975, "gyrastel_editor_meters.png");
    ASSERT_TRUE(image) << "no Vulkan device";
    const auto at = [&](float x, float y) {
        return pixel(image->pixels, image->width, static_cast<std::uint32_t>(x),
                     static_cast<std::uint32_t>(y));
    };
    using L = gyrastel::LedLadder;
    const auto& theme = gyrastel::editor_theme();
    const float y = gyrastel::k_control_area.min.y + L::k_top + L::k_segment / 2;
    const auto reduction = [&](float origin, int i) {
        return at(
            origin + L::k_reduction_left - L::k_pitch * static_cast<float>(i) + L::k_segment / 2,
            y);
    };
    const auto boost = [&](float origin, int k) {
        return at(origin + L::k_boost_left + L::k_pitch * static_cast<float>(k) + L::k_segment / 2,
                  y);
    };
    const float right = gyrastel::k_half_width;
    for (int i = 0; i < L::k_reduction_count; ++i) {
        EXPECT_EQ(near(reduction(0, i), rgb(theme.led_reduction), 6), i <= 2) << "left " << i;
        EXPECT_EQ(near(reduction(right, i), rgb(theme.led_reduction), 6), i == 0) << "right " << i;
    }
    for (int k = 0; k < L::k_boost_count; ++k) {
        EXPECT_FALSE(near(boost(0, k), rgb(theme.led_boost), 6)) << "left " << k;
        EXPECT_EQ(near(boost(right, k), rgb(theme.led_boost), 6), k <= 1) << "right " << k;
    }
    // The input clip arrow points down at the gap: its middle, a little
    // below the base line.
    const auto& arrow = gyrastel::k_clip_indicators[0];
    const float ay = gyrastel::k_control_area.min.y + arrow.base.y + 3.0f;
    EXPECT_TRUE(near(at(arrow.base.x, ay), rgb(theme.clip_arrow), 8));
    EXPECT_FALSE(near(at(right + arrow.base.x, ay), rgb(theme.clip_arrow), 40));
}

}  // namespace
