// Editing through the input record: real pointer, text and key events fed
// to the editor's GUI context; the edits are read back through the
// parameter set, resizes through the host's resize cell.

#include "editor_rig.hpp"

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
