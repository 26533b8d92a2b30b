#pragma once
// MeterSlots: the engine's published meters, one atomic cell per meter.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quelm_core {

// The engine's published meters: 256 float cells, cell i holding meter id
// 0x1000000 + i. Written by the audio thread and read by the editor without
// a lock; each cell is one atomic value, last write wins.
class MeterSlots {
public:
    static constexpr std::size_t k_count = 256;
    static constexpr std::uint32_t k_first_id = 0x1000000u;

    MeterSlots() noexcept;
    MeterSlots(const MeterSlots&) = delete;
    MeterSlots& operator=(const MeterSlots&) = delete;

    // Stores `value` for meter `id` when id - 0x1000000 (32-bit unsigned
    // arithmetic) is at most 255; other ids are ignored.
    // [audio-thread]
    void store(std::uint32_t id, float value) noexcept;

    // The value of meter `id`, 0.0 for ids outside the range.
    // [any-thread]
    float load(std::uint32_t id) const noexcept;

    // Cell access by index (< k_count).
    // [any-thread]
    float load_index(std::size_t index) const noexcept {
        return cells_[index].load(std::memory_order_relaxed);
    }

private:
    static_assert(std::atomic<float>::is_always_lock_free);
    std::array<std::atomic<float>, k_count> cells_;
};

}  // namespace quelm_core
