#pragma once
// The output stream's callbacks: where the effect runs. One state per
// stream, owned by the stream; nothing else touches its scratch.

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/capture_ring.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/shared_plugin.hpp>
#include <quelm-standalone/state_mailbox.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <quelm-core/event_list.hpp>
#include <quelm-params/param_info.hpp>

namespace quelm_standalone {

// The shared cells and queues a stream's callback reads.
struct OutputHandles {
    SharedPlugin plugin;
    std::shared_ptr<EventQueue> event_queue;
    std::shared_ptr<StateMailbox> state_mailbox;
    std::shared_ptr<InputRing> input_ring;
    std::shared_ptr<std::atomic<std::uint8_t>> mic_active;
    std::shared_ptr<std::atomic<std::uint8_t>> output_enabled;
    std::shared_ptr<std::atomic<std::uint64_t>> input_channel_spec;
    std::shared_ptr<std::atomic<std::uint64_t>> output_channel_spec;
    std::shared_ptr<TransportState> transport;
};

class OutputCallbackState final : public StreamCallback {
public:
    // Copies the parameter descriptors and takes the parameter-set handle
    // under the plugin lock; sizes every scratch buffer for `block_bound`
    // frames so that steady-state blocks allocate nothing.
    // [any-thread] & !realtime
    OutputCallbackState(OutputHandles handles, LayoutChannels layout, std::uint16_t device_channels,
                        double sample_rate, std::uint64_t block_bound);

    // [audio-thread]
    void on_audio(float* samples, std::size_t count) override { process_block(samples, count); }
    // Prints through log_status with "Audio error" (at most once a second).
    // [audio-thread]
    void on_error(std::string_view message, bool warning) override;

    // Grows every scratch buffer to `block_bound` frames; called before the
    // stream starts when the backend delivers longer blocks than asked for.
    // [any-thread] & !realtime
    void reserve(std::uint64_t block_bound);

    // One device block of `n` interleaved samples.
    // [audio-thread]
    void process_block(float* buffer, std::size_t n) noexcept;

private:
    void add_microphone(std::size_t frames, std::size_t device_channels) noexcept;

    OutputHandles h_;
    std::shared_ptr<quelm_params::Params> params_;
    std::vector<quelm_params::ParamInfo> param_infos_;
    std::vector<std::vector<float>> output_scratch_;
    std::vector<std::vector<float>> input_scratch_;
    quelm_core::EventList events_;
    quelm_core::EventList output_events_;
    quelm_core::EventList block_events_;
    std::vector<std::vector<double>> input64_;
    std::vector<std::vector<double>> output64_;
    std::vector<double> zeros_;
    std::vector<const double*> input_ptrs_;
    std::vector<double*> output_ptrs_;
    std::size_t device_channels_;
    std::size_t input_total_;
    std::size_t output_total_;
    std::size_t main_input_;
    double sample_rate_;
    // Microphone frames this callback took (or dropped) since the input
    // stream of the fence's generation started.
    std::uint64_t consumed_ = 0;
    std::uint64_t fence_generation_ = 0;
    static constexpr std::uint32_t k_min_sub_block = 32;
};

// Writes the plugin's outputs into the interleaved device buffer B of n
// samples and c channels, by the routing; silence when disabled or without
// outputs.
// [audio-thread]
void route_output(float* buffer, std::size_t n, std::size_t channels, std::size_t frames,
                  std::span<const std::vector<float>> outputs, bool enabled,
                  ChannelSpec spec) noexcept;

}  // namespace quelm_standalone
