/*
 * Holds two byte stores, each behind its own mutex: a working buffer with capacity reserved at
 * construction, and a published snapshot that is swapped whole and read out as a copy.
 */
#include <quelm-core/shared_state_bytes.hpp>

namespace quelm_core {

std::shared_ptr<SharedStateBytes> SharedStateBytes::create(std::size_t capacity) {
    return std::make_shared<SharedStateBytes>(capacity);
}

SharedStateBytes::SharedStateBytes(std::size_t capacity) {
    bytes_.reserve(capacity);
}

bool SharedStateBytes::try_refresh() {
    PoisonMutex::Guard guard = bytes_mutex_.try_lock();
    if (!guard) return false;
    if (guard.was_poisoned()) return false;  // the guard releases it again
    // Clearing a vector keeps its capacity, so the reserved space survives the refresh.
    bytes_.clear();
    return true;
}

std::optional<std::vector<std::uint8_t>> SharedStateBytes::published_copy() {
    // The lock covers the copy too, so publish() cannot swap the pointer halfway.
    PoisonMutex::Guard guard = published_mutex_.lock();
    if (!published_) return std::nullopt;
    return std::vector<std::uint8_t>(*published_);
}

void SharedStateBytes::publish(std::shared_ptr<const std::vector<std::uint8_t>> snapshot) {
    PoisonMutex::Guard guard = published_mutex_.lock();
    published_ = std::move(snapshot);
}

}  // namespace quelm_core
