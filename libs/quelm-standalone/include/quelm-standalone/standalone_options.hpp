#pragma once
// The parsed command line and QUELM_STANDALONE_* environment of the
// standalone runner. Values are only recorded here; device names, channel
// routings, the MIDI channel filter and state/preset references are
// interpreted by the code that uses them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone {

// An on/off setting that may be left unset; the byte values are part of the
// contract (0 off, 1 on, 2 unset), shared with Defaults.
enum class OnOff : std::uint8_t { off = 0, on = 1, unset = 2 };

struct StandaloneOptions {
    std::optional<std::string> output;           // output device, substring match
    std::optional<std::string> input;            // input device, substring match
    std::optional<std::string> output_channels;  // channel spec text
    std::optional<std::string> input_channels;   // channel spec text
    OnOff input_enabled = OnOff::unset;          // microphone at launch
    OnOff output_enabled = OnOff::unset;         // speaker output at launch
    bool qwerty_keys = false;
    std::optional<std::uint32_t> sample_rate;  // Hz
    std::optional<std::uint32_t> buffer;       // frames
    std::optional<std::size_t> bus_layout;     // index into the plugin's layouts
    bool list_bus_layouts = false;
    std::vector<std::string> midi_inputs;     // command-line order
    std::optional<std::string> midi_channel;  // channel filter text
    std::optional<double> bpm;
    std::optional<std::filesystem::path> state;
    std::optional<std::string> preset;
    bool list_presets = false;
    std::optional<std::filesystem::path> presets_dir;
    bool headless = false;
    bool list_devices = false;
    bool list_midi = false;
    bool verbose = false;
    bool help_shown = false;
};

}  // namespace quelm_standalone
