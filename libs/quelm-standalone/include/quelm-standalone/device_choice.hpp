#pragma once
// Which of several devices that share a name: the device menus, the
// requests they send, the workers' matching and the cells that tell what is
// in use all name a device by its name and its ordinal among the devices of
// that name. Equal names are common (two identical USB interfaces), and a
// name alone could only ever reach the first of them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelm_standalone {

struct DeviceChoice {
    std::string name;
    // The index among the listed devices named exactly `name`, in
    // enumeration order; 0 for the first.
    std::size_t ordinal = 0;

    friend bool operator==(const DeviceChoice&, const DeviceChoice&) = default;
};

// A device listing in enumeration order: one entry per device, none where
// the device's name cannot be read or it does not serve the direction
// looked for. Empty entries take part in no match and no ordinal.
using DeviceListing = std::span<const std::optional<std::string>>;

// The index of the `choice.ordinal`-th entry named exactly `choice.name`;
// none when there are fewer entries of that name.
std::optional<std::size_t> exact_device(DeviceListing listing, const DeviceChoice& choice);

// The index of the device a name and ordinal choose: the exact entry when
// there is one (exact_device); else the first entry whose name contains
// `name` after full Unicode lower-casing of both, which is the command
// line's rule and what an ordinal past the devices of that name comes back
// to. An empty name matches the first entry. None when nothing matches.
std::optional<std::size_t> match_device(DeviceListing listing, std::string_view name,
                                        std::size_t ordinal = 0);

// The choice that names the entry at `index` again: its name and the number
// of entries of that name before it. None for an empty entry or an index
// out of range.
std::optional<DeviceChoice> choice_at(DeviceListing listing, std::size_t index);

}  // namespace quelm_standalone
