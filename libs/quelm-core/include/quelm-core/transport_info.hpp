#pragma once
// TransportInfo: the transport snapshot of one block or sub-block.

#include <cstdint>

namespace quelm_core {

// The transport snapshot of one block or sub-block. The host builds one per
// device block; the block driver advances a copy per sub-block so that each
// sub-block sees the position of its own first frame.
struct TransportInfo {
    double tempo = 120.0;  // beats per minute
    std::int64_t position_samples = 0;
    double position_seconds = 0.0;
    double position_beats = 0.0;
    double reserved_a = 0.0;
    double reserved_b = 0.0;
    double reserved_c = 0.0;
    std::uint8_t time_sig_numerator = 4;
    std::uint8_t time_sig_denominator = 4;
    std::uint8_t playing = 0;  // 1 while the transport runs
    std::uint8_t reserved_flag_a = 0;
    std::uint8_t reserved_flag_b = 0;

    friend bool operator==(const TransportInfo&, const TransportInfo&) = default;
};

}  // namespace quelm_core
