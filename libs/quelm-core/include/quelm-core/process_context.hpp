#pragma once
// ProcessContext: what a processor sees of its sub-block besides the audio.

#include <cstdint>

#include <quelm-core/function_ref.hpp>
#include <quelm-core/transport_info.hpp>

namespace quelm_core {

class EventList;
class TaskHandle;

// (parameter id) -> the parameter's plain value.
using ParamValueFn = FunctionRef<double(std::uint32_t)>;
// (meter id, value).
using MeterSinkFn = FunctionRef<void(std::uint32_t, float)>;

// What a plugin's process and its engine receive besides audio and events.
// Everything it points to outlives the process call that receives it.
struct ProcessContext {
    TransportInfo transport;             // the sub-block's transport snapshot
    EventList* output_events = nullptr;  // where the plugin may write events
    double sample_rate = 44100.0;
    std::uint64_t block_len = 0;        // frames in this (sub-)block
    ParamValueFn param_value;           // optional
    MeterSinkFn meter_sink;             // optional
    const TaskHandle* tasks = nullptr;  // optional; absent for this effect
    std::uint8_t flag = 0;              // passed through from the host
};

}  // namespace quelm_core
