// The level meter's mapping from levels to positions, zones, hold bars and
// numbers, and bad readings drawing nothing wrong.

#include <velmora-gui/meter.hpp>

#include "widget_test_host.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Color32;

// Checks the meter's mapping as pure geometry: meter_bar_geometry gets readings and a bar
// position, and the tests compare the rects, lines, texts and colours it returns. Levels are given
// in dB and turned into the linear readings a meter takes. Zone colours change at -12 and -6 dB,
// and the lowest zone has one blue for the inner column and a lighter one for the outer level.
// Only the last test draws through the GUI, with bad readings and heights.
const Color32 k_blue = Color32::from_rgb(0, 160, 255);
const Color32 k_light_blue = Color32::from_rgb(128, 208, 255);
const Color32 k_amber = Color32::from_rgb(255, 173, 0);
const Color32 k_orange = Color32::from_rgb(255, 91, 0);
const Color32 k_label = Color32::from_rgb(230, 230, 235);

// Amplitude, not power, so the divisor is 20: -20 dB gives 0.1 and 0 dB gives 1.
float db_to_linear(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// A bar 100 points high from y 100 to 200: -12 dB at y 120, -6 dB at 110.
constexpr float k_top = 100, k_bottom = 200, k_x = 10;

// The bar spans 60 dB over 100 points, so y = 200 - 100 * (dB + 60) / 60. At -30 dB that is 150,
// and at -11 dB it is 200 - 81.67 = 118.33. Each fill is listed by its top edge, and a zone the
// level has passed ends at its own limit.
struct ZoneCase {
    const char* name;
    double inner_db;                               // NaN: no value
    std::vector<std::pair<float, Color32>> fills;  // top y and colour, bottom up
};

class MeterZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(MeterZones, FillTheInnerColumnByZone) {
    const auto c = GetParam();
    velmora_gui::MeterReadings m;
    // A NaN in the table stands for a reading too small to count as a value; it is never passed on
    // as a NaN.
    m.inner_level = std::isnan(c.inner_db) ? 0.00005f : db_to_linear(c.inner_db);
    const auto g = velmora_gui::meter_bar_geometry(k_x, k_top, k_bottom, m, true, k_label);
    // Stops here on a mismatch, since the loop indexes both lists together.
    ASSERT_EQ(g.inner_fill.size(), c.fills.size()) << c.name;
    for (std::size_t i = 0; i < c.fills.size(); ++i) {
        EXPECT_NEAR(g.inner_fill[i].rect.min.y, c.fills[i].first, 1e-3) << c.name << " " << i;
        EXPECT_EQ(g.inner_fill[i].colour, c.fills[i].second) << c.name << " " << i;
        EXPECT_EQ(g.inner_fill[i].rect.min.x, k_x + 3);
        EXPECT_EQ(g.inner_fill[i].rect.max.x, k_x + 9);
    }
}

// At exactly -12 dB amber is still missing, so a zone begins only above its limit. At +6 dB the
// fills are the same as at 0 dB.
INSTANTIATE_TEST_SUITE_P(
    Levels, MeterZones,
    ::testing::Values(
        ZoneCase{"no value", std::nan(""), {}},
        ZoneCase{"-30 dB low zone only", -30, {{150, k_blue}}},
        ZoneCase{"exactly -12 dB low only", -12, {{120, k_blue}}},
        ZoneCase{"-11 dB adds amber", -11, {{120, k_blue}, {200 - 100 * 49.0f / 60, k_amber}}},
        ZoneCase{"0 dB fills to the top", 0, {{120, k_blue}, {110, k_amber}, {100, k_orange}}},
        ZoneCase{"+6 dB clamps at the top", 6, {{120, k_blue}, {110, k_amber}, {100, k_orange}}}),
    [](const auto& p) { return case_name(p.param.name); });

// The colours differ only in the low zone, light blue for outer and blue for inner. The -59.6 dB
// case rounds to -60, which counts as no number: it takes the label colour and loses its hold
// bars, although the reading is above the bottom of the scale.
struct NumberCase {
    const char* name;
    float level;
    const char* text;
    Color32 outer_colour;  // of the upper number and hold (outer hold)
    Color32 inner_colour;  // of the lower number and hold (inner hold)
};

class MeterNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MeterNumbers, RoundHalfAwayAndTakeTheirZoneColour) {
    const auto c = GetParam();
    // Both levels stay at 0 and only the two holds are set, so the numbers must come from the
    // holds.
    velmora_gui::MeterReadings m{0, c.level, 0, c.level};
    const auto g = velmora_gui::meter_bar_geometry(k_x, k_top, k_bottom, m, true, k_label);
    EXPECT_EQ(g.upper_text, c.text) << c.name;
    EXPECT_EQ(g.lower_text, c.text) << c.name;
    EXPECT_EQ(g.upper_colour, c.outer_colour) << c.name;
    EXPECT_EQ(g.lower_colour, c.inner_colour) << c.name;
    // The label colour in the table doubles as the mark for no reading, and then no hold bar may
    // exist.
    const bool holds = c.outer_colour != k_label;
    EXPECT_EQ(g.outer_hold.has_value(), holds);
    EXPECT_EQ(g.inner_hold.has_value(), holds);
    if (holds) {
        EXPECT_EQ(g.outer_hold->colour, c.outer_colour);
        EXPECT_EQ(g.inner_hold->colour, c.inner_colour);
        EXPECT_EQ(g.outer_hold->rect.max.x, k_x + 12);
        // The hold at -0.2 dB lies at about y 100.3, so a bar 1.5 points high has hardly any room
        // and must not stick out above the top.
        EXPECT_GE(g.outer_hold->rect.min.y, k_top);
        EXPECT_NEAR(g.outer_hold->rect.max.y - g.outer_hold->rect.min.y, 1.5f, 1e-4);
    }
    // Disabled: the label colour whatever the level.
    const auto off = velmora_gui::meter_bar_geometry(k_x, k_top, k_bottom, m, false, k_label);
    EXPECT_EQ(off.upper_colour, k_label);
    EXPECT_EQ(off.lower_colour, k_label);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, MeterNumbers,
    ::testing::Values(
        NumberCase{"at the floor", 0.0001f, "-60 ", k_label, k_label},
        NumberCase{"NaN", std::nanf(""), "-60 ", k_label, k_label},
        NumberCase{"infinite", std::numeric_limits<float>::infinity(), "-60 ", k_label, k_label},
        NumberCase{"-59.6 dB has no number", db_to_linear(-59.6), "-60 ", k_label, k_label},
        NumberCase{"-6.5 dB is -7 amber", db_to_linear(-6.5), "-7 ", k_amber, k_amber},
        NumberCase{"-5.9 dB is -6 orange", db_to_linear(-5.9), "-6 ", k_orange, k_orange},
        NumberCase{"-20 dB low", db_to_linear(-20), "-20 ", k_light_blue, k_blue},
        NumberCase{"-0.2 dB is 0, never -0", db_to_linear(-0.2), "0 ", k_orange, k_orange}),
    [](const auto& p) { return case_name(p.param.name); });

