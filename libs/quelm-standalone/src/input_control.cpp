/*
 * Captures microphone input into a ring of frames, with the input stream opened and closed by one
 * detached thread. Requests to toggle the microphone or switch device go through a queue; the
 * thread takes them one at a time, and the stream's callback then pushes device frames into the
 * ring. Current state is published through shared atomics and a device name cell, held by shared
 * pointers because the thread can outlive the call that started it. The order matters on
 * reopening: the old stream is destroyed before the ring is drained, and the fence restarts before
 * the next stream is built.
 */
#include <quelm-standalone/input_control.hpp>

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/console.hpp>
#include <quelm-standalone/log_status.hpp>

#include "input_request_channel.hpp"
#include "request_sender_impl.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <quelm-core/threads.hpp>

namespace quelm_standalone {

// A class of its own rather than an alias, because a class can be forward-declared while an alias
// to the queue template cannot.
class InputRequestChannel : public detail::RequestQueue<InputRequest> {};

// Instantiated explicitly here, where the channel type is complete and the sender's member
// definitions are included.
template class RequestSender<InputRequest, InputRequestChannel>;

void request_mic_enabled(const InputRequestSender& sender, bool enabled) {
    (void)sender.send(InputRequest{InputRequest::SetMicEnabled{enabled}});
}

// A missing device is passed on as an empty choice, which the input thread opens as the host's
// default input; the ordinal is ignored in that case. The result of the send is discarded, so the
// caller isn't told whether the request was queued.
void request_input_device(const InputRequestSender& sender, std::optional<std::string> device,
                          std::size_t ordinal) {
    std::optional<DeviceChoice> choice;
    if (device) choice = DeviceChoice{std::move(*device), ordinal};
    (void)sender.send(InputRequest{InputRequest::SwitchDevice{std::move(choice)}});
}

// Turns interleaved device samples into fixed-size ring frames. A mono device is copied to each
// meaningful slot, so with two output channels a sample of 0.5 fills slots 0 and 1. A four-channel
// device with two output channels gives its first two channels, and the other two are skipped.
// Slots beyond those copied stay as InputFrame constructs them.
void push_input_frames(InputRing& ring, const float* interleaved, std::size_t frames,
                       std::size_t device_channels, std::uint64_t output_channels) noexcept {
    if (device_channels == 0 || interleaved == nullptr) return;
    // The minimum is taken in 64 bits before narrowing, and k_slots keeps the copy loop inside the
    // frame's array.
    const std::size_t meaningful =
        static_cast<std::size_t>(std::min<std::uint64_t>(output_channels, InputFrame::k_slots));
    const std::size_t copied =
        device_channels == 1 ? meaningful : std::min(meaningful, device_channels);
    for (std::size_t f = 0; f < frames; ++f) {
        InputFrame frame;
        // The stride is the device's full channel count, even when fewer channels are copied;
        // otherwise later frames would start in the middle of an earlier one.
        const float* src = interleaved + f * device_channels;
        for (std::size_t k = 0; k < copied; ++k)
            frame.samples[k] = device_channels == 1 ? src[0] : src[k];
        ring.push(frame);
    }
}

namespace {

// The input stream's callbacks: whole frames into the ring; errors to the
// shared once-per-second report.
class InputCallback final : public StreamCallback {
public:
    InputCallback(std::shared_ptr<InputRing> ring, std::shared_ptr<std::atomic<std::uint64_t>> out,
                  std::size_t channels)
        : ring_(std::move(ring)), output_channels_(std::move(out)), channels_(channels) {}

