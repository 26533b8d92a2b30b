/*
 * Computes the static transfer curve: a level's excess over the threshold, softened by the knee,
 * is scaled by the ratio, then post gain and saturation follow. The resulting levels are mapped to
 * plot points, with y running upwards.
 */
#include "gui/gain_curve.hpp"

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

// ln(10) / 20: dB to the exponent of the linear amplitude.
constexpr double k_db_to_ln = 0.11512925464970229;

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

float level_fraction(double level_db) noexcept {
    const auto t = static_cast<float>((level_db - k_curve_min_db) / k_curve_span_db);
    if (std::isnan(t)) return 0.0f;
    return std::clamp(t, 0.0f, 1.0f);
}

double saturated_level_db(double db) noexcept {
    double a = std::exp(db * k_db_to_ln);
    if (std::fabs(a) > 1.0) a = std::tanh(std::fabs(a) - 1.0) + 1.0;
    return 20.0 * std::log10(a);
}

double curve_output_db(const CurveSettings& s, double g) noexcept {
    const double half_knee = s.knee_db / 2.0;
    // Equal flags act above the threshold, unequal ones below it. With threshold -20, ratio 4, no
    // knee and both flags set, an input of -8 has an excess of 12, loses 12 - 3 = 9 dB and comes
    // out at -17.
    const double e =
        s.compress == s.downward ? g - s.threshold_db - half_knee : s.threshold_db - g - half_knee;
    double m = std::max(e, 0.0);
    if (s.knee_db > 0.0) {
        // The quadratic part grows from 0 at the knee's start to half the knee at its end, giving
        // back the half knee taken off `e`. For a 6 dB knee at the threshold, e = -3, k = 3 and m
        // = 9 / 12 = 0.75.
        const double k = std::max(s.knee_db + std::min(e, 0.0), 0.0);
        m += k * k / (2.0 * s.knee_db);
    }
    double r = m - m / s.ratio;
    if (s.downward) r = -r;
    return saturated_level_db(s.post_gain_db + g + r);
}

quelm_gui::Vec2 plot_point(quelm_gui::Rect plot, float tx, float ty) noexcept {
    return {lerp(plot.min.x, plot.max.x, tx), lerp(plot.max.y, plot.min.y, ty)};
}

std::vector<quelm_gui::Vec2> transfer_curve_points(quelm_gui::Rect plot, const CurveSettings& s) {
    std::vector<quelm_gui::Vec2> points;
    points.reserve(k_curve_point_count);
    for (std::size_t j = 0; j < k_curve_point_count; ++j) {
        const double g = k_curve_min_db + k_curve_span_db * static_cast<double>(j) /
                                              static_cast<double>(k_curve_point_count - 1);
        const double o = curve_output_db(s, g);
        // `!(o <= max)` also drops a NaN level (a ratio of 0 without excess).
        if (g < k_curve_min_db || !(o <= k_curve_max_db)) continue;
        points.push_back(plot_point(plot, level_fraction(g), level_fraction(o)));
    }
    return points;
}

}  // namespace gyrastel