TEST(MeterBar, TheOuterLevelDrawsEdgeSegmentsPerZone) {
    velmora_gui::MeterReadings m{db_to_linear(-3), 0, 0, 0};
    const auto g = velmora_gui::meter_bar_geometry(k_x, k_top, k_bottom, m, true, k_label);
    ASSERT_EQ(g.outer_lines.size(), 6u);  // three zones on each edge
    EXPECT_EQ(g.outer_lines[0].a.x, k_x + 0.75f);
    EXPECT_EQ(g.outer_lines[3].a.x, k_x + 11.25f);
    EXPECT_EQ(g.outer_lines[0].colour, k_light_blue);
    EXPECT_NEAR(g.outer_lines[0].b.y, 120, 1e-3);
    EXPECT_EQ(g.outer_lines[1].colour, k_amber);
    EXPECT_NEAR(g.outer_lines[1].b.y, 110, 1e-3);
    EXPECT_EQ(g.outer_lines[2].colour, k_orange);
    EXPECT_NEAR(g.outer_lines[2].b.y, 105, 1e-3);
}

TEST(Meter, BadReadingsAndHeightsDrawNoNonFiniteVertex) {
    TestHost host;
    const float inf = std::numeric_limits<float>::infinity();
    const velmora_gui::MeterIds ids{1, 2, 3, 4, 5, 6, 7, 8};
    for (const float bad : {std::nanf(""), inf, -inf, 1e30f, -1.0f}) {
        // The ids run from 1 to 8 to match the MeterIds above, so no channel keeps a good reading.
        for (std::uint32_t id = 1; id <= 8; ++id) host.meters[id] = bad;
        // The first height is an ordinary one, so bad readings are also tried on a bar that is
        // really laid out.
        for (const float h : {234.0f, std::nanf(""), -5.0f, inf}) {
            Driver d([&](quelm_gui::Ui& ui) {
                velmora_gui::Meter::show(ui, *host.ctx, ids, h, "In", "L", "R");
            });
            auto out = d.pass({});
            EXPECT_TRUE(all_vertices_finite(d.ctx.tessellate(std::move(out.shapes), 1.0f)))
                << bad << " at height " << h;
        }
    }
}

}  // namespace
