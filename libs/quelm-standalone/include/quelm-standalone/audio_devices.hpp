#pragma once
// Device lookups shared by audio start, the microphone and the device menus,
// and the --list-devices listing.

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/device_choice.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_standalone {

// The device of that direction whose name equals the query byte for byte
// (the `ordinal`-th of equal names, 0 for the first); else the first, in
// enumeration order, whose name contains the query after full Unicode
// lower-casing of both (match_device). Devices whose name cannot be read are
// skipped; an empty query matches the first readable device; a failed
// enumeration gives none.
// [any-thread] & !realtime
std::optional<AudioDevice> find_audio_device(AudioHost& host, std::string_view query,
                                             StreamDirection d, std::size_t ordinal = 0);

// The name and ordinal that find `device` (by its backend id) again among
// the devices of that direction; none when its name cannot be read. When a
// new enumeration fails or no longer lists it, the first of its name.
// [any-thread] & !realtime
std::optional<DeviceChoice> audio_device_choice(AudioHost& host, const AudioDevice& device,
                                                StreamDirection d);

// The default device's name (if readable) and every readable device name of
// that direction in enumeration order.
struct DeviceNames {
    std::optional<std::string> default_name;
    std::vector<std::string> names;
};
// [any-thread] & !realtime
DeviceNames audio_device_names(AudioHost& host, StreamDirection d);

// The --list-devices mode: "Audio devices\n", "Output:\n", a line
// "  {name}" (+ " (default)") per output device, then "Input:\n" and the
// input devices.
// [main-thread] & !realtime
void list_audio_devices(AudioHost& host, std::FILE* out = stdout);

}  // namespace quelm_standalone
