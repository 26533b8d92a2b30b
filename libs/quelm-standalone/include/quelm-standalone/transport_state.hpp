#pragma once
// The transport cell shared by the output callback (advances position), the
// main thread's play toggle and the editor's transport query.

#include <atomic>
#include <cstdint>

#include <quelm-core/transport_info.hpp>

namespace quelm_standalone {

struct TransportState {
    std::atomic<std::uint64_t> tempo{120000};   // thousandths of a BPM
    std::atomic<std::uint64_t> position{0};     // millionths of a beat
    std::atomic<std::uint64_t> sample_rate{0};  // Hz
    std::atomic<std::uint8_t> playing{0};       // 1 while running; toggled with xor
};

// --bpm x 1000, saturated: above the range gives the largest u64, negative
// or not a number gives 0.
std::uint64_t tempo_cell_from_bpm(double bpm) noexcept;

// The block's TransportInfo from the cell's current values.
// [any-thread]
quelm_core::TransportInfo transport_info(const TransportState& state) noexcept;

// Advances the position by `frames` at the cell's rate while playing, and
// returns the TransportInfo of the values read before the advance.
// [audio-thread]
quelm_core::TransportInfo advance_transport(TransportState& state, std::uint64_t frames) noexcept;

}  // namespace quelm_standalone
