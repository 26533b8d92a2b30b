#pragma once
// The toolkit-free half of the host menus: the command ids, the entries each
// refill produces from live state, and the label of a clicked id. The GTK
// binding (host_menus.cpp) turns entries into menu items and a click into a
// command; tests check the entries directly.

#include "preset_menu.hpp"

#include <quelm-standalone/device_choice.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelm_standalone {

// Channel totals of one bus layout as the Bus Layout menu shows them.
struct LayoutTotals {
    std::uint16_t inputs = 0;
    std::uint16_t outputs = 0;
};

namespace menu_id {
inline constexpr std::uint16_t mic_input = 0xC001;
inline constexpr std::uint16_t audio_output = 0xC002;
inline constexpr std::uint16_t computer_keyboard = 0xC003;
inline constexpr std::uint16_t input_device = 0xC100;
inline constexpr std::uint16_t output_device = 0xC200;
inline constexpr std::uint16_t input_channels = 0xC300;
inline constexpr std::uint16_t output_channels = 0xC400;
inline constexpr std::uint16_t bus_layout = 0xC500;
inline constexpr std::uint16_t midi_channel = 0xC600;
inline constexpr std::uint16_t midi_omni = 0xC6FF;
inline constexpr std::uint16_t previous_preset = 0xC701;
inline constexpr std::uint16_t next_preset = 0xC702;
inline constexpr std::uint16_t save_preset = 0xC703;
inline constexpr std::uint16_t save_preset_as = 0xC704;
inline constexpr std::uint16_t load_preset = 0xC800;
inline constexpr std::uint16_t midi_port = 0xC900;  // + 64 p + k
}  // namespace menu_id

inline constexpr std::size_t k_max_menu_devices = 256;
inline constexpr std::size_t k_max_menu_presets = 256;
inline constexpr std::size_t k_max_midi_port_menus = 16;
inline constexpr std::size_t k_max_midi_port_devices = 63;
// Routing codes of more channels would leave the 256 ids of their menu.
inline constexpr std::uint64_t k_max_menu_channels = 127;

struct MenuEntry {
    enum class Kind : std::uint8_t { command, check, separator };
    Kind kind = Kind::command;
    std::string label;  // shown as it is: one "&" shows as one "&"
    std::uint16_t id = 0;
    bool checked = false;
    bool sensitive = true;
    // Device items: which of the listed devices of this label (0 for the
    // first), so that each of several equal names can be chosen.
    std::size_t ordinal = 0;

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};
using MenuEntries = std::vector<MenuEntry>;

// The device items check the one device in use (`current`: name and
// ordinal), not every device of its name.
MenuEntries fill_device_menu(std::span<const std::string> names,
                             const std::optional<DeviceChoice>& current, std::uint16_t base);
MenuEntries fill_channel_menu(std::uint64_t channels, std::uint64_t current_code,
                              std::uint16_t base);
MenuEntries fill_bus_layout_menu(std::span<const LayoutTotals> layouts,
                                 std::uint64_t current_index);
MenuEntries fill_midi_port_menu(std::size_t port, std::span<const std::string> names,
                                const std::optional<DeviceChoice>& current);
MenuEntries fill_midi_channel_menu(std::uint8_t filter);
// With more than 256 items and `verbose`, prints
// "presets: showing first 256 of {n} in the Load menu\n" on the error stream.
MenuEntries fill_preset_menu(std::span<const PresetMenuItem> items, bool verbose);

// The label of the entry with that id; none when no entry has it.
std::optional<std::string> label_of(const MenuEntries& entries, std::uint16_t id);
// The device a device item chooses: its label and ordinal; none when no
// entry has that id.
std::optional<DeviceChoice> choice_of(const MenuEntries& entries, std::uint16_t id);

}  // namespace quelm_standalone
