#pragma once

// A host-side block as the standalone output callback keeps it: 64-bit
// channel arrays for a bus layout, the three event lists with the host's
// capacities, the transport and the parameter descriptors. Shared by the
// wrapper tests and benchmarks.

#include <cstdint>
#include <vector>

#include <gyrastel/processor_wrapper.hpp>
#include <quelm-core/block_driver.hpp>

namespace gyrastel::test {

struct HostBlock {
    HostBlock(const ProcessorWrapper& wrapper, std::size_t inputs, std::size_t outputs,
              std::size_t frames)
        : input(inputs, std::vector<double>(frames, 0.0)),
          output(outputs, std::vector<double>(frames, 0.0)),
          infos(wrapper.params()->param_infos()) {
        for (auto& c : input) input_ptrs.push_back(c.data());
        for (auto& c : output) output_ptrs.push_back(c.data());
        buffer = quelm_core::AudioBuffer(input_ptrs, output_ptrs, 0, frames);
    }

    std::int32_t run(ProcessorWrapper& wrapper, double sample_rate = 48000.0,
                     quelm_core::MeterSinkFn host_meter_sink = {}) {
        quelm_core::ProcessInputs inputs{
            .events = events,
            .block_events = block_events,
            .transport = transport,
            .output_events = output_events,
            .param_infos = infos,
            .sample_rate = sample_rate,
            .param_value = {},
            .meter_sink = host_meter_sink,
            .min_sub_block = 32,
            .flag = 0,
        };
        return quelm_core::call_plugin_process(wrapper, *wrapper.params(), buffer, inputs);
    }

    std::vector<std::vector<double>> input;
    std::vector<std::vector<double>> output;
    std::vector<const double*> input_ptrs;
    std::vector<double*> output_ptrs;
    quelm_core::AudioBuffer buffer;
    quelm_core::EventList events{256, 131072};
    quelm_core::EventList block_events{256, 131072};
    quelm_core::EventList output_events{256, 131072};
    quelm_core::TransportInfo transport;
    std::vector<quelm_params::ParamInfo> infos;
};

}  // namespace gyrastel::test
