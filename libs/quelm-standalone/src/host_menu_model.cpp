/*
 * Builds the entries of the host menus as plain data and finds a clicked entry again by its id.
 * Selectable entries get their menu's base id plus an offset, so long lists are cut to what the
 * menu's id range holds. The caller keeps the entries it showed and hands them to label_of or
 * choice_of, which read the name and ordinal from there and need no new listing.
 */
#include "host_menu_model.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace quelm_standalone {

namespace {

MenuEntry separator() {
    return MenuEntry{MenuEntry::Kind::separator, {}, 0, false, true};
}

MenuEntry check(std::string label, std::uint16_t id, bool checked) {
    return MenuEntry{MenuEntry::Kind::check, std::move(label), id, checked, true};
}

// Insensitive and with id 0, so entry_of does not find it and HostMenus::add_item connects no
// handler to it.
MenuEntry greyed(std::string label) {
    return MenuEntry{MenuEntry::Kind::command, std::move(label), 0, false, false};
}

std::uint16_t id_at(std::uint16_t base, std::uint64_t offset) {
    return static_cast<std::uint16_t>(base + offset);
}

}  // namespace

namespace {

// Items for the first `n` names, each with its ordinal among equal names
// and checked when it is `current`.
void append_devices(MenuEntries& out, std::span<const std::string> names, std::size_t n,
                    const std::optional<DeviceChoice>& current, std::uint16_t first_id) {
    for (std::size_t i = 0; i < n; ++i) {
        // Equal names are told apart by how many came before: "USB", "HDMI", "USB" get the
        // ordinals 0, 0 and 1, and only the entry matching both name and ordinal of `current` is
        // checked.
        const auto earlier =
            std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]);
        const DeviceChoice choice{names[i], static_cast<std::size_t>(earlier)};
        MenuEntry entry = check(names[i], id_at(first_id, i), current == choice);
        entry.ordinal = choice.ordinal;
        out.push_back(std::move(entry));
    }
}

}  // namespace

MenuEntries fill_device_menu(std::span<const std::string> names,
                             const std::optional<DeviceChoice>& current, std::uint16_t base) {
    if (names.empty()) return {greyed("(no devices)")};
    MenuEntries out;
    append_devices(out, names, std::min(names.size(), k_max_menu_devices), current, base);
    return out;
}

MenuEntries fill_channel_menu(std::uint64_t channels, std::uint64_t current_code,
                              std::uint16_t base) {
    const std::uint64_t n = std::min(channels, k_max_menu_channels);
    MenuEntries out;
    out.push_back(check("All channels (direct)", base, current_code == 0));
    out.push_back(separator());
    if (n >= 2) {
        for (std::uint64_t i = 1; i < n; i += 2) {
            // Routing codes: 0 is direct, odd codes are pairs, even codes are single channels.
            // Channels 3 & 4 get 2 * 2 + 1 = 5, channel 3 alone gets 6. At the limit of 127
            // channels the highest code is 254, which still fits the menu's 256 ids. An odd last
            // channel has no partner and appears only as mono.
            const std::uint64_t code = 2 * (i - 1) + 1;
            out.push_back(check(fmt::format("Channels {} & {}", i, i + 1), id_at(base, code),
                                code == current_code));
        }
        out.push_back(separator());
    }
    for (std::uint64_t i = 1; i <= n; ++i) {
        out.push_back(
            check(fmt::format("Channel {} (mono)", i), id_at(base, 2 * i), 2 * i == current_code));
    }
    return out;
}

MenuEntries fill_bus_layout_menu(std::span<const LayoutTotals> layouts,
                                 std::uint64_t current_index) {
    MenuEntries out;
    // The id offset is the layout's index, so an index past 255 has no entry, and a current layout
    // beyond it leaves nothing checked.
    const std::size_t n = std::min<std::size_t>(layouts.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(check(fmt::format("{} in / {} out", layouts[i].inputs, layouts[i].outputs),
                            id_at(menu_id::bus_layout, i), i == current_index));
    }
    return out;
}

MenuEntries fill_midi_port_menu(std::size_t port, std::span<const std::string> names,
                                const std::optional<DeviceChoice>& current) {
    // Each port owns 64 ids: port 2 starts at 0xC900 + 128 = 0xC980. The first is "None", which
    // leaves 63 for devices. HostMenus::command undoes this arithmetic, so both must change
    // together.
    const auto base = static_cast<std::uint16_t>(menu_id::midi_port + 64 * port);
    MenuEntries out;
    out.push_back(check("None", base, !current.has_value()));
    if (names.empty()) return out;
    out.push_back(separator());
    append_devices(out, names, std::min(names.size(), k_max_midi_port_devices), current,
                   id_at(base, 1));
    return out;
}

MenuEntries fill_midi_channel_menu(std::uint8_t filter) {
    MenuEntries out;
    // Filter bytes 0 to 15 select one channel and anything higher means omni; byte 2 checks
    // "Channel 3".
    out.push_back(check("Omni (all channels)", menu_id::midi_omni, filter >= 16));
    out.push_back(separator());
    for (std::uint8_t c = 0; c < 16; ++c) {
        out.push_back(
            check(fmt::format("Channel {}", c + 1), id_at(menu_id::midi_channel, c), filter == c));
    }
    return out;
}

MenuEntries fill_preset_menu(std::span<const PresetMenuItem> items, bool verbose) {
    if (items.empty()) return {greyed("(no presets)")};
    if (items.size() > k_max_menu_presets && verbose) {
        const std::string line = fmt::format("presets: showing first {} of {} in the Load menu\n",
                                             k_max_menu_presets, items.size());
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    MenuEntries out;
    const std::size_t n = std::min(items.size(), k_max_menu_presets);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(MenuEntry{MenuEntry::Kind::command, items[i].label,
                                id_at(menu_id::load_preset, i), false, true});
    }
    return out;
}

namespace {

const MenuEntry* entry_of(const MenuEntries& entries, std::uint16_t id) {
    for (const MenuEntry& e : entries) {
        // Separators and greyed entries share id 0 and must not be found as a choice.
        if (e.kind != MenuEntry::Kind::separator && e.id == id && e.sensitive) return &e;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> label_of(const MenuEntries& entries, std::uint16_t id) {
    if (const MenuEntry* e = entry_of(entries, id)) return e->label;
    return std::nullopt;
}

std::optional<DeviceChoice> choice_of(const MenuEntries& entries, std::uint16_t id) {
    if (const MenuEntry* e = entry_of(entries, id)) return DeviceChoice{e->label, e->ordinal};
    return std::nullopt;
}

}  // namespace quelm_standalone
