#pragma once
// Audio start and the output worker. start_audio turns the options into a
// running effect: output device and stream configuration, bus layout,
// plugin instance reset at the device rate, launch presets, the shared
// cells and queues, microphone capture, and the thread
// "quelm-standalone-output", which owns the output stream for the rest of
// the run and serves device and bus-layout switches (restoring the previous
// device or layout when a switch fails).

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/input_device_name.hpp>
#include <quelm-standalone/output_stream_status.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>
#include <quelm-standalone/request_sender.hpp>
#include <quelm-standalone/shared_plugin.hpp>
#include <quelm-standalone/standalone_options.hpp>
#include <quelm-standalone/state_mailbox.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <quelm-core/bus_layout.hpp>
#include <quelm-core/result.hpp>

namespace quelm_standalone {

// Channel totals of one bus layout: all inputs, all outputs, the first input
// bus. Zeros for an index outside the list.
struct LayoutChannels {
    std::uint64_t input_total = 0;
    std::uint64_t output_total = 0;
    std::uint64_t main_input = 0;
};
LayoutChannels layout_channels(const std::vector<quelm_core::BusLayout>& layouts,
                               std::size_t index);

// The largest device block the runner sizes anything for: the block bound
// treats a larger default as unknown, and a --buffer above it is refused.
inline constexpr std::uint32_t k_max_block_frames = 32768;

// The block bound: the fixed buffer when given; else the default
// configuration's largest buffer size when known and within 1..32768; else
// 8192.
std::uint64_t block_bound(const StreamConfig& config, const DeviceConfig& device_default);

struct OutputRequest {
    struct SwitchDevice {
        // none = the default output device; the ordinal tells which of
        // several devices of that name.
        std::optional<DeviceChoice> device;
    };
    struct SwitchBusLayout {
        std::size_t index = 0;
    };
    std::variant<SwitchDevice, SwitchBusLayout> request;
};

class OutputRequestChannel;

// Sending end of the output worker's unbounded channel. Copies share it;
// when the last copy goes the worker drops its stream and ends.
using OutputRequestSender = RequestSender<OutputRequest, OutputRequestChannel>;
// Instantiated beside the channel (the channel is incomplete elsewhere).
extern template class RequestSender<OutputRequest, OutputRequestChannel>;

// What start_audio hands the run modes and through them the host window.
// Dropping it closes the output worker's and the input thread's channels;
// nobody waits for either thread.
struct AudioSession {
    SharedPlugin plugin;
    std::shared_ptr<EventQueue> event_queue;
    std::shared_ptr<StateMailbox> state_mailbox;
    std::shared_ptr<TransportState> transport;
    double sample_rate = 0.0;
    std::uint16_t channels = 0;  // the output stream's channel count at start
    bool takes_input = false;
    std::shared_ptr<std::atomic<std::uint8_t>> output_enabled;        // 1 = audible
    std::shared_ptr<std::atomic<std::uint64_t>> output_channel_spec;  // packed ChannelSpec
    std::shared_ptr<std::atomic<std::uint64_t>> bus_layout_index;
    std::shared_ptr<DeviceNameCell> output_device_name;
    OutputRequestSender output_requests;
    InputControl input;
    // Set by the output worker once it has dropped its stream and ends; a
    // run that reopens the device (the headless fallback) waits for it, so a
    // device that allows one stream at a time is free again.
    std::shared_ptr<const std::atomic<bool>> output_worker_ended;
    // Whether the output stream has stopped on its own, and why (the
    // output worker notices within a quarter of a second). A device request
    // (request_device) builds a new stream and clears it.
    std::shared_ptr<OutputStreamStatus> output_status;
};

// Starts audio, or gives the error whose message the run modes print as
// "Error: {message}".
// [main-thread] & !realtime
quelm_core::Result<AudioSession, AudioError> start_audio(const StandaloneOptions& options,
                                                         const PluginDescriptor& plugin,
                                                         std::shared_ptr<AudioHost> host);

// `ordinal` picks among devices named exactly `device` (0 for the first).
// [any-thread] & !realtime
void request_device(const OutputRequestSender& sender, std::optional<std::string> device,
                    std::size_t ordinal = 0);
// [any-thread] & !realtime
void request_bus_layout(const OutputRequestSender& sender, std::size_t index);

// A copy of the device-name cell; none when unset or its lock is broken.
// [any-thread] & !realtime
std::optional<std::string> current_device_name(const DeviceNameCell& cell);
// The same with the ordinal among equal names, which the device menus check.
// [any-thread] & !realtime
std::optional<DeviceChoice> current_device(const DeviceNameCell& cell);

}  // namespace quelm_standalone
