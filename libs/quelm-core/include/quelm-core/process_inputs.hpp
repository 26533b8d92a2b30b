#pragma once
// ProcessInputs: what a host hands the block driver with each device block.

#include <cstdint>
#include <span>

#include <quelm-core/event_list.hpp>
#include <quelm-core/process_context.hpp>
#include <quelm-core/transport_info.hpp>
#include <quelm-params/param_info.hpp>

namespace quelm_core {

// What the host hands the block driver besides the processor, the parameter
// set and the audio buffer. The lists belong to the host and are reused
// block after block, so their capacities carry over and nothing allocates in
// steady state.
struct ProcessInputs {
    const EventList& events;  // the device block's input events
    EventList& block_events;  // scratch, refilled for each sub-block
    // The transport at the start of the device block; the driver overwrites
    // it when it applies a Transport event.
    TransportInfo& transport;
    EventList& output_events;
    std::span<const quelm_params::ParamInfo> param_infos;  // for the split flag
    double sample_rate = 44100.0;
    ParamValueFn param_value;         // optional, passed to the processor
    MeterSinkFn meter_sink;           // optional, passed to the processor
    std::uint32_t min_sub_block = 1;  // shortest sub-block cut; 0 counts as 1
    std::uint8_t flag = 0;
};

}  // namespace quelm_core
