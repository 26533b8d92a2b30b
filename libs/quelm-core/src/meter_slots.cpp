/*
 * Keeps the latest value of each meter in an atomic cell, so threads can exchange values without a
 * mutex.
 */
#include <quelm-core/meter_slots.hpp>

namespace quelm_core {

MeterSlots::MeterSlots() noexcept {
    for (auto& cell : cells_) cell.store(0.0f, std::memory_order_relaxed);
}

void MeterSlots::store(std::uint32_t id, float value) noexcept {
    const std::uint32_t index = id - k_first_id;  // wraps for ids below the range
    if (index < k_count) cells_[index].store(value, std::memory_order_relaxed);
}

float MeterSlots::load(std::uint32_t id) const noexcept {
    const std::uint32_t index = id - k_first_id;
    // An id outside the range reads as 0, matching store(), which ignores it.
    return index < k_count ? cells_[index].load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace quelm_core
