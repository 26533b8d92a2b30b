/*
 * Converts the feedback delay's normalized values to the times its knobs show, and live times back
 * to marker positions. In Host mode a value becomes a tempo division and then a length in ms; in
 * Pitch mode it becomes a note and then one period of that note. The marker functions run the same
 * scales backwards, and no state is kept between calls.
 */
#include "gui/feedback_delay_times.hpp"

#include <quelm-params/saturating_round.hpp>
#include <velmora-dsp/tempo_division.hpp>

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

constexpr double k_min_tempo = 10.0;
constexpr double k_max_tempo = 1000.0;
constexpr double k_fallback_tempo = 120.0;
constexpr double k_ms_per_whole_note_beat = 240000.0;  // 4 beats of 60000 ms
constexpr double k_marker_clamp_min_ms = 0.2;
constexpr double k_marker_clamp_max_ms = 2000.0;

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

SyncMode sync_mode_from_normalized(double normalized) noexcept {
    // Halves round up here: 0.25 doubles to 0.5 and gives 1 (Host), 0.75 gives 1.5 and then 2
    // (Pitch).
    switch (quelm_params::round_saturate<std::uint32_t>(2.0 * normalized)) {
        case 1:
            return SyncMode::Host;
        case 2:
            return SyncMode::Pitch;
        default:
            return SyncMode::Free;
    }
}

double usable_tempo(double tempo) noexcept {
    // Both bounds are exclusive, so exactly 10 or 1000 BPM also reads as 120. The result is never
    // zero, and callers divide by it.
    return std::isfinite(tempo) && tempo > k_min_tempo && tempo < k_max_tempo ? tempo
                                                                              : k_fallback_tempo;
}

std::size_t division_index(double normalized) noexcept {
    return std::min<std::size_t>(quelm_params::round_saturate<std::uint32_t>(
                                     static_cast<double>(k_division_last) * normalized),
                                 k_division_last);
}

double host_time_ms(double normalized, double tempo) noexcept {
    return velmora_dsp::k_tempo_division_whole_notes[division_index(normalized)] *
           (k_ms_per_whole_note_beat / usable_tempo(tempo));
}

std::optional<float> host_marker(double live_ms, double tempo) noexcept {
    if (!(live_ms > k_marker_min_ms) || !std::isfinite(live_ms)) return std::nullopt;
    const double whole_notes = live_ms / (k_ms_per_whole_note_beat / usable_tempo(tempo));
    // 500 ms at 120 BPM is 500 / 2000 = 0.25 whole notes. The strict `<` in the scan keeps the
    // lower index on a tie.
    std::size_t best = 0;
    double best_distance = std::fabs(velmora_dsp::k_tempo_division_whole_notes[0] - whole_notes);
    for (std::size_t d = 1; d < velmora_dsp::k_tempo_division_count; ++d) {
        const double distance =
            std::fabs(velmora_dsp::k_tempo_division_whole_notes[d] - whole_notes);
        if (distance < best_distance) {
            best = d;
            best_distance = distance;
        }
    }
    return static_cast<float>(static_cast<double>(best) / static_cast<double>(k_division_last));
}

std::size_t note_index(double normalized) noexcept {
    return std::min<std::size_t>(
        quelm_params::round_saturate<std::uint32_t>(static_cast<double>(k_note_last) * normalized),
        k_note_last);
}

double pitch_time_ms(double normalized, double tuning_hz) noexcept {
    const double n = static_cast<double>(note_index(normalized));
    // The list descends, so index 27, twelve below 39, doubles the tuning: 440 Hz becomes 880 Hz,
    // about 1.136 ms.
    const double hz = tuning_hz * std::exp2((k_note_a4 - n) / 12.0);
    if (!(hz > 0.0)) return k_pitch_fallback_ms;
    return 1000.0 / hz;
}

std::optional<float> pitch_marker(double live_ms, double tuning_hz) noexcept {
    if (!(live_ms > k_marker_min_ms)) return std::nullopt;
    const double m = std::clamp(live_ms, k_marker_clamp_min_ms, k_marker_clamp_max_ms);
    // The inverse of pitch_time_ms: 2000 ms is 0.5 Hz, 117 semitones below 440 Hz, which gives
    // index 156 and is clamped to 144 below.
    const double n = k_note_a4 - std::round(12.0 * std::log2(1000.0 / m / tuning_hz));
    // A tuning that is not positive gives no note at all.
    if (std::isnan(n)) return std::nullopt;
    const double clamped = std::clamp(n, 0.0, static_cast<double>(k_note_last));
    return static_cast<float>(clamped / static_cast<double>(k_note_last));
}

bool is_common_division(std::string_view label) noexcept {
    // Tested first, so "1/64T" is common although "3/64" is not.
    if (ends_with(label, "T")) return true;
    if (label == "1/256" || label == "1/128" || label == "1/64") return true;
    return !ends_with(label, "/64") && !ends_with(label, "/256");
}

}  // namespace gyrastel
