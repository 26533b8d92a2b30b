#include <quelm-standalone/audio_devices.hpp>

#include "text_rules.hpp"

#include <string>

namespace quelm_standalone {

std::optional<AudioDevice> find_audio_device(AudioHost& host, std::string_view query,
                                             StreamDirection d) {
    auto listed = host.devices();
    if (!listed) {
        return std::nullopt;
    }
    const std::vector<AudioDevice>* all = &listed.value();
    // A full name (from a menu or a restore) picks that very device, not the
    // first one whose name merely contains it.
    for (const AudioDevice& dev : *all) {
        if (dev.supports(d) && dev.name && *dev.name == query) {
            return dev;
        }
    }
    const std::string q = text::unicode_lower(query);
    for (const AudioDevice& dev : *all) {
        if (dev.supports(d) && dev.name &&
            text::unicode_lower(*dev.name).find(q) != std::string::npos) {
            return dev;
        }
    }
    return std::nullopt;
}

DeviceNames audio_device_names(AudioHost& host, StreamDirection d) {
    DeviceNames out;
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
