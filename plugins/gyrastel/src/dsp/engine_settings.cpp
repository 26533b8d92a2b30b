/*
 * Copies parameter values into the plain structs the engine works on, at two rates.
 * read_block_settings takes the set values without moving a smoother and passes the small enums
 * through the three- and six-valued rules. step_side_values and step_master_tuning advance
 * smoothers through sm, so each call changes state held in the parameter set. side_values_settled
 * uses the same test that lets sm skip a step, which tells a caller when more stepping would
 * return the same thirty numbers. The last two functions store and load single atomic flags.
 */
#include "engine_settings.hpp"

#include <gyrastel/engine_kernels.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <cmath>

namespace gyrastel {

namespace {

using kernels::six_valued;
using kernels::three_valued;

std::uint64_t idx(const quelm_params::EnumParam& p) noexcept { return p.index(); }
// For enums with three labels. Longer lists, such as notes and divisions, go through idx and keep
// their raw index.
std::uint8_t tri(const quelm_params::EnumParam& p) noexcept { return three_valued(p.index()); }
// Turns a two-label enum into a bool that is true for the second label: index 1 of Upward/Downward
// gives downward = true, index 0 gives false.
bool is_one(const quelm_params::EnumParam& p) noexcept { return p.index() == 1; }

// Ten adjacent arguments share one type and three more are bools, so two swapped arguments still
// compile. Both calls in read_block_settings must keep exactly this order.
SideModes modes_of(std::uint8_t filter_function, std::uint8_t filter_response,
                   std::uint8_t detector_input, std::uint8_t knee_mode, std::uint8_t attack_mode,
                   std::uint8_t release_mode, std::uint8_t diff_mix_mode,
                   std::uint8_t output_gain_mode, std::uint8_t warm_mode, std::uint8_t warm_blend,
                   bool downward, bool compress, bool negative) noexcept {
    SideModes m;
    m.filter_function = filter_function;
    m.filter_response = filter_response;
    m.detector_input = detector_input;
    m.knee_mode = knee_mode;
    m.attack_mode = attack_mode;
    m.release_mode = release_mode;
    m.diff_mix_mode = diff_mix_mode;
    m.output_gain_mode = output_gain_mode;
    m.warm_mode = warm_mode;
    m.warm_blend = warm_blend;
    m.downward = downward;
    m.compress = compress;
    m.negative_polarity = negative;
    return m;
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

}  // namespace

// Every field is assigned from value() or index(), so smoothing plays no part here and calling it
// twice gives the same result. A field added to SideSettings must be filled in both halves below,
// or one side keeps what the caller's struct held before.
void read_block_settings(const GyrastelParams& p, BlockSettings& out) noexcept {
    SideSettings& l = out.side[0];
    l.modes = modes_of(tri(p.filter_function_l), tri(p.filter_response_l), tri(p.gain_computer_input_l),
                       tri(p.knee_mode_l), tri(p.attack_mode_l), tri(p.release_mode_l),
                       tri(p.diff_mix_mode_l), tri(p.output_gain_mode_l), tri(p.warm_mode_l),
                       tri(p.warm_blend_l), is_one(p.upward_downward_l), is_one(p.expand_compress_l),
                       is_one(p.ratio_polarity_l));
    l.stereo_mode = tri(p.stereo_mode_l);
    l.filter_freq_hz = p.filter_freq_hz_l.value();
    l.filter_note = idx(p.filter_note_l);
    l.feedback_delay_mode = six_valued(idx(p.feedback_delay_mode_l));
    l.feedback_auto_mod = p.feedback_auto_mod_pct_l.value();
    l.sync_mode = tri(p.feedback_delay_sync_mode_l);
    l.feedback_time_ms = p.feedback_delay_time_ms_l.value();
    l.division = idx(p.feedback_delay_division_l);
    l.pitch_index = idx(p.feedback_delay_pitch_l);
    l.pitch_shift = p.feedback_pitch_amount_l.value();
    l.filter_mod_mode = six_valued(idx(p.filter_freq_mod_mode_l));
    l.filter_mod = p.filter_freq_mod_pct_l.value();

    SideSettings& r = out.side[1];
    r.modes = modes_of(tri(p.filter_function_r), tri(p.filter_response_r), tri(p.gain_computer_input_r),
                       tri(p.knee_mode_r), tri(p.attack_mode_r), tri(p.release_mode_r),
                       tri(p.diff_mix_mode_r), tri(p.output_gain_mode_r), tri(p.warm_mode_r),
                       tri(p.warm_blend_r), is_one(p.upward_downward_r), is_one(p.expand_compress_r),
                       is_one(p.ratio_polarity_r));
    r.stereo_mode = tri(p.stereo_mode_r);
    r.filter_freq_hz = p.filter_freq_hz_r.value();
    r.filter_note = idx(p.filter_note_r);
    r.feedback_delay_mode = six_valued(idx(p.feedback_delay_mode_r));
    r.feedback_auto_mod = p.feedback_auto_mod_pct_r.value();
    r.sync_mode = tri(p.feedback_delay_sync_mode_r);
    r.feedback_time_ms = p.feedback_delay_time_ms_r.value();
    r.division = idx(p.feedback_delay_division_r);
    r.pitch_index = idx(p.feedback_delay_pitch_r);
    r.pitch_shift = p.feedback_pitch_amount_r.value();
    r.filter_mod_mode = six_valued(idx(p.filter_freq_mod_mode_r));
    r.filter_mod = p.filter_freq_mod_pct_r.value();

    // For both routing and feed source the second label, Sum/Diff and Ext (In 3/4), is the one
    // that gives true.
    out.sum_diff = is_one(p.routing_mode);
    out.external_feed = is_one(p.sidechain_feed_source);
    out.dc_coupling = p.dc_coupling.value();
    out.pitch_track = p.filter_pitch_track.value();
    // Lookahead and oversampling pass on as list positions, not as milliseconds or factors: "2 ms"
    // arrives as 3 and "8x" also as 3.
    out.lookahead = idx(p.lookahead);
    out.oversampling = idx(p.oversampling);
    out.quality = tri(p.oversampling_quality);
    out.master_tuning = p.master_tuning_hz.value();
}

// Each call moves thirty smoothers by one step, so a second call within the same host sample would
// make the values glide twice as fast.
void step_side_values(GyrastelParams& p, SideValues& l, SideValues& r) noexcept {
    l.input_gain_db = sm(p.input_gain_db_l);
    l.rms_time_ms = sm(p.rms_time_ms_l);
    l.feed_mix = sm(p.feed_mix_pct_l);
    l.threshold_db = sm(p.threshold_db_l);
    l.ratio = sm(p.ratio_pct_l);
    l.knee_db = sm(p.knee_db_l);
    // This time is in seconds, unlike the RMS, attack and release times, which are in
    // milliseconds.
    l.auto_knee_smooth_s = sm(p.auto_knee_smooth_l);
    l.attack_ms = sm(p.attack_time_ms_l);
    l.release_ms = sm(p.release_time_ms_l);
    l.auto_attack = sm(p.auto_attack_pct_l);
    l.auto_release = sm(p.auto_release_pct_l);
    l.output_gain_db = sm(p.output_gain_db_l);
    l.warm_gain_db = sm(p.warm_gain_db_l);
    l.diff_mix = sm(p.diff_mix_pct_l);
    l.wet_gain_db = sm(p.wet_gain_db_l);

    r.input_gain_db = sm(p.input_gain_db_r);
    r.rms_time_ms = sm(p.rms_time_ms_r);
    r.feed_mix = sm(p.feed_mix_pct_r);
    r.threshold_db = sm(p.threshold_db_r);
    r.ratio = sm(p.ratio_pct_r);
    r.knee_db = sm(p.knee_db_r);
    r.auto_knee_smooth_s = sm(p.auto_knee_smooth_r);
    r.attack_ms = sm(p.attack_time_ms_r);
    r.release_ms = sm(p.release_time_ms_r);
    r.auto_attack = sm(p.auto_attack_pct_r);
    r.auto_release = sm(p.auto_release_pct_r);
    r.output_gain_db = sm(p.output_gain_db_r);
    r.warm_gain_db = sm(p.warm_gain_db_r);
    r.diff_mix = sm(p.diff_mix_pct_r);
    r.wet_gain_db = sm(p.wet_gain_db_r);
}

bool side_values_settled(const GyrastelParams& p) noexcept {
    // Must list exactly the parameters that step_side_values steps. If one were left out, a caller
    // could stop stepping while that value is still gliding.
    const quelm_params::FloatParam* all[] = {
        &p.input_gain_db_l,   &p.rms_time_ms_l,      &p.feed_mix_pct_l,      &p.threshold_db_l,
        &p.ratio_pct_l,       &p.knee_db_l,          &p.auto_knee_smooth_l,  &p.attack_time_ms_l,
        &p.release_time_ms_l, &p.auto_attack_pct_l,  &p.auto_release_pct_l,  &p.output_gain_db_l,
        &p.warm_gain_db_l,    &p.diff_mix_pct_l,     &p.wet_gain_db_l,       &p.input_gain_db_r,
        &p.rms_time_ms_r,     &p.feed_mix_pct_r,     &p.threshold_db_r,      &p.ratio_pct_r,
        &p.knee_db_r,         &p.auto_knee_smooth_r, &p.attack_time_ms_r,    &p.release_time_ms_r,
        &p.auto_attack_pct_r, &p.auto_release_pct_r, &p.output_gain_db_r,    &p.warm_gain_db_r,
        &p.diff_mix_pct_r,    &p.wet_gain_db_r};
    for (const auto* f : all)
        if (!settled(*f)) return false;
    return true;
}

// Master Tuning is declared with style None, so sm returns the current value directly once it
// equals the set value.
double step_master_tuning(GyrastelParams& p) noexcept { return sm(p.master_tuning_hz); }

void store_mono_bus(GyrastelParams& p, bool mono) noexcept {
    // Relaxed order is enough for a flag that stands alone, but it gives a reader no ordering for
    // other data written around it.
    p.mono_bus.store(mono ? 1 : 0, std::memory_order_relaxed);
}

bool load_compact_view(const GyrastelParams& p) noexcept {
    return p.compact_view.load(std::memory_order_relaxed) != 0;
}

}  // namespace gyrastel
