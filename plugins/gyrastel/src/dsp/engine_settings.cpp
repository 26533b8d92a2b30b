#include "engine_settings.hpp"

#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <array>
#include <cmath>
#include <type_traits>

namespace gyrastel {

namespace {

using kernels::six_valued;
using kernels::three_valued;

std::uint64_t idx(const quelm_params::EnumParam& p) noexcept {
    return p.index();
}
// A three-valued mode: variants 1 and 2 stay, anything else reads as 0.
template <typename Mode>
Mode mode(const quelm_params::EnumParam& p) noexcept {
    return static_cast<Mode>(three_valued(p.index()));
}
// A six-valued mode: 6 or more reads as Off.
ModMode six_mode(const quelm_params::EnumParam& p) noexcept {
    return static_cast<ModMode>(six_valued(p.index()));
}
bool is_one(const quelm_params::EnumParam& p) noexcept {
    return p.index() == 1;
}

// An Exponential smoother that has reached its value to the last bit it can
// move: another step would return the same value.
bool settled(const quelm_params::FloatParam& p) noexcept {
    const quelm_params::Smoother& s = p.smoother();
    const double v = p.value();
    const double cur = s.current;
    // Repeats the exponential step and asks whether rounding swallows it. With cur = 1.0, v one
    // bit above 1.0 and a coefficient of 0.01, the increment is a hundredth of the last bit, the
    // sum rounds back to 1.0, and the smoother counts as settled although cur is not equal to v. A
    // non-finite cur never counts as settled, and neither does a None smoother.
    return s.style == quelm_params::SmoothingStyle::Exponential && std::isfinite(cur) &&
           cur + (v - cur) * s.coefficient == cur;
}

// One smoother step. When the step cannot change the smoother (an
// Exponential smoother that has reached its value to the last bit it can
// move, or a None smoother at its value), the call is skipped and the same
// result is returned: 30 of these run per host sample.
double sm(quelm_params::FloatParam& p) noexcept {
    const quelm_params::Smoother& s = p.smoother();
    const double cur = s.current;
    if (settled(p) || (s.style == quelm_params::SmoothingStyle::None && p.value() == cur)) {
        // The detour through float gives this shortcut the precision of the stepped path;
        // returning cur unrounded would shift the result in its low bits at the moment the
        // smoother settles.
        return static_cast<double>(static_cast<float>(cur));
    }
    return static_cast<double>(p.next_smoothed());
}

// The block-level values of one side.
void read_side_settings(const ConstSideParams& p, SideSettings& out) noexcept {
    SideModes& m = out.modes;
    m.filter_function = mode<FilterFunction>(p.filter_function);
    m.filter_response = mode<FilterResponse>(p.filter_response);
    m.detector_input = mode<DetectorInput>(p.gain_computer_input);
    m.knee_mode = mode<KneeMode>(p.knee_mode);
    m.attack_mode = mode<TimeMode>(p.attack_mode);
    m.release_mode = mode<TimeMode>(p.release_mode);
    m.diff_mix_mode = mode<DiffMixMode>(p.diff_mix_mode);
    m.output_gain_mode = mode<OutputGainMode>(p.output_gain_mode);
    m.warm_mode = mode<WarmMode>(p.warm_mode);
    m.warm_blend = mode<WarmBlend>(p.warm_blend);
    m.downward = is_one(p.upward_downward);
    m.compress = is_one(p.expand_compress);
    m.negative_polarity = is_one(p.ratio_polarity);
    out.stereo_mode = mode<StereoMode>(p.stereo_mode);
    out.filter_freq_hz = p.filter_freq_hz.value();
    out.filter_note = idx(p.filter_note);
    out.feedback_delay_mode = six_mode(p.feedback_delay_mode);
    out.feedback_auto_mod = p.feedback_auto_mod_pct.value();
    out.sync_mode = mode<SyncMode>(p.feedback_delay_sync_mode);
    out.feedback_time_ms = p.feedback_delay_time_ms.value();
    out.division = idx(p.feedback_delay_division);
    out.pitch_index = idx(p.feedback_delay_pitch);
    out.pitch_shift = p.feedback_pitch_amount.value();
    out.filter_mod_mode = six_mode(p.filter_freq_mod_mode);
    out.filter_mod = p.filter_freq_mod_pct.value();
}

// The fifteen smoothed parameters of one side, each with the member of
// SideValues it feeds, in the smoothing order. Written once for the view
// of the set and of the const set.
template <typename Float>
struct Smoothed {
    Float* holder;
    double SideValues::*value;
};

template <typename View>
auto smoothed_of(const View& p) noexcept {
    using Float = std::remove_reference_t<decltype(p.input_gain_db)>;
    return std::array<Smoothed<Float>, 15>{{
        {&p.input_gain_db, &SideValues::input_gain_db},
        {&p.rms_time_ms, &SideValues::rms_time_ms},
        {&p.feed_mix_pct, &SideValues::feed_mix},
        {&p.threshold_db, &SideValues::threshold_db},
        {&p.ratio_pct, &SideValues::ratio},
        {&p.knee_db, &SideValues::knee_db},
        {&p.auto_knee_smooth, &SideValues::auto_knee_smooth_s},
        {&p.attack_time_ms, &SideValues::attack_ms},
        {&p.release_time_ms, &SideValues::release_ms},
        {&p.auto_attack_pct, &SideValues::auto_attack},
        {&p.auto_release_pct, &SideValues::auto_release},
        {&p.output_gain_db, &SideValues::output_gain_db},
        {&p.warm_gain_db, &SideValues::warm_gain_db},
        {&p.diff_mix_pct, &SideValues::diff_mix},
        {&p.wet_gain_db, &SideValues::wet_gain_db},
    }};
}

}  // namespace

void read_block_settings(const GyrastelParams& p, BlockSettings& out) noexcept {
    for (const Side s : k_sides) {
        read_side_settings(p.side(s), out.side[side_index(s)]);
    }
    out.sum_diff = is_one(p.routing_mode);
    out.external_feed = is_one(p.sidechain_feed_source);
    out.dc_coupling = p.dc_coupling.value();
    out.pitch_track = p.filter_pitch_track.value();
    out.lookahead = idx(p.lookahead);
    out.oversampling = idx(p.oversampling);
    out.quality = mode<velmora_dsp::OversamplingQuality>(p.oversampling_quality);
    out.master_tuning = p.master_tuning_hz.value();
}

void step_side_values(GyrastelParams& p, SideValues& l, SideValues& r) noexcept {
    SideValues* const out[2] = {&l, &r};
    for (const Side s : k_sides) {
        for (const auto& [holder, value] : smoothed_of(p.side(s))) {
            out[side_index(s)]->*value = sm(*holder);
        }
    }
}

bool side_values_settled(const GyrastelParams& p) noexcept {
    for (const Side s : k_sides) {
        for (const auto& [holder, value] : smoothed_of(p.side(s))) {
            if (!settled(*holder)) return false;
        }
    }
    return true;
}

double step_master_tuning(GyrastelParams& p) noexcept {
    return sm(p.master_tuning_hz);
}

void store_mono_bus(GyrastelParams& p, bool mono) noexcept {
    // Relaxed order is enough for a flag that stands alone, but it gives a reader no ordering for
    // other data written around it.
    p.mono_bus.store(mono ? 1 : 0, std::memory_order_relaxed);
}

bool load_compact_view(const GyrastelParams& p) noexcept {
    return p.compact_view.load(std::memory_order_relaxed) != 0;
}

}  // namespace gyrastel
