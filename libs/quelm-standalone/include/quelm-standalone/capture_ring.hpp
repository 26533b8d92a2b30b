#pragma once
// Microphone frames on their way from the input stream's callback to the
// output callback. Holds 0.1 s at the output rate; a microphone that runs
// ahead by more loses its oldest frames.

#include <quelm-standalone/bounded_queue.hpp>

#include <array>
#include <cstddef>

namespace quelm_standalone {

// One captured frame: a sample per input channel slot (at most 16 carry
// meaningful data).
struct InputFrame {
    static constexpr std::size_t k_slots = 16;
    std::array<float, k_slots> samples{};
};

// max(1, floor(rate) / 10); 1 when the rate is not positive (or not a number).
std::size_t input_ring_capacity(double sample_rate);

class InputRing : public BoundedQueue<InputFrame> {
public:
    explicit InputRing(double sample_rate) : BoundedQueue(input_ring_capacity(sample_rate)) {}

    // Force push; a displaced frame is dropped.
    // [audio-thread]
    void push(const InputFrame& frame) { (void)force_push(frame); }
};

}  // namespace quelm_standalone
