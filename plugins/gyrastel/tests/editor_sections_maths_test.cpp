// The numbers behind the body's sections: the gain graph's scale,
// saturation and static curve, the three-cell row widths, the feedback
// delay's modes, times and markers (with tempi and tunings a transport or
// a damaged state can hand over), and the link grid's group headers.

#include "gui/feedback_delay_times.hpp"
#include "gui/gain_curve.hpp"
#include "gui/gain_graph.hpp"
#include "gui/module_linking_section.hpp"
#include "gui/section_rows.hpp"

#include <gyrastel/gyrastel_params.hpp>
#include <velmora-dsp/tempo_division.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace gyrastel;

// NaN fails every ordered comparison, so a check for "too low" or "too high" lets it through. That
// is why the tests feed it separately from numbers that are merely out of range.
constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();
// A 220 by 220 plot, given as its min and max corners.
const quelm_gui::Rect k_plot{{100.0f, 50.0f}, {320.0f, 270.0f}};

struct CurveCase {
    const char* what;
    // In order: threshold, ratio, knee width and post gain, then two flags, true for downward and
    // true for compress.
    CurveSettings s;
    double in_db;
    double out_db;
};

class StaticCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(StaticCurve, GivesTheOutputLevelOfItsInput) {
    const CurveCase c = GetParam();
    EXPECT_NEAR(curve_output_db(c.s, c.in_db), c.out_db, 1e-9) << c.what;
}

// Away from the knee, the gain is the distance past the threshold times (1 - 1/ratio). The
// compressor turns 10 dB over into 2.5, hence -17.5; the ratio 2 cases move 10 dB of distance by
// 5. At the threshold a 10 dB knee already acts on 5 * 5 / (2 * 10) = 1.25 dB, and 1.25 * (1/4 -
// 1) = -0.9375. Post gain is added before the saturation, so 12 dB comes out near 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticCurve,
    ::testing::Values(
        CurveCase{"compressor above its threshold", {-20, 4, 0, 0, true, true}, -10, -17.5},
        CurveCase{"compressor below its threshold", {-20, 4, 0, 0, true, true}, -30, -30},
        CurveCase{"soft knee at the threshold", {-20, 4, 10, 0, true, true}, -20, -20.9375},
        CurveCase{"downward expander below its threshold", {-20, 2, 0, 0, true, false}, -30, -35},
        CurveCase{"upward compressor below its threshold", {-20, 2, 0, 0, false, true}, -30, -25},
        CurveCase{"upward expander above its threshold", {-40, 2, 0, 0, false, false}, -30, -25},
        CurveCase{"post gain bends into the saturation",
                  {0, 1, 0, 12, true, true},
                  0,
                  20.0 * std::log10(std::tanh(std::pow(10.0, 0.6) - 1.0) + 1.0)}));

TEST(GainCurve, SaturationNeverPassesTwiceTheAmplitude) {
    // Up to amplitude 1 (0 dB) the level passes unchanged; above it the amplitude is tanh(a - 1) +
    // 1, which tends to 2, about 6.02 dB. At 1e6 dB the amplitude overflows a double to infinity,
    // and the result must still be that limit.
    for (const double db : {-100.0, 0.0, 3.0, 6.0, 12.0, 60.0, 1e6}) {
        const double s = saturated_level_db(db);
        EXPECT_LE(s, 20.0 * std::log10(2.0) + 1e-12) << db;
        if (db <= 0.0) {
            EXPECT_NEAR(s, db, 1e-9) << db;
        }
    }
    EXPECT_TRUE(std::isnan(saturated_level_db(k_nan)));
}

