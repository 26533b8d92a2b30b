// The ladder's lit segments and the clip arrow's visibility at the edge
// values of their rules.

#include "gui/led_ladder.hpp"

#include "gui/editor_theme.hpp"

#include <quelm-gui/gui_context.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace {

using gyrastel::LedLadder;

// Checks two drawing rules at their edge values: which ladder segments a decibel value lights, and
// from which level the clip arrow is painted at all. The segment half calls LedLadder's predicates
// directly. The arrow half judges by output instead: it paints into a fresh GuiContext and counts
// the vertices that come out.
struct LadderCase {
    float c;
    int reduction_lit;  // segments 0 .. n-1 lit
    int boost_lit;
};

class LadderSegments : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderSegments, LightFromTheCentreInTwoDecibelSteps) {
    const LadderCase c = GetParam();
    for (int i = 0; i < LedLadder::k_reduction_count; ++i) {
        EXPECT_EQ(LedLadder::reduction_lit(i, c.c), i < c.reduction_lit) << c.c << " dB, " << i;
    }
    for (int k = 0; k < LedLadder::k_boost_count; ++k) {
        EXPECT_EQ(LedLadder::boost_lit(k, c.c), k < c.boost_lit) << c.c << " dB, boost " << k;
    }
}

// Reduction segment 0 is expected lit for each value here, NaN included. A segment i above it
// needs c <= -2i, so -4 lights 0, 1 and 2 while -3.99 stops at 1. Boost segment k needs c >= 2(k +
// 1): 5 dB reaches 2 and 4, hence two segments.
INSTANTIATE_TEST_SUITE_P(
    Values, LadderSegments,
    ::testing::Values(LadderCase{0.0f, 1, 0}, LadderCase{-5.0f, 3, 0}, LadderCase{-4.0f, 3, 0},
                      LadderCase{-3.99f, 2, 0}, LadderCase{5.0f, 1, 2}, LadderCase{2.0f, 1, 1},
                      LadderCase{40.0f, 1, 10}, LadderCase{-100.0f, 20, 0},
                      LadderCase{std::numeric_limits<float>::quiet_NaN(), 1, 0}));

struct ArrowCase {
    const char* label;
    float level;
    bool drawn;
};

// Vertices one arrow adds to an otherwise empty pass.
std::size_t arrow_vertices(float level) {
    quelm_gui::GuiContext gui;
    quelm_gui::RawInput input;
    input.screen_rect = {{0, 0}, {100, 100}};
    auto out = gui.run(input, [&](quelm_gui::Ui& ui) {
        gyrastel::paint_arrow_indicator(ui.painter(), {50, 40}, {50, 52}, true, level,
                                        gyrastel::editor_theme());
    });
    std::size_t n = 0;
    // The pass paints nothing besides the arrow, so a total of zero means the arrow was not drawn.
    for (const auto& l : gui.tessellate(std::move(out.shapes), 1.0f).lists) n += l.vertices.size();
    return n;
}

TEST(ClipArrow, ShowsFromAFaintLevelAndNeverForBadOnes) {
    const ArrowCase cases[] = {
        {"0.01", 0.01f, false},
        {"0.02, g = 0.05", 0.02f, false},
        {"0.03", 0.03f, true},
        {"0.4, opaque", 0.4f, true},
        {"negative", -1.0f, false},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
        {"+inf", std::numeric_limits<float>::infinity(), true},
    };
    for (const ArrowCase& c : cases) {
        EXPECT_EQ(arrow_vertices(c.level) > 0, c.drawn) << c.label;
    }
}

}  // namespace
