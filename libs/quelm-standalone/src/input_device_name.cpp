/*
 * Holds one device choice behind a mutex: set replaces it, choice copies it out, and get narrows
 * that copy to the name; both readers give none once the mutex is poisoned.
 */
#include <quelm-standalone/input_device_name.hpp>

namespace quelm_standalone {

std::optional<std::string> DeviceNameCell::get() const {
    std::optional<DeviceChoice> device = choice();
    if (!device) return std::nullopt;
    return std::move(device->name);
}

std::optional<DeviceChoice> DeviceNameCell::choice() const {
    auto guard = mutex_.lock();
    if (guard.was_poisoned()) return std::nullopt;
    return device_;
}

void DeviceNameCell::set(std::optional<DeviceChoice> device) {
    auto guard = mutex_.lock();
    device_ = std::move(device);
}

}  // namespace quelm_standalone
