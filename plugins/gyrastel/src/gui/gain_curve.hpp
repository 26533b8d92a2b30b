#pragma once
// The gain graph's maths: the level scale of the plot (-67 dB to +7 dB on
// both axes), the output saturation, and the static transfer curve of one
// dynamics module drawn from its threshold, ratio divisor, knee width,
// post gain and direction flags. Pure functions: the graph, its tests and
// its benchmark compute the same numbers.

#include <quelm-gui/geometry.hpp>

#include <cstddef>
#include <vector>

namespace gyrastel {

// The plot's scale: a square of 220 points covering 74 dB from -67 dB.
inline constexpr double k_curve_min_db = -67.0;
inline constexpr double k_curve_span_db = 74.0;
inline constexpr double k_curve_max_db = k_curve_min_db + k_curve_span_db;  // +7
inline constexpr std::size_t k_curve_point_count = 300;

// Where a level sits on the scale, 0..1 (single precision); a NaN gives 0.
// [any-thread]
float level_fraction(double level_db) noexcept;

// The saturated level of `db`: the linear amplitude above 1 bends into
// tanh(|a| - 1) + 1, so no output passes 20 log10(2) (about 6.02 dB). A
// NaN stays NaN.
// [any-thread]
double saturated_level_db(double db) noexcept;

// What the curve is drawn from (dB, except the ratio divisor).
struct CurveSettings {
    double threshold_db = 0.0;
    double ratio = 1.0;  // the divisor of the excess; 0 leaves points without excess undefined
    double knee_db = 0.0;
    double post_gain_db = 0.0;
    bool downward = true;
    bool compress = true;
    friend bool operator==(const CurveSettings&, const CurveSettings&) = default;
};

// The curve's output level for input `g` (dB), before the plot drops
// points: the knee's processed excess, the gain change by the ratio, the
// post gain and the saturation.
// [any-thread]
double curve_output_db(const CurveSettings& s, double g) noexcept;

// A point of the plot from two scale fractions (x along the input, y the
// output, each a linear step between the plot's edges).
// [any-thread]
quelm_gui::Vec2 plot_point(quelm_gui::Rect plot, float tx, float ty) noexcept;

// The 300 inputs from -67 dB to +7 dB mapped through the curve; points whose
// output is above +7 dB or not a number are left out.
// [any-thread] & !realtime
std::vector<quelm_gui::Vec2> transfer_curve_points(quelm_gui::Rect plot, const CurveSettings& s);

}  // namespace gyrastel