    // The count is in samples, not frames: 960 samples on a two-channel device are 480 frames. The
    // division drops an incomplete trailing frame, and the zero check above it prevents dividing
    // by zero.
    void on_audio(float* samples, std::size_t count) override {
        if (channels_ == 0) return;
        // Read again for every block, so a changed output channel count applies from the next
        // block without reopening the stream.
        const std::uint64_t o = output_channels_->load(std::memory_order_relaxed);
        push_input_frames(*ring_, samples, count / channels_, channels_, o);
        // Counted after the push, so the fence doesn't count frames that are not yet in the ring.
        ring_->fence.count(count / channels_);
    }
    void on_error(std::string_view message, bool) override { log_status("Input error", message); }
    void cycle_begin(std::uint64_t next_cycle_start, CycleClock clock) noexcept override {
        ring_->fence.begin(next_cycle_start, clock);
    }
    void cycle_end() noexcept override { ring_->fence.end(); }

private:
    std::shared_ptr<InputRing> ring_;
    std::shared_ptr<std::atomic<std::uint64_t>> output_channels_;
    std::size_t channels_;
};

// Everything the input thread works with. The plain members belong to that thread alone once it
// runs; those behind shared pointers are also held by the InputControl returned to the caller or
// by the stream's callback.
struct InputThreadState {
    std::shared_ptr<InputRequestChannel> channel;
    std::shared_ptr<AudioHost> host;
    std::optional<DeviceChoice> current_device;
    // What was last asked for, not what was achieved: it stays true after a failed open, so a
    // later device switch tries again.
    bool requested_on = false;
    // Non-null only while a stream has been built and started successfully.
    std::unique_ptr<AudioStream> stream;
    std::shared_ptr<InputRing> ring;
    std::shared_ptr<std::atomic<std::uint8_t>> mic_active;
    std::shared_ptr<DeviceNameCell> device_name;
    std::shared_ptr<std::atomic<std::uint64_t>> output_channel_count;
    double sample_rate = 0.0;
    std::string stream_name;
    std::shared_ptr<std::atomic<bool>> ended;
    std::shared_ptr<std::atomic<std::uint64_t>> mic_channels;
    std::shared_ptr<std::atomic<std::uint64_t>> channel_spec;
};

// Converts without ever casting an out-of-range double, which would be undefined behaviour. The
// negated comparison also sends NaN to 0; 44100.7 becomes 44100.
std::uint32_t saturating_rate(double rate) {
    if (!(rate > 0.0)) return 0;
    if (rate >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    return static_cast<std::uint32_t>(rate);
}

void drain(InputRing& ring) {
    while (ring.pop()) {
    }
}

// The stream goes first so that its callback is finished before the ring is drained; draining
// earlier could leave newly pushed frames behind.
void close_stream(InputThreadState& s) {
    s.stream.reset();
    s.mic_active->store(0);
    s.mic_channels->store(0);
    // No stale frame may reach a later block.
    drain(*s.ring);
}

// The channel count must match exactly, while the rate may lie anywhere in the range, both ends
// included. An empty list covers nothing.
bool covers(const std::vector<ConfigRange>& ranges, std::uint16_t channels, std::uint32_t rate) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const ConfigRange& r) {
        return r.channels == channels && r.min_rate <= rate && rate <= r.max_rate;
    });
}

// Reports the reason and leaves the microphone marked inactive. Callers return straight afterwards
// without having stored a stream.
void fail(InputThreadState& s, const std::string& reason) {
    eprint("mic enable failed: {}\n", console_safe(reason));
    s.mic_active->store(0, std::memory_order_release);
}

