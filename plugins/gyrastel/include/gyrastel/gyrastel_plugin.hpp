#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/processor_wrapper.hpp>
#include <quelm-core/bus_layout.hpp>
#include <quelm-core/fnv1a.hpp>
#include <quelm-core/plugin.hpp>

namespace gyrastel {

// The Gyrastel effect as the standalone runner drives it
// (quelm_standalone::run_with<GyrastelPlugin>).
struct GyrastelPlugin {
    using ParamSet = GyrastelParams;
    using Instance = ProcessorWrapper;

    static constexpr std::string_view k_name = "Gyrastel";
    static constexpr std::string_view k_vendor = "Velmora";
    static constexpr std::string_view k_id_path = "velmora/gyrastel";
    static constexpr std::string_view k_category = "effect";
    static constexpr std::string_view k_preset_extension = "velmorapreset";
    static constexpr std::string_view k_plugin_id = "com.velmora.gyrastel";
    static constexpr std::uint64_t k_plugin_id_hash = quelm_core::fnv1a_64(k_plugin_id);

    // Stereo, mono-to-stereo and mono, each with a stereo "Sidechain" input
    // after the main input (4/2, 3/2 and 3/1 channels).
    // [any-thread & !realtime]
    static std::vector<quelm_core::BusLayout> bus_layouts();

    // [main-thread & !realtime]
    static std::unique_ptr<ProcessorWrapper> create_instance();

    // The effect's editor over the shared parameter set; none in builds
    // without the GUI (the core-only build).
    // [main-thread & !realtime]
    static std::unique_ptr<quelm_core::Editor> editor(std::shared_ptr<GyrastelParams> params);
};

}  // namespace gyrastel
