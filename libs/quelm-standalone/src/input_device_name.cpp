/*
 * Keeps an optional device name behind a mutex; a poisoned lock reads as none, while a write still
 * stores.
 */
#include <quelm-standalone/input_device_name.hpp>

namespace quelm_standalone {

std::optional<std::string> DeviceNameCell::get() const {
    auto guard = mutex_.lock();
    if (guard.was_poisoned()) return std::nullopt;
    return name_;
}

void DeviceNameCell::set(std::optional<std::string> name) {
    auto guard = mutex_.lock();
    name_ = std::move(name);
}

}  // namespace quelm_standalone
