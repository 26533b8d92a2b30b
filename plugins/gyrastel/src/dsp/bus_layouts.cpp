/*
 * Builds the list of channel arrangements the effect offers, appending one shared sidechain bus to
 * the inputs of each.
 */
#include <gyrastel/bus_layouts.hpp>

namespace gyrastel {

std::vector<quelm_core::BusLayout> bus_layouts() {
    using quelm_core::Bus;
    using quelm_core::BusLayout;
    using quelm_core::ChannelConfig;
    const Bus sidechain{ChannelConfig::stereo(), quelm_core::k_sidechain_bus_name, 1};

    BusLayout stereo = BusLayout::stereo();
    // Must follow the main pair: the engine reads the sidechain from channels 2 and 3 of four.
    stereo.inputs.push_back(sidechain);

    BusLayout mono_in;
    mono_in.inputs.push_back(Bus{ChannelConfig::mono(), quelm_core::k_main_bus_name, 0});
    // Makes 1 + 2 = 3 input channels, the count the engine takes as a mono main input with its
    // sidechain on channels 1 and 2.
    mono_in.inputs.push_back(sidechain);
    mono_in.outputs.push_back(Bus{ChannelConfig::stereo(), quelm_core::k_main_bus_name, 0});

    BusLayout mono = BusLayout::mono();
    mono.inputs.push_back(sidechain);

    return {stereo, mono_in, mono};
}

}  // namespace gyrastel