// Opens the chosen device, or the default one when there is no choice, preferring the output's
// channel count and rate. State is published only once the stream is playing; each earlier failure
// goes through fail(). Expects that no stream is open.
void open_stream(InputThreadState& s, const std::optional<DeviceChoice>& name) {
    AudioHost& host = *s.host;
    const std::optional<AudioDevice> device =
        name ? find_audio_device(host, name->name, StreamDirection::input, name->ordinal)
             : host.default_device(StreamDirection::input);
    if (!device) {
        fail(s, "no input device available");
        return;
    }
    // Looked up before the stream starts, so the cell names the device as
    // soon as the microphone is active.
    std::optional<DeviceChoice> choice = audio_device_choice(host, *device, StreamDirection::input);

    const std::uint64_t out_channels = s.output_channel_count->load(std::memory_order_relaxed);
    StreamConfig config;
    config.channels = static_cast<std::uint16_t>(
        std::min<std::uint64_t>(out_channels, std::numeric_limits<std::uint16_t>::max()));
    config.sample_rate = saturating_rate(s.sample_rate);

    // Stays empty when the device doesn't support input or the listing fails, which leads to the
    // default configuration below.
    std::vector<ConfigRange> ranges;
    if (device->supports(StreamDirection::input)) {
        auto listed = host.supported_configs(*device, StreamDirection::input);
        if (listed) ranges = std::move(listed.value());
    }
    // For example, 2 channels at 48000 Hz are wanted and the device lists only 1 channel from
    // 44100 to 48000 Hz, with a default of 1 channel at 44100 Hz. The wanted pair isn't covered,
    // but the default channel count is at 48000 Hz, so the stream opens with 1 channel at 48000
    // Hz.
    if (!covers(ranges, config.channels, config.sample_rate)) {
        auto def = host.default_config(*device, StreamDirection::input);
        if (const DeviceConfig* d = def ? &def.value() : nullptr) {
            // The frames are taken at the output's rate without resampling,
            // so only the channel count may follow the device's default; a
            // device that cannot run the output's rate is not opened.
            const bool rate_ok = d->sample_rate == config.sample_rate ||
                                 covers(ranges, d->channels, config.sample_rate);
            if (!rate_ok) {
                fail(s, fmt::format("could not build input stream: the device does not run at the "
                                    "output's rate of {} Hz (its default is {} ch @ {} Hz)",
                                    config.sample_rate, d->channels, d->sample_rate));
                return;
            }
            eprint("mic: device can't open {} ch @ {} Hz; using its default {} ch @ {} Hz\n",
                   config.channels, config.sample_rate, d->channels, config.sample_rate);
            config.channels = d->channels;
        }
        // No default configuration either: try the wanted one anyway.
    }
    config.buffer_frames.reset();

    // The ring was emptied when the last stream closed; the new stream's
    // frames are counted from zero.
    s.ring->fence.restart();
    // Built after the channel count is final, since the callback uses it to split samples into
    // frames.
    auto callback =
        std::make_unique<InputCallback>(s.ring, s.output_channel_count, config.channels);
    auto built = host.build_stream(*device, StreamDirection::input, config, std::move(callback),
                                   s.stream_name);
    if (!built) {
        fail(s, "could not build input stream: " + built.error().message);
        return;
    }
    std::unique_ptr<AudioStream> stream = std::move(built.value());
    if (HostStatus played = stream->play(); !played) {
        stream.reset();
        fail(s, "could not start input stream: " + played.error().message);
        return;
    }
    s.stream = std::move(stream);
    // In this order, sequentially consistent: audio start, which stores
    // --input-channels meanwhile, checks the routing itself when it sees the
    // microphone active, and otherwise the check below sees its spec.
    s.mic_channels->store(config.channels);
    s.mic_active->store(1);
    s.device_name->set(std::move(choice));
    (void)drop_unreachable_spec(*s.channel_spec,
                                mic_slots(config.channels, s.output_channel_count->load()),
                                "--input-channels");
}

// Acts only on a change: switching on with a stream already open keeps that stream and ignores the
// name, and switching off without one does nothing.
void enable_mic(InputThreadState& s, bool on, const std::optional<DeviceChoice>& name) {
    if (on && !s.stream) {
        open_stream(s, name);
    } else if (!on && s.stream) {
        close_stream(s);
    }
}

// Handles requests in turn until the channel reports closed, then closes any open stream before
// setting the ended flag, so whoever sees the flag knows that capture has stopped.
void input_control_thread(InputThreadState s) {
    pthread_setname_np(pthread_self(), quelm_core::threads::k_input);
    for (;;) {
        auto received = s.channel->receive();
        if (std::holds_alternative<detail::RequestQueue<InputRequest>::Closed>(received)) break;
        auto* request = std::get_if<InputRequest>(&received);
        if (request == nullptr) continue;
        if (auto* set = std::get_if<InputRequest::SetMicEnabled>(&request->request)) {
            enable_mic(s, set->enabled, s.current_device);
            s.requested_on = set->enabled;
        } else if (auto* sw = std::get_if<InputRequest::SwitchDevice>(&request->request)) {
            s.current_device = sw->device;
            // An open stream must be closed first, because enable_mic would otherwise keep the old
            // device.
            if (s.requested_on) {
                if (s.stream) close_stream(s);
                s.mic_active->store(0, std::memory_order_release);
                enable_mic(s, true, s.current_device);
            } else {
                // With the microphone off, only the name shown and the remembered choice change;
                // the device is opened when the microphone is next enabled.
                s.device_name->set(sw->device);
            }
        }
    }
    if (s.stream) close_stream(s);
    s.ended->store(true, std::memory_order_release);
}

}  // namespace

