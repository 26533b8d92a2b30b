// Editing through the input record: real pointer, text and key events fed
// to the editor's GUI context; the edits are read back through the
// parameter set, resizes through the host's resize cell.

#include "editor_rig.hpp"
#include "gui/control_panel.hpp"

#include <gtest/gtest.h>

namespace {

using gyrastel_test::EditorRig;
using gyrastel_test::Gesture;
using quelm_core::EditorSize;

quelm_gui::Vec2 centre(quelm_gui::Rect r) {
    return r.center();
}

struct ZoomTyping {
    const char* text;
    std::uint32_t percent;
    EditorSize requested;
};

class ZoomFieldTyping : public ::testing::TestWithParam<ZoomTyping> {};

TEST_P(ZoomFieldTyping, SetsTheZoomAndResizesThroughTheHost) {
    const ZoomTyping c = GetParam();
    EditorRig rig;
    const auto f = rig.settle();
    rig.click(centre(f.header.zoom_field));
    rig.type(c.text);
    EXPECT_EQ(rig.params->zoom_percent.load(), c.percent);
    EXPECT_FLOAT_EQ(rig.gui.zoom_factor(), static_cast<float>(c.percent) / 100.0f);
    // The host takes the request at its next frame and the editor draws at
    // the new size from then on; the zoom stays.
    const auto after = rig.settle(40);
    EXPECT_EQ(rig.size(), c.requested);
    EXPECT_EQ(rig.params->zoom_percent.load(), c.percent);
    EXPECT_FLOAT_EQ(after.zoom, static_cast<float>(c.percent) / 100.0f);
}

INSTANTIATE_TEST_SUITE_P(Texts, ZoomFieldTyping,
                         ::testing::Values(ZoomTyping{"150", 150, {2282, 1463}},
                                           ZoomTyping{"150%", 150, {2282, 1463}},
                                           ZoomTyping{"20", 50, {761, 488}},
                                           ZoomTyping{"250", 200, {3042, 1950}}));

TEST(ZoomField, TextWithoutANumberLeavesTheZoom) {
    EditorRig rig;
    const auto f = rig.settle();
    rig.click(centre(f.header.zoom_field));
    rig.type("big");
    EXPECT_EQ(rig.params->zoom_percent.load(), 0u);
    EXPECT_EQ(rig.resize_cell.load(), 0u);
}

TEST(ZoomField, DraggingRightRaisesTheZoomByHalfAPercentPerPoint) {
    EditorRig rig;
    const auto f = rig.settle();
    const quelm_gui::Vec2 from = centre(f.header.zoom_field);
    // One move past the drag threshold: the whole travel counts at once.
    rig.drag(from, from + quelm_gui::Vec2{40.0f, 0.0f}, 1);
    EXPECT_EQ(rig.params->zoom_percent.load(), 120u);
    rig.settle();
    EXPECT_EQ(rig.size(), (EditorSize{1825, 1170}));
}

struct DropdownChoice {
    const char* label;
    quelm_gui::Rect gyrastel::HeaderLayout::*field;
    int entry;  // index in the open list
    std::uint32_t id;
    double normalized;
};

class HeaderDropdown : public ::testing::TestWithParam<DropdownChoice> {};

TEST_P(HeaderDropdown, AChosenEntryIsOneEditGesture) {
    const DropdownChoice c = GetParam();
    EditorRig rig;
    const auto f = rig.settle();
    const quelm_gui::Rect box = f.header.*c.field;
    rig.click(centre(box));
    // Entries are listed below the box, one text line each.
    const float line = rig.gui.spacing().body_text_size + rig.gui.spacing().item_spacing_y + 1.0f;
    rig.click({box.min.x + 10.0f, box.max.y + 6.0f + line * (static_cast<float>(c.entry) + 0.5f)});
    const std::vector<Gesture> want{{'b', c.id, 0.0}, {'s', c.id, c.normalized}, {'e', c.id, 0.0}};
    EXPECT_EQ(rig.gestures, want) << c.label;
    EXPECT_NEAR(rig.params->get_normalized(c.id).value(), c.normalized, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, HeaderDropdown,
    ::testing::Values(
        DropdownChoice{"DC", &gyrastel::HeaderLayout::coupling, 1, 0x33859e, 1.0},
        DropdownChoice{"5 ms", &gyrastel::HeaderLayout::lookahead, 4, 0x1d2113, 4.0 / 6.0},
        DropdownChoice{"pitch On", &gyrastel::HeaderLayout::pitch_track, 1, 0xf243f2, 1.0},
        DropdownChoice{"16x", &gyrastel::HeaderLayout::oversampling, 4, 0x6f1cd6, 4.0 / 6.0},
        DropdownChoice{"Ultra", &gyrastel::HeaderLayout::quality, 2, 0xffe0c0, 1.0}));

TEST(HeaderBar, ThePitchTrackLabelTogglesPitchTracking) {
    EditorRig rig;
    const auto f = rig.settle();
    rig.click(centre(f.header.pitch_track_label));
    EXPECT_TRUE(rig.params->filter_pitch_track.value());
    rig.click(centre(f.header.pitch_track_label));
    EXPECT_FALSE(rig.params->filter_pitch_track.value());
}

struct TuningTyping {
    const char* text;
    double normalized;
};

class TuningField : public ::testing::TestWithParam<TuningTyping> {};

TEST_P(TuningField, TypedTuningSetsMasterTuning) {
    const TuningTyping c = GetParam();
    EditorRig rig;
    const auto f = rig.settle();
    rig.click(centre(f.header.tuning));
    rig.type(c.text);
    EXPECT_NEAR(rig.params->master_tuning_hz.get_normalized(), c.normalized, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Texts, TuningField,
                         ::testing::Values(TuningTyping{"A=442.5Hz", 0.53125},
                                           TuningTyping{"500", 1.0}, TuningTyping{"300", 0.0}));

TEST(HeaderBar, TheMetersButtonTogglesTheCompactViewAndTheWindowFollows) {
    EditorRig rig;
    auto f = rig.settle();
    EXPECT_TRUE(f.body_shown);
    rig.click(centre(f.header.meters_button));
    EXPECT_EQ(rig.params->compact_view.load(), 1);
    f = rig.settle();
    EXPECT_EQ(rig.size(), (EditorSize{1521, 675}));
    EXPECT_FALSE(f.body_shown);
    rig.click(centre(f.header.meters_button));
    EXPECT_EQ(rig.params->compact_view.load(), 0);
    f = rig.settle();
    EXPECT_EQ(rig.size(), (EditorSize{1521, 975}));
    EXPECT_TRUE(f.body_shown);
}

struct WidthCase {
    const char* label;
    std::uint32_t start_percent;
    std::uint32_t new_width;
    std::uint32_t percent;  // stored after the resize
    float zoom;             // the GUI's zoom factor after it
};

class WidthToZoom : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthToZoom, AWindowResizedByItsUserSetsTheZoom) {
    const WidthCase c = GetParam();
    const EditorSize start =
        gyrastel::editor_size_at(gyrastel::zoom_factor_of(c.start_percent), false);
    EditorRig rig(start.width, start.height);
    rig.params->zoom_percent = c.start_percent;
    rig.settle();
    rig.set_size(c.new_width, 975);
    rig.settle();
    EXPECT_EQ(rig.params->zoom_percent.load(), c.percent) << c.label;
    EXPECT_NEAR(rig.gui.zoom_factor(), c.zoom, 1e-4) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WidthToZoom,
    ::testing::Values(WidthCase{"2000 wide", 100, 2000, 131, 2000.0f / 1521.0f},
                      WidthCase{"2 px is within the tolerance", 100, 1523, 100, 1.0f},
                      WidthCase{"same percent stores nothing", 100, 1525, 100, 1.0f},
                      WidthCase{"narrow clamps to 50 %", 100, 600, 50, 0.5f},
                      WidthCase{"wide clamps to 200 %", 100, 4000, 200, 2.0f}));

TEST(WidthToZoom, AFirstFrameNeverChangesTheZoom) {
    EditorRig rig(2000, 975);
    rig.params->zoom_percent = 100;
    rig.settle();
    EXPECT_EQ(rig.params->zoom_percent.load(), 100u);
}

TEST(WidthToZoom, WidthChangesWhileSettlingOnlyMoveTheReference) {
    EditorRig rig;
    auto f = rig.settle();
    rig.click(centre(f.header.zoom_field));
    rig.type("150");
    rig.frame();  // the host resizes to 2282
    // The window manager gives a little less while the header's resize
    // settles: the zoom stays.
    rig.set_size(2270, 1463);
    rig.frame();
    EXPECT_EQ(rig.params->zoom_percent.load(), 150u);
    rig.settle(40);
    // Once settled, the width is checked against the zoom once: 2270 / 1521
    // is 149 %.
    EXPECT_EQ(rig.params->zoom_percent.load(), 149u);
    // A later user resize applies the rule again.
    rig.set_size(3042, 1950);
    rig.settle();
    EXPECT_EQ(rig.params->zoom_percent.load(), 200u);
}

}  // namespace

namespace {

using gyrastel::k_control_area;

// A control's centre on screen: the half's origin plus the table offset.
quelm_gui::Vec2 on_screen(gyrastel::Side side, quelm_gui::Vec2 offset) {
    const float x0 = side == gyrastel::Side::Left ? 0.0f : gyrastel::k_half_width;
    return {x0 + offset.x, k_control_area.min.y + offset.y};
}

const quelm_gui::Vec2 k_threshold_pot = gyrastel::k_pots[4].centre;
const quelm_gui::Vec2 k_diff_mix_mode_toggle = gyrastel::k_toggles[13].centre;

struct PotDrag {
    const char* label;
    gyrastel::Side side;
    bool linked;
};

class ControlPanelPot : public ::testing::TestWithParam<PotDrag> {};

TEST_P(ControlPanelPot, ADragUpRaisesItsSidesThreshold) {
    const PotDrag c = GetParam();
    EditorRig rig;
    auto& p = *rig.params;
    rig.settle();
    // Unlinked (as a preset or the linking column sets it): the link sync
    // unlinks every pair and each side moves alone.
    if (!c.linked) p.set_normalized(p.stereo_link_mode.info().id, 1.0);
    rig.settle();
    const double before_l = p.threshold_db_l.value();
    const double before_r = p.threshold_db_r.value();
    const quelm_gui::Vec2 at = on_screen(c.side, k_threshold_pot);
    // 50 points up: a quarter of the range (200 points sweep it).
    rig.drag(at, at - quelm_gui::Vec2{0.0f, 50.0f});
    rig.settle();
    const double moved = c.side == gyrastel::Side::Left ? p.threshold_db_l.value() - before_l
                                                        : p.threshold_db_r.value() - before_r;
    const double other = c.side == gyrastel::Side::Left ? p.threshold_db_r.value() - before_r
                                                        : p.threshold_db_l.value() - before_l;
    EXPECT_NEAR(moved, 15.0, 0.5) << c.label;  // -60..0 dB, a quarter
    EXPECT_NEAR(other, c.linked ? moved : 0.0, 0.5) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Sides, ControlPanelPot,
                         ::testing::Values(PotDrag{"left, linked", gyrastel::Side::Left, true},
                                           PotDrag{"left, unlinked", gyrastel::Side::Left, false},
                                           PotDrag{"right, unlinked", gyrastel::Side::Right,
                                                   false}));

TEST(ControlPanelToggle, AClickAboveTheLeverPicksTheTopPosition) {
    EditorRig rig;
    auto& p = *rig.params;
    rig.settle();
    p.set_normalized(p.stereo_link_mode.info().id, 1.0);
    rig.settle();
    ASSERT_EQ(p.diff_mix_mode_l.index(), 2u);  // "Wet"
    // Outside the lever's ring, 25 points above its centre: "Dry".
    rig.click(on_screen(gyrastel::Side::Left, k_diff_mix_mode_toggle) -
              quelm_gui::Vec2{0.0f, 25.0f});
    EXPECT_EQ(p.diff_mix_mode_l.index(), 0u);
    EXPECT_EQ(p.diff_mix_mode_r.index(), 2u);
    rig.click(on_screen(gyrastel::Side::Right, k_diff_mix_mode_toggle) -
              quelm_gui::Vec2{0.0f, 25.0f});
    EXPECT_EQ(p.diff_mix_mode_r.index(), 0u);
}

struct RoutingClick {
    const char* label;
    bool mono;
    std::uint32_t routing;  // index after the clicks
};

TEST(RoutingBlock, ModeButtonsSetTheRoutingUnlessTheBusIsMono) {
    for (const RoutingClick c :
         {RoutingClick{"stereo bus", false, 1}, RoutingClick{"mono bus", true, 0}}) {
        EditorRig rig;
        rig.params->mono_bus = c.mono ? 1 : 0;
        rig.settle();
        // "Sum/Diff" sits after "Mode:" and "Stereo" in the first row of
        // the third column's routing frame.
        const float row_y = 682.5f + 6.0f + 13.0f + 4.0f + 9.0f;
        for (float x = 1335.0f; x < 1500.0f; x += 6.0f) {
            rig.click({x, row_y});
            if (rig.params->routing_mode.index() != 0) break;
        }
        EXPECT_EQ(rig.params->routing_mode.index(), c.routing) << c.label;
    }
}

}  // namespace
