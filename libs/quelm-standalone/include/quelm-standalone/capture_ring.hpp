#pragma once
// Microphone frames on their way from the input stream's callback to the
// output callback. Holds 0.1 s at the output rate; a microphone that runs
// ahead by more loses its oldest frames.

#include <quelm-standalone/bounded_queue.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quelm_standalone {

// One captured frame: a sample per input channel slot (at most 16 carry
// meaningful data).
struct InputFrame {
    static constexpr std::size_t k_slots = 16;
    std::array<float, k_slots> samples{};
};

// max(1, floor(rate) / 10); 1 when the rate is not positive (or not a number).
std::size_t input_ring_capacity(double sample_rate);

// The backend's clock for cycle times (microseconds), where every stream
// runs in one cycle of a server (JACK).
using CycleClock = std::uint64_t (*)() noexcept;

// Which of the ring's frames arrived in an earlier cycle than the one
// running now, for a backend that runs the microphone and the output in one
// cycle (JACK). Two clients that are not connected to each other may run in
// either order, or at once, from cycle to cycle; taking exactly the frames
// of the cycle before gives one period of latency with no gap whatever the
// order. Written only by the input stream's callback, read only by the
// output callback; a sequence count that is odd while a cycle's frames go
// in keeps the three values consistent.
class CycleFence {
public:
    // On the input stream's callback thread.
    // [audio-thread]
    void begin(std::uint64_t next_cycle_start, CycleClock clock) noexcept {
        before_.store(total_, std::memory_order_relaxed);
        next_start_.store(next_cycle_start, std::memory_order_relaxed);
        clock_.store(clock, std::memory_order_relaxed);
        sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // On the input stream's callback thread.
    // [audio-thread]
    void count(std::uint64_t frames) noexcept { total_ += frames; }
    // On the input stream's callback thread.
    // [audio-thread]
    void end() noexcept {
        after_.store(total_, std::memory_order_relaxed);
        sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // A new input stream starts counting from zero (the ring was emptied).
    // Only while no input stream runs.
    // [any-thread]
    void restart() noexcept {
        total_ = 0;
        before_.store(0);
        after_.store(0);
        clock_.store(nullptr);
        generation_.fetch_add(1);
    }

    // Frames pushed in cycles before the running one, counted from the
    // input stream's start; none when the backend gives no cycle times.
    // On the output stream's callback thread.
    // [audio-thread]
    std::optional<std::uint64_t> frames_before_now() const noexcept {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::uint64_t s1 = sequence_.load(std::memory_order_acquire);
            const CycleClock clock = clock_.load(std::memory_order_relaxed);
            const std::uint64_t before = before_.load(std::memory_order_relaxed);
            const std::uint64_t next = next_start_.load(std::memory_order_relaxed);
            const std::uint64_t after = after_.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) != s1) {
                continue;
            }
            if (clock == nullptr) {
                return std::nullopt;
            }
            // Odd: the running cycle's frames are going in now.
            if (s1 % 2 == 1 || clock() < next) {
                return before;
            }
            return after;
        }
        return std::nullopt;
    }
    // Changes whenever a new input stream restarts the count.
    // [any-thread]
    std::uint64_t generation() const noexcept { return generation_.load(); }

private:
    std::uint64_t total_ = 0;  // the input callback's own
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::uint64_t> before_{0};
    std::atomic<std::uint64_t> next_start_{0};
    std::atomic<std::uint64_t> after_{0};
    std::atomic<CycleClock> clock_{nullptr};
    std::atomic<std::uint64_t> generation_{0};
};

class InputRing : public BoundedQueue<InputFrame> {
public:
    explicit InputRing(double sample_rate) : BoundedQueue(input_ring_capacity(sample_rate)) {}

    // Force push; a displaced frame is dropped.
    // [audio-thread]
    void push(const InputFrame& frame) { (void)force_push(frame); }

    CycleFence fence;
};

}  // namespace quelm_standalone