TEST(GainCurve, LevelsMapOntoThePlotAndClampAtItsEdges) {
    EXPECT_EQ(level_fraction(-67.0), 0.0f);
    EXPECT_EQ(level_fraction(7.0), 1.0f);
    // The axis runs from -67 to 7 dB, 74 dB in all, so -30 lies 37 dB up, exactly halfway.
    EXPECT_FLOAT_EQ(level_fraction(-30.0), 37.0f / 74.0f);
    EXPECT_EQ(level_fraction(-200.0), 0.0f);
    EXPECT_EQ(level_fraction(50.0), 1.0f);
    // Unlike saturated_level_db, which passes NaN on, this mapping must return a drawable
    // position.
    EXPECT_EQ(level_fraction(k_nan), 0.0f);
    EXPECT_EQ(level_fraction(k_inf), 1.0f);
    EXPECT_EQ(level_fraction(-k_inf), 0.0f);
    // Screen y grows downwards while levels grow upwards: x = 100 + 0.25 * 220, y = 270 - 0.75 *
    // 220.
    const quelm_gui::Vec2 p = plot_point(k_plot, 0.25f, 0.75f);
    EXPECT_FLOAT_EQ(p.x, 155.0f);
    EXPECT_FLOAT_EQ(p.y, 105.0f);
}

TEST(GainCurve, PlotCentresInTallRectangles) {
    // The plot's top is 18 below the rectangle's, plus half of any height beyond 270. Shorter
    // rectangles have no spare height to share, and the offset must not turn negative.
    const auto top_of = [](float h) {
        return gain_graph_plot(quelm_gui::Rect::from_min_size({10, 100}, {259, h})).min.y;
    };
    EXPECT_FLOAT_EQ(top_of(300.0f), 133.0f);  // 100 + 18 + 15
    EXPECT_FLOAT_EQ(top_of(270.0f), 118.0f);
    EXPECT_FLOAT_EQ(top_of(100.0f), 118.0f);  // never above its place
    const quelm_gui::Rect p =
        gain_graph_plot(quelm_gui::Rect::from_min_size({10, 100}, {259, 284}));
    EXPECT_FLOAT_EQ(p.min.x, 33.0f);
    EXPECT_FLOAT_EQ(p.width(), 220.0f);
    EXPECT_FLOAT_EQ(p.height(), 220.0f);
}

struct PointsCase {
    const char* what;
    CurveSettings s;
    // How many points must survive; a full curve has 300.
    std::size_t points;
};

class CurvePoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(CurvePoints, StayInsideThePlotAndDropUndefinedLevels) {
    const PointsCase c = GetParam();
    const auto pts = transfer_curve_points(k_plot, c.s);
    EXPECT_EQ(pts.size(), c.points) << c.what;
    for (const auto& p : pts) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.what;
        // The bounds are inclusive because a level beyond the axis is held at the plot's edge, not
        // dropped.
        EXPECT_GE(p.x, k_plot.min.x);
        EXPECT_LE(p.x, k_plot.max.x);
        EXPECT_GE(p.y, k_plot.min.y);
        EXPECT_LE(p.y, k_plot.max.y);
    }
}

// In the zero ratio case the threshold of -30 dB is the middle of the input axis, so half of the
// 300 points remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurvePoints,
    ::testing::Values(
        PointsCase{"unity", {0, 1, 0, 0, true, true}, 300},
        // Saturated below 6.03 dB: every point stays.
        PointsCase{"12 dB of post gain", {0, 1, 0, 12, true, true}, 300},
        // A ratio divisor of 0: points without excess have no level.
        PointsCase{"no ratio yet (a host without meters)", {-30, 0, 0, 0, true, true}, 150},
        PointsCase{"not a number anywhere", {k_nan, k_nan, k_nan, k_nan, true, true}, 0},
        PointsCase{"infinite knee", {-20, 4, k_inf, 0, false, true}, 0},
        // +30 dB of upward gain at every input above -37 dB leaves the plot.
        PointsCase{"a gain far above the plot", {0, 1, 0, 60, true, true}, 300}));

TEST(SectionRows, SideAndCentreWidthsFollowTheSectionWidth) {
    struct W {
        float width, side, centre;
    };
    // Each side takes 62 while the centre keeps at least 46. At 178 the centre gets 178 - 2 * 62 =
    // 54; at 120 it is held at 46 and the sides share the rest, (120 - 46) / 2 = 37.
    for (const W w : {W{178, 62, 54}, W{120, 37, 46}, W{100, 27, 46}, W{300, 62, 176}}) {
        const SectionWidths s = section_widths(w.width);
        EXPECT_FLOAT_EQ(s.side, w.side) << w.width;
        EXPECT_FLOAT_EQ(s.centre, w.centre) << w.width;
    }
}

