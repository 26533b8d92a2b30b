#pragma once
// A shared, mutex-guarded optional device choice: the audio device a stream
// runs on or was chosen for, by name and ordinal among equal names. Written
// by the thread that owns the stream, read by the menus for their check
// marks.

#include <quelm-standalone/device_choice.hpp>

#include <optional>
#include <string>

#include <quelm-core/poison_mutex.hpp>

namespace quelm_standalone {

class DeviceNameCell {
public:
    DeviceNameCell() = default;
    explicit DeviceNameCell(std::optional<DeviceChoice> device) : device_(std::move(device)) {}
    DeviceNameCell(const DeviceNameCell&) = delete;
    DeviceNameCell& operator=(const DeviceNameCell&) = delete;

    // A copy of the device's name; none when unset or when the lock's
    // previous holder failed.
    // [any-thread] & !realtime
    std::optional<std::string> get() const;
    // The name with its ordinal, on the same terms.
    // [any-thread] & !realtime
    std::optional<DeviceChoice> choice() const;
    // [any-thread] & !realtime
    void set(std::optional<DeviceChoice> device);

private:
    mutable quelm_core::PoisonMutex mutex_;
    std::optional<DeviceChoice> device_;
};

}  // namespace quelm_standalone
