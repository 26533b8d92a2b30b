/*
 * Finds, names and prints an AudioHost's devices for one stream direction. Looking up a device and
 * making a choice from one share the same listing, so both number devices by host position.
 * Nothing is cached: each call asks the host again, so an index holds only within the call that
 * obtained it. A failed enumeration shows up as an empty result or a fallback rather than as an
 * error.
 */
#include <quelm-standalone/audio_devices.hpp>

#include <string>

namespace quelm_standalone {

namespace {

// The names as the device menus list them: empty entries for devices of the
// other direction and for unreadable names, so indices stay the host's.
std::vector<std::optional<std::string>> direction_listing(const std::vector<AudioDevice>& all,
                                                          StreamDirection d) {
    std::vector<std::optional<std::string>> listing;
    listing.reserve(all.size());
    for (const AudioDevice& dev : all) {
        // For output, a microphone followed by a speaker gives [nullopt, "Speaker"], so a match at
        // index 1 still means all[1].
        listing.push_back(dev.supports(d) ? dev.name : std::nullopt);
    }
    return listing;
}

}  // namespace

std::optional<AudioDevice> find_audio_device(AudioHost& host, std::string_view query,
                                             StreamDirection d, std::size_t ordinal) {
    auto listed = host.devices();
    if (!listed) {
        return std::nullopt;
    }
    const std::vector<AudioDevice>& all = listed.value();
    // A full name (from a menu or a restore) picks that very device, not the
    // first one whose name merely contains it.
    if (auto index = match_device(direction_listing(all, d), query, ordinal)) {
        // Indexing `all` directly relies on the listing having exactly one entry per device, in
        // the same order.
        return all[*index];
    }
    return std::nullopt;
}

std::optional<DeviceChoice> audio_device_choice(AudioHost& host, const AudioDevice& device,
                                                StreamDirection d) {
    if (!device.name) {
        return std::nullopt;
    }
    if (auto listed = host.devices()) {
        const std::vector<AudioDevice>& all = listed.value();
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Both id and name must agree, so a device renamed since `device` was obtained is not
            // matched here.
            if (all[i].id == device.id && all[i].name == device.name) {
                return choice_at(direction_listing(all, d), i);
            }
        }
    }
    // Reached when enumeration failed or the device is no longer listed; a named device therefore
    // still yields a choice, with 0 beside its name.
    return DeviceChoice{*device.name, 0};
}

DeviceNames audio_device_names(AudioHost& host, StreamDirection d) {
    DeviceNames out;
    // The default is asked for separately from the list, so default_name can be set while names
    // stays empty.
    if (auto def = host.default_device(d)) {
        out.default_name = def->name;
    }
    auto listed = host.devices();
    if (listed) {
        for (const AudioDevice& dev : listed.value()) {
            if (dev.supports(d) && dev.name) {
                out.names.push_back(*dev.name);
            }
        }
    }
    return out;
}

void list_audio_devices(AudioHost& host, std::FILE* out) {
    std::string text = "Audio devices\n";
    auto section = [&](const char* heading, StreamDirection d) {
        text += heading;
        const DeviceNames names = audio_device_names(host, d);
        for (const std::string& n : names.names) {
            text += "  ";
            text += n;
            // The comparison is by name alone: if two listed devices share the default's name,
            // both get the mark.
            if (names.default_name && *names.default_name == n) {
                text += " (default)";
            }
            text += '\n';
        }
    };
    section("Output:\n", StreamDirection::output);
    section("Input:\n", StreamDirection::input);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

}  // namespace quelm_standalone
