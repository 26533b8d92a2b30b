/*
 * Turns one side's smoothed values and modes into the coefficients the sample loop uses. A single
 * routine holds the formulas; it fills a fresh record in full, or refreshes a cached one in which
 * the costly exponentials and logarithms are redone only when their own inputs move. The cache
 * keeps the inputs of its last computation next to the result and compares new inputs against
 * them. The filter coefficient can also be refreshed alone, using the rate of the last full
 * update.
 */
#include <gyrastel/engine_coefficients.hpp>
#include <gyrastel/engine_kernels.hpp>

#include <cmath>

namespace gyrastel {

namespace {

using namespace kernels;

// Times10 turns 5 ms into 50 ms, Active keeps 5 ms, and any other mode gives 0, which the lane
// code treats as instant.
double scaled_time(double ms, TimeMode mode) noexcept {
    return mode == TimeMode::Times10 ? ms * 10.0 : (mode == TimeMode::Active ? ms : 0.0);
}

// Same bits or both NaN: a cached member is reused only when its inputs
// are exactly what they were.
bool same(double a, double b) noexcept { return a == b; }

// A field missing from this comparison would let the cache return stale coefficients when only
// that field changes.
bool same_values(const SideValues& a, const SideValues& b) noexcept {
    return a.input_gain_db == b.input_gain_db && a.rms_time_ms == b.rms_time_ms &&
           a.feed_mix == b.feed_mix && a.threshold_db == b.threshold_db && a.ratio == b.ratio &&
           a.knee_db == b.knee_db && a.auto_knee_smooth_s == b.auto_knee_smooth_s &&
           a.attack_ms == b.attack_ms && a.release_ms == b.release_ms &&
           a.auto_attack == b.auto_attack && a.auto_release == b.auto_release &&
           a.output_gain_db == b.output_gain_db && a.warm_gain_db == b.warm_gain_db &&
           a.diff_mix == b.diff_mix && a.wet_gain_db == b.wet_gain_db;
}

bool same_modes(const SideModes& a, const SideModes& b) noexcept {
    return a.filter_function == b.filter_function && a.filter_response == b.filter_response &&
           a.detector_input == b.detector_input && a.knee_mode == b.knee_mode &&
           a.attack_mode == b.attack_mode && a.release_mode == b.release_mode &&
           a.diff_mix_mode == b.diff_mix_mode && a.output_gain_mode == b.output_gain_mode &&
           a.warm_mode == b.warm_mode && a.warm_blend == b.warm_blend &&
           a.downward == b.downward && a.compress == b.compress &&
           a.negative_polarity == b.negative_polarity;
}

}  // namespace

namespace {

// The result falls as the frequency rises: 0 Hz gives 1, and 1000 Hz at a rate of 48000 gives
// about 0.877.
double filter_coefficient_of(double filter_hz, double rate) noexcept {
    return std::exp(-k_two_pi * filter_hz / rate);
}

// Which of the members with transcendental formulas to compute; the
// others are cheap and always computed.
struct Recompute {
    // A cleared flag leaves the member as it was, so flags may be cleared only for a record that
    // was already filled.
    bool input_gain = true;
    bool filter = true;
    bool rms = true;
    bool slope = true;
    bool auto_knee = true;
    bool warm_gain = true;
    bool wet_gain = true;
};

// Every member's formula, once: the full computation asks for all of
// them, the cache's update only for those whose inputs changed.
void compute(ChannelCoefficients& c, const SideValues& v, const SideModes& m, double filter_hz,
             double rate, const Recompute& re) noexcept {
    if (re.input_gain) c.input_gain = db_to_gain(v.input_gain_db);
    if (re.filter) c.filter_coefficient = filter_coefficient_of(filter_hz, rate);
    c.feed_mix = v.feed_mix;
    if (re.rms) c.rms_coefficient = time_coefficient(v.rms_time_ms * 0.001, rate);
    c.threshold_db = v.threshold_db;
    if (re.slope) c.slope = ratio_slope(v.ratio, m.negative_polarity);
    // A 30 dB knee gives 0.5; with a threshold of -20 dB the soft knee is then -2 * -20 * 0.5 = 20
    // dB wide.
    c.knee_fraction = v.knee_db / 60.0;
    if (re.auto_knee)
        c.auto_knee_coefficient = time_coefficient(v.auto_knee_smooth_s * 1000.0 * 0.001, rate);
    c.attack_ms = scaled_time(v.attack_ms, m.attack_mode);
    c.release_ms = scaled_time(v.release_ms, m.release_mode);
    c.auto_attack_shape = auto_shape(v.auto_attack);
    c.auto_release_shape = auto_shape(v.auto_release);
    // Reads c.slope, so it must come after the slope step; when that step is skipped, the slope
    // kept from the last update is used.
    c.makeup_db = makeup_db(v.output_gain_db, m.output_gain_mode, m.downward, m.compress,
                            m.negative_polarity, v.threshold_db, c.slope);
    c.warm_blend = warm_blend(m.warm_mode, m.warm_blend);
    if (re.warm_gain) c.warm_gain = db_to_gain(v.warm_gain_db);
    if (re.wet_gain) {
        c.wet_gain = wet_gain_divider(v.wet_gain_db);
        // Taken from the gain just computed rather than from the parameter, so the two members
        // always agree.
        c.wet_gain_db = 20.0 * std::log10(c.wet_gain);
    }
    const DiffWeights w = diff_weights(v.diff_mix, m.filter_function == FilterFunction::Sidechain);
    c.diff_wet_weight = w.wet;
    c.diff_rest_weight = w.rest;
    c.modes = m;
}

}  // namespace

ChannelCoefficients channel_coefficients(const SideValues& v, const SideModes& m, double filter_hz,
                                         double rate) noexcept {
    ChannelCoefficients c;
    compute(c, v, m, filter_hz, rate, Recompute{});
    return c;
}

const ChannelCoefficients& CoefficientCache::update(const SideValues& v, const SideModes& m,
                                                    double filter_hz, double rate) noexcept {
    // A NaN input never equals its stored copy, so it defeats this shortcut and is recomputed on
    // each call.
    if (valid_ && same_values(v, v_) && same_modes(m, m_) && same(filter_hz, hz_) &&
        same(rate, rate_)) {
        return c_;
    }
    Recompute re;
    // On the first call there is nothing to compare with, so all flags stay set.
    if (valid_) {
        const bool rate_same = same(rate, rate_);
        re.input_gain = !same(v.input_gain_db, v_.input_gain_db);
        re.filter = !same(filter_hz, hz_) || !rate_same;
        re.rms = !same(v.rms_time_ms, v_.rms_time_ms) || !rate_same;
        // The slope depends on the ratio and its polarity but not on the rate, so a rate change
        // alone leaves it.
        re.slope = !same(v.ratio, v_.ratio) || m.negative_polarity != m_.negative_polarity;
        re.auto_knee = !same(v.auto_knee_smooth_s, v_.auto_knee_smooth_s) || !rate_same;
        re.warm_gain = !same(v.warm_gain_db, v_.warm_gain_db);
        re.wet_gain = !same(v.wet_gain_db, v_.wet_gain_db);
    }
    compute(c_, v, m, filter_hz, rate, re);
    // Stored only after the flags were derived, since they compare against the previous inputs.
    v_ = v;
    m_ = m;
    hz_ = filter_hz;
    rate_ = rate;
    valid_ = true;
    return c_;
}

// Does nothing until update has run once, because the rate comes from there. Recording the new
// frequency keeps the next update from computing the same coefficient again.
const ChannelCoefficients& CoefficientCache::update_filter(double filter_hz) noexcept {
    if (valid_ && !same(filter_hz, hz_)) {
        c_.filter_coefficient = filter_coefficient_of(filter_hz, rate_);
        hz_ = filter_hz;
    }
    return c_;
}

}  // namespace gyrastel
