#pragma once
// A shared, mutex-guarded optional device name: the audio device a stream
// runs on or was chosen for. Written by the thread that owns the stream,
// read by the menus for their check marks.

#include <optional>
#include <string>

#include <quelm-core/poison_mutex.hpp>

namespace quelm_standalone {

class DeviceNameCell {
public:
    DeviceNameCell() = default;
    explicit DeviceNameCell(std::optional<std::string> name) : name_(std::move(name)) {}
    DeviceNameCell(const DeviceNameCell&) = delete;
    DeviceNameCell& operator=(const DeviceNameCell&) = delete;

    // A copy of the name; none when unset or when the lock's previous holder
    // failed.
    // [any-thread] & !realtime
    std::optional<std::string> get() const;
    // [any-thread] & !realtime
    void set(std::optional<std::string> name);

private:
    mutable quelm_core::PoisonMutex mutex_;
    std::optional<std::string> name_;
};

}  // namespace quelm_standalone