TEST(SectionRows, ModulationModesRoundHalvesAwayAndReadJunkAsOff) {
    struct M {
        double normalized;
        ModMode mode;
    };
    // Six modes span 0 to 1 in five steps: 0.1 * 5 = 0.5 rounds to 1 (Manual) and 0.5 * 5 = 2.5 to
    // 3 (Peak). 1.1 rounds to 6, past the last mode, so it reads as Off instead of being clamped
    // to Envelope. 1e300 fits no integer type, so its range has to be checked before any
    // conversion.
    for (const M m : {M{0.0, ModMode::Off}, M{0.1, ModMode::Manual}, M{0.45, ModMode::Crest},
                      M{0.5, ModMode::Peak}, M{0.8, ModMode::Rms}, M{1.0, ModMode::Envelope},
                      M{1.1, ModMode::Off}, M{1e300, ModMode::Off}, M{-0.3, ModMode::Off},
                      M{k_nan, ModMode::Off}, M{k_inf, ModMode::Off}}) {
        EXPECT_EQ(mod_mode_from_normalized(m.normalized), m.mode) << m.normalized;
    }
}

TEST(FeedbackDelayTimes, SyncModesFromTheirNormalizedValue) {
    struct S {
        double normalized;
        SyncMode mode;
    };
    // Three modes make two steps, so the changes fall at 0.25 and 0.75. Values outside the range
    // read as Free, not as the nearest mode.
    for (const S s : {S{0.0, SyncMode::Free}, S{0.24, SyncMode::Free}, S{0.25, SyncMode::Host},
                      S{0.5, SyncMode::Host}, S{0.75, SyncMode::Pitch}, S{1.0, SyncMode::Pitch},
                      S{1.3, SyncMode::Free}, S{-1.0, SyncMode::Free}, S{k_nan, SyncMode::Free}}) {
        EXPECT_EQ(sync_mode_from_normalized(s.normalized), s.mode) << s.normalized;
    }
}

std::size_t index_of(std::string_view label) {
    for (std::size_t i = 0; i < velmora_dsp::k_tempo_division_count; ++i) {
        if (velmora_dsp::k_tempo_division_labels[i] == label) return i;
    }
    // Lies outside the table, so a label that is not found cannot pass for a real entry.
    return 9999;
}

double normalized_division(std::string_view label) {
    // 149 divisions leave 148 steps, which puts the first label at 0 and the last at 1.
    return static_cast<double>(index_of(label)) / 148.0;
}

TEST(FeedbackDelayTimes, HostTimesFollowTheTransportTempo) {
    struct H {
        double tempo;
        double ms;  // of "1/4"
    };
    for (const H h :
         {H{120, 500}, H{90, 2000.0 / 3.0}, H{240, 250},
          // A tempo the engine does not use falls back to 120.
          H{0, 500}, H{-60, 500}, H{5, 500}, H{1e6, 500}, H{k_nan, 500}, H{k_inf, 500}}) {
        EXPECT_NEAR(host_time_ms(normalized_division("1/4"), h.tempo), h.ms, 1e-9) << h.tempo;
    }
    // A NaN position reads as the first entry, "1/256": a whole note lasts 2000 ms at 120, so
    // 7.8125 ms.
    EXPECT_NEAR(host_time_ms(k_nan, 120), 2000.0 / 256.0, 1e-12);
    EXPECT_NEAR(host_time_ms(7.0, 120), 8000.0, 1e-9);  // capped at "4/1"
}

TEST(FeedbackDelayTimes, HostMarkerFindsTheNearestDivision) {
    const auto at = [](std::string_view label) {
        // Divided as double and only then narrowed, since the markers are compared for exact
        // equality.
        return static_cast<float>(static_cast<double>(index_of(label)) / 148.0);
    };
    EXPECT_EQ(host_marker(500.0, 120), at("1/4"));
    EXPECT_EQ(host_marker(2000.0 / 3.0, 90), at("1/4"));
    EXPECT_EQ(host_marker(1e9, 120), at("4/1"));
    // Tiny times still mark the first entry, but 0.001 ms counts as no time at all and gives no
    // marker.
    EXPECT_EQ(host_marker(0.002, 120), 0.0f);
    EXPECT_EQ(host_marker(0.001, 120), std::nullopt);
    EXPECT_EQ(host_marker(-5.0, 120), std::nullopt);
    EXPECT_EQ(host_marker(k_nan, 120), std::nullopt);
    EXPECT_EQ(host_marker(k_inf, 120), std::nullopt);
    // A bad tempo falls back to 120 here too, whereas a bad time removes the marker.
    EXPECT_EQ(host_marker(500.0, k_nan), at("1/4"));
}

