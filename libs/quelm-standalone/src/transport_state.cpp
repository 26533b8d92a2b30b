/*
 * Converts between the integer cells of the shared transport and the floating-point record built
 * from them. Tempo is kept in thousandths of a beat per minute and position in millionths of a
 * beat, so both public readers scale by the same factors before info_from fills the record.
 * Conversions back to integers saturate instead of overflowing.
 */
#include <quelm-standalone/transport_state.hpp>

#include <cmath>
#include <limits>

namespace quelm_standalone {
namespace {

std::uint64_t saturate_u64(double v) noexcept {
    if (!(v > 0.0)) {
        return 0;  // negative, zero or not a number
    }
    // The bound is 2^64, exact as a double; casting a value at or above it would be undefined.
    if (v >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(v);
}

std::int64_t saturate_i64(double v) noexcept {
    // NaN fails both range checks below and would reach the cast, so it is caught first.
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (v <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(v);
}

quelm_core::TransportInfo info_from(double tempo, double beats, std::uint64_t rate,
                                    std::uint8_t playing) noexcept {
    quelm_core::TransportInfo t;
    t.tempo = tempo;
    // Guards the division: 4 beats at 120 give 2 s, or 96000 samples at 48000 Hz.
    if (tempo > 0.0) {
        t.position_seconds = (beats * 60.0) / tempo;
        t.position_samples = saturate_i64(t.position_seconds * static_cast<double>(rate));
    } else {
        t.position_seconds = 0.0;
        t.position_samples = 0;
    }
    t.position_beats = beats;
    t.reserved_a = t.reserved_b = t.reserved_c = 0.0;
    t.time_sig_numerator = 4;
    t.time_sig_denominator = 4;
    t.playing = playing;
    t.reserved_flag_a = t.reserved_flag_b = 0;
    return t;
}

}  // namespace

std::uint64_t tempo_cell_from_bpm(double bpm) noexcept {
    return saturate_u64(bpm * 1000.0);
}

quelm_core::TransportInfo transport_info(const TransportState& s) noexcept {
    const double tempo = static_cast<double>(s.tempo.load()) / 1000.0;
    const double beats = static_cast<double>(s.position.load()) / 1000000.0;
    return info_from(tempo, beats, s.sample_rate.load(), s.playing.load());
}

quelm_core::TransportInfo advance_transport(TransportState& s, std::uint64_t frames) noexcept {
    const double tempo = static_cast<double>(s.tempo.load()) / 1000.0;
    const double beats = static_cast<double>(s.position.load()) / 1000000.0;
    const std::uint64_t rate = s.sample_rate.load();
    const std::uint8_t playing = s.playing.load();
    if (playing == 1 && rate != 0) {
        // 480 frames at 48000 Hz and tempo 120 add 0.02 beats, stored as 20000 more units.
        const double next =
            (beats + (static_cast<double>(frames) / static_cast<double>(rate)) * (tempo / 60.0)) *
            1000000.0;
        s.position.store(saturate_u64(next));
    }
    // Reports the beats read before the store, so the record describes the start of the block.
    return info_from(tempo, beats, rate, playing);
}

}  // namespace quelm_standalone
