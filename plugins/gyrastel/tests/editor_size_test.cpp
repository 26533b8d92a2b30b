// The editor's size rules without a GPU: the size create_editor starts
// at, the wrapper's answers (which follow the compact flag at once), and
// state_changed resizing to a reloaded zoom.

#include <gyrastel/editor.hpp>

#include "gui/editor_wrapper.hpp"

#include <gtest/gtest.h>

namespace {

using quelm_core::AspectRatio;
using quelm_core::EditorSize;

// A stored zoom of 0 is expected to give the same size as 100. Sizes are the full view's 1521 x
// 975, or the compact view's 1521 x 675, times the zoom.
struct StartCase {
    std::uint32_t stored_percent;
    bool compact;
    EditorSize size;
};

class EditorStartSize : public ::testing::TestWithParam<StartCase> {};

// Zoom and view are written before create_editor, since the test reads the starting size with no
// later call to update it.
TEST_P(EditorStartSize, FollowsTheStoredZoomAndView) {
    const StartCase c = GetParam();
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    params->zoom_percent = c.stored_percent;
    params->compact_view = c.compact ? 1 : 0;
    const auto editor = gyrastel::create_editor(params);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->size(), c.size);
}

// Halves round up: 150 % of 1521 x 975 is 2281.5 x 1462.5, expected as 2282 x 1463. The zoom is
// held to 50 to 200 %, so 30 gives the 50 % size and 250 the 200 % size.
INSTANTIATE_TEST_SUITE_P(
    Zooms, EditorStartSize,
    ::testing::Values(StartCase{0, false, {1521, 975}}, StartCase{0, true, {1521, 675}},
                      StartCase{30, false, {761, 488}}, StartCase{50, true, {761, 338}},
                      StartCase{100, false, {1521, 975}}, StartCase{131, false, {1993, 1277}},
                      StartCase{150, false, {2282, 1463}}, StartCase{200, true, {3042, 1350}},
                      StartCase{250, false, {3042, 1950}}));

// The test keeps its own pointer to the parameters and flips the flag with no call to the editor
// in between, so answers remembered from creation would fail the second half.
TEST(EditorWrapper, SizeAnswersFollowTheCompactFlagWhenAsked) {
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    const auto editor = gyrastel::create_editor(params);
    EXPECT_TRUE(editor->can_resize());
    EXPECT_FALSE(editor->can_maximize());
    EXPECT_EQ(editor->min_size(), (EditorSize{761, 488}));
    EXPECT_EQ(editor->max_size(), (EditorSize{3042, 1950}));
    EXPECT_EQ(editor->aspect_ratio(), (AspectRatio{1521, 975}));
    params->compact_view = 1;
    EXPECT_EQ(editor->min_size(), (EditorSize{761, 338}));
    EXPECT_EQ(editor->max_size(), (EditorSize{3042, 1350}));
    EXPECT_EQ(editor->aspect_ratio(), (AspectRatio{1521, 675}));
}

TEST(EditorWrapper, StateChangedResizesToTheStoredZoomOnlyWhenItDiffers) {
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    const auto editor = gyrastel::create_editor(params);
    // The cast is unchecked and holds only while create_editor returns an EditorWrapper.
    auto& inner = static_cast<gyrastel::EditorWrapper&>(*editor).inner();
    params->zoom_percent = 150;
    editor->state_changed();
    EXPECT_EQ(inner.size(), (EditorSize{2282, 1463}));
    params->compact_view = 1;
    params->zoom_percent = 0;
    editor->state_changed();
    EXPECT_EQ(editor->size(), (EditorSize{1521, 675}));
    // Unchanged: no new size is published (set_size would store it again).
    inner.set_size(1600, 700);
    params->zoom_percent = 100;
    params->compact_view = 1;
    // 1521 points is 100 % of the width, so size and stored zoom agree before state_changed runs.
    editor->set_size(1521, 675);
    editor->state_changed();
    EXPECT_EQ(editor->size(), (EditorSize{1521, 675}));
}

}  // namespace