InputControl start_input_capture(const StandaloneOptions& options, double output_sample_rate,
                                 std::uint16_t output_channels, std::string_view plugin_name) {
    return start_input_capture(options, output_sample_rate, output_channels, plugin_name,
                               system_audio_host());
}

// Sets up the shared state, starts the input thread and returns the handles to it. The stream is
// opened later on that thread, so a failure to open is printed there and not returned here. A null
// host is accepted: no thread starts and the ended flag is set at once.
InputControl start_input_capture(const StandaloneOptions& options, double output_sample_rate,
                                 std::uint16_t output_channels, std::string_view plugin_name,
                                 std::shared_ptr<AudioHost> host) {
    auto ring = std::make_shared<InputRing>(output_sample_rate);
    auto out_count = std::make_shared<std::atomic<std::uint64_t>>(output_channels);

    std::optional<AudioDevice> device;
    if (host) {
        device = options.input ? find_audio_device(*host, *options.input, StreamDirection::input)
                               : host->default_device(StreamDirection::input);
    }
    std::optional<std::string> name = device ? device->name : std::nullopt;
    if (!name) eprint("Note: no input device found - input-enable will be a no-op.\n");
    // The device found, by name and ordinal, so that the default device
    // reopens as itself when another one carries its name too.
    std::optional<DeviceChoice> found;
    if (device) found = audio_device_choice(*host, *device, StreamDirection::input);

    auto mic_active = std::make_shared<std::atomic<std::uint8_t>>(0);
    auto device_name = std::make_shared<DeviceNameCell>(found);
    auto channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto channel = std::make_shared<InputRequestChannel>();
    InputRequestSender sender(channel);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto mic_channels = std::make_shared<std::atomic<std::uint64_t>>(0);

    const bool on_at_launch = options.input_enabled == OnOff::on;
    if (host) {
        InputThreadState state;
        state.channel = channel;
        state.host = host;
        // A --input that matched nothing stays the device asked for: the
        // microphone then fails to open rather than opening the default.
        if (found)
            state.current_device = found;
        else if (options.input)
            state.current_device = DeviceChoice{*options.input, 0};
        state.ring = ring;
        state.mic_active = mic_active;
        state.device_name = device_name;
        state.output_channel_count = out_count;
        state.sample_rate = output_sample_rate;
        state.stream_name = fmt::format("{} input", plugin_name);
        state.ended = ended;
        state.mic_channels = mic_channels;
        state.channel_spec = channel_spec;
        try {
            std::thread(input_control_thread, std::move(state)).detach();
        } catch (...) {
            // Silent: the microphone then never opens.
            ended->store(true);
        }
    } else {
        ended->store(true);
    }
    // Goes through the same queue as later requests, so opening at launch follows the same path
    // and doesn't hold up the caller.
    if (on_at_launch) request_mic_enabled(sender, true);
    if (options.verbose) {
        eprint("Input:  {} ({})\n", console_safe(name ? *name : std::string("(none)")),
               on_at_launch ? "enabled"
                            : "disabled - press Ctrl+I in the window or pass --input-enabled on");
    }

    // The local handles can be moved out because the thread's state took its own copies of them.
    InputControl control{std::move(sender),       std::move(mic_active), std::move(device_name),
                         std::move(channel_spec), name.has_value(),      std::move(ring),
                         std::move(out_count),    std::move(ended),      std::move(mic_channels)};
    return control;
}

}  // namespace quelm_standalone