TEST(FeedbackDelayTimes, PitchTimesAndMarkersAcrossTheNotes) {
    // Note 39 is A4: one period at the tuning.
    EXPECT_NEAR(pitch_time_ms(39.0 / 144.0, 440.0), 1000.0 / 440.0, 1e-12);
    // The lowest note (C-4, index 144) and the highest (C8, index 0).
    const double lowest = 1000.0 / (440.0 * std::exp2((39.0 - 144.0) / 12.0));
    // Indices run from high notes to low, so index 0 is 39 semitones above A4: about 4186 Hz, a
    // period near 0.239 ms. Index 144 is 105 semitones below it, near 979 ms.
    const double highest = 1000.0 / (440.0 * std::exp2(39.0 / 12.0));
    EXPECT_NEAR(pitch_time_ms(1.0, 440.0), lowest, 1e-9);
    EXPECT_NEAR(pitch_time_ms(0.0, 440.0), highest, 1e-12);
    EXPECT_NEAR(pitch_time_ms(5.0, 440.0), lowest, 1e-9);
    for (const double tuning : {0.0, -440.0, k_nan}) {
        EXPECT_EQ(pitch_time_ms(0.5, tuning), k_pitch_fallback_ms) << tuning;
    }
    // Live times of those notes place the marker at their index; times
    // past the clamp (0.2 ms to 2 s) stop at the list's ends.
    EXPECT_EQ(pitch_marker(1000.0 / 440.0, 440.0), 39.0f / 144.0f);
    EXPECT_EQ(pitch_marker(highest, 440.0), 0.0f);
    EXPECT_EQ(pitch_marker(1e-2, 440.0), 0.0f);
    EXPECT_EQ(pitch_marker(1e7, 440.0), 1.0f);
    // Rejected before the clamp, which would otherwise lift it to 0.2 ms and mark the highest
    // note.
    EXPECT_EQ(pitch_marker(0.001, 440.0), std::nullopt);
    EXPECT_EQ(pitch_marker(k_nan, 440.0), std::nullopt);
    EXPECT_EQ(pitch_marker(500.0, -440.0), std::nullopt);
    // A zero tuning still yields a marker, at the start of the list, while a negative one yields
    // none.
    EXPECT_EQ(pitch_marker(500.0, 0.0), 0.0f);
}

TEST(FeedbackDelayTimes, CommonDivisions) {
    // The denominator alone does not decide: "1/64" and "1/64T" are common, "3/64" is not.
    for (const auto label : {"1/256", "1/128", "1/64", "3/32", "1/8T", "1/4", "4/1", "1/64T"}) {
        EXPECT_TRUE(is_common_division(label)) << label;
    }
    for (const auto label : {"3/64", "5/64", "7/64", "3/256"}) {
        EXPECT_FALSE(is_common_division(label)) << label;
    }
    // Also guards the divisor 148 used above: a table grown past 149 entries fails here.
    for (const auto label : velmora_dsp::k_tempo_division_labels) {
        EXPECT_LT(index_of(label), 149u);
    }
}

TEST(ModuleLinking, GroupHeadersUpperCaseAllButTheFeedbackDelay) {
    EXPECT_EQ(link_group_header("Input"), "-- INPUT --");
    EXPECT_EQ(link_group_header("Filter Mod"), "-- FILTER MOD --");
    // The one name that keeps its own case.
    EXPECT_EQ(link_group_header("Feedback Delay"), "-- Feedback Delay --");
    EXPECT_EQ(link_group_header("Dynamics"), "-- DYNAMICS --");
}

}  // namespace
