// Audio start, the output worker and its request channel.

#include <quelm-standalone/audio_devices.hpp>
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/console.hpp>
#include <quelm-standalone/preset_actions.hpp>
#include <quelm-standalone/verbose.hpp>

#include "input_request_channel.hpp"
#include "output_callback.hpp"
#include "request_sender_impl.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include <fmt/format.h>
#include <pthread.h>
#include <quelm-core/threads.hpp>

namespace quelm_standalone {

// ---------------------------------------------------------------------------
// Request channel: unbounded, closed when the last sender goes.

class OutputRequestChannel : public detail::RequestQueue<OutputRequest> {};

template class RequestSender<OutputRequest, OutputRequestChannel>;

void request_device(const OutputRequestSender& sender, std::optional<std::string> device,
                    std::size_t ordinal) {
    std::optional<DeviceChoice> choice;
    if (device) choice = DeviceChoice{std::move(*device), ordinal};
    (void)sender.send({OutputRequest::SwitchDevice{std::move(choice)}});
}
void request_bus_layout(const OutputRequestSender& sender, std::size_t index) {
    (void)sender.send({OutputRequest::SwitchBusLayout{index}});
}

std::optional<std::string> current_device_name(const DeviceNameCell& cell) {
    return cell.get();
}

std::optional<DeviceChoice> current_device(const DeviceNameCell& cell) {
    return cell.choice();
}

// ---------------------------------------------------------------------------

LayoutChannels layout_channels(const std::vector<quelm_core::BusLayout>& layouts,
                               std::size_t index) {
    // This also covers a plugin that declares no layouts at all: start_audio then passes index 0
    // with an empty list and gets the default record.
    if (index >= layouts.size()) {
        return {};
    }
    const quelm_core::BusLayout& l = layouts[index];
    return {l.input_channel_count(), l.output_channel_count(), l.main_input_channel_count()};
}

std::uint64_t block_bound(const StreamConfig& config, const DeviceConfig& d) {
    if (config.buffer_frames) {
        return *config.buffer_frames;
    }
    if (d.buffer_range && d.buffer_range->max >= 1 && d.buffer_range->max <= k_max_block_frames) {
        return d.buffer_range->max;
    }
    return 8192;
}

namespace {

// A --input-channels / --output-channels value into its routing cell; an
// invalid spec is reported and leaves the cell as it was (direct).
void store_channel_spec(std::string_view flag, const std::optional<std::string>& text,
                        std::atomic<std::uint64_t>& cell) {
    if (!text) {
        return;
    }
    if (const auto spec = parse_channel_spec(*text)) {
        cell.store(spec->pack());
    } else {
        eprint(
            "{}: ignoring invalid '{}' (expected 'direct', a channel like '3', or a pair like "
            "'3-4')\n",
            flag, console_safe(*text));
    }
}

// Ends the process without unwinding, so callers may treat everything after the call as
// unreachable. The explicit flush comes first because abort does not promise to flush streams.
[[noreturn]] void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::abort();
}

StreamConfig check_bus_layout_channels(AudioHost& host, const AudioDevice& device,
                                       const DeviceConfig& d, const StandaloneOptions& options,
                                       std::uint64_t n) {
    StreamConfig c;
    c.channels = d.channels;
    auto supported = host.supported_configs(device, StreamDirection::output);
    const std::vector<ConfigRange>* ranges = supported ? &supported.value() : nullptr;
    if (n >= 1 && n <= 65535 && n != d.channels) {
        bool found = false;
        if (ranges != nullptr && device.supports(StreamDirection::output)) {
            for (const ConfigRange& r : *ranges) {
                if (r.channels == n) {
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            c.channels = static_cast<std::uint16_t>(n);
        } else {
            eprint(
                "bus-layout: device doesn't offer {} output channels; keeping the "
                "{}-channel device stream and mapping the plugin's output onto it\n",
                n, d.channels);
        }
    }
    c.sample_rate = d.sample_rate;
    if (options.sample_rate && ranges != nullptr) {
        const std::uint32_t r = *options.sample_rate;
        bool found = false;
        for (const ConfigRange& range : *ranges) {
            if (range.min_rate <= r && r <= range.max_rate) {
                found = true;
                break;
            }
        }
        if (found) {
            c.sample_rate = r;
        } else {
            eprint("sample rate {} Hz not supported; using device default {}\n", r, d.sample_rate);
        }
    }
    if (options.buffer) {
        // The block bound sizes the plugin's and the callback's scratch, so
        // a request beyond any block a device delivers is refused like an
        // unsupported rate instead of reserving memory for it.
        if (*options.buffer <= k_max_block_frames) {
            c.buffer_frames = *options.buffer;
        } else {
            eprint("buffer size {} frames not supported (at most {}); using the device default\n",
                   *options.buffer, k_max_block_frames);
        }
    }
    return c;
}

// Prepares the shared plugin for a stream: the rate goes to the instance and to its parameters,
// the smoothers are snapped at that rate, and the reset comes last. It blocks on the plugin lock,
// so the caller must not hold it.
void reset_plugin(const SharedPlugin& plugin, double rate, std::uint64_t bound) {
    auto guard = plugin->mutex.lock();
    if (guard.was_poisoned()) {
        guard.unlock();
        fatal("plugin mutex poisoned at audio setup");
    }
    PluginInstance& p = *plugin->instance;
    p.set_sample_rate(rate);
    auto params = p.params();
    params->set_sample_rate(rate);
    params->snap_smoothers();
    // The bound is a 64-bit number but the field takes 32 bits, so larger values are capped rather
    // than wrapped to a small block size.
    p.reset({rate, static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, UINT32_MAX)), 0});
}

// Everything the worker keeps between builds.
struct WorkerState {
    std::shared_ptr<AudioHost> host;
    OutputHandles handles;
    std::shared_ptr<DeviceNameCell> output_device_name;
    std::shared_ptr<std::atomic<std::uint64_t>> bus_layout_index;
    std::shared_ptr<std::atomic<std::uint64_t>> output_channel_count;
    std::shared_ptr<std::atomic<std::uint64_t>> max_block;
    std::shared_ptr<std::atomic<std::uint64_t>> mic_channels;
    std::vector<quelm_core::BusLayout> layouts;
    StreamConfig config;
    SampleFormat format = SampleFormat::F32;
    LayoutChannels layout;
    std::unique_ptr<AudioStream> stream;
    std::string stream_name;
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<OutputStreamStatus> status = std::make_shared<OutputStreamStatus>();
};

std::optional<AudioError> build_output_stream_unguarded(const std::optional<DeviceChoice>& name,
                                                        const StreamConfig& c, SampleFormat f,
                                                        const LayoutChannels& l, bool force_reset,
                                                        WorkerState& w);

// A build whose buffers cannot be had fails like any other build: on the
// worker's thread an escaping allocation failure would end the process.
std::optional<AudioError> build_output_stream(const std::optional<DeviceChoice>& name,
                                              const StreamConfig& c, SampleFormat f,
                                              const LayoutChannels& l, bool force_reset,
                                              WorkerState& w) {
    try {
        return build_output_stream_unguarded(name, c, f, l, force_reset, w);
    } catch (const std::bad_alloc&) {
        return AudioError{AudioErrorKind::out_of_memory,
                          "not enough memory for the output stream's buffers"};
    }
}

// Routings that name channels the new stream does not have fall back to
// Direct, with a line, instead of playing or taking silence.
void check_routing(const WorkerState& w, std::uint64_t channels) {
    (void)drop_unreachable_spec(*w.handles.output_channel_spec, channels, "--output-channels");
    if (w.handles.mic_active->load() == 1) {
        (void)drop_unreachable_spec(*w.handles.input_channel_spec,
                                    mic_slots(w.mic_channels->load(), channels),
                                    "--input-channels");
    }
}

std::optional<AudioError> build_output_stream_unguarded(const std::optional<DeviceChoice>& name,
                                                        const StreamConfig& c, SampleFormat f,
                                                        const LayoutChannels& l, bool force_reset,
                                                        WorkerState& w) {
    std::optional<AudioDevice> device;
    if (name) {
        device = find_audio_device(*w.host, name->name, StreamDirection::output, name->ordinal);
        if (!device) {
            return AudioError{AudioErrorKind::no_device,
                              fmt::format("no output device matching '{}'", name->name)};
        }
    } else {
        device = w.host->default_device(StreamDirection::output);
        if (!device) {
            return AudioError{AudioErrorKind::no_device, "no default audio output device"};
        }
    }
    const std::optional<std::string> device_name = device->name;
    // Looked up before the stream starts, so the cell names the new device
    // as soon as its stream runs.
    std::optional<DeviceChoice> choice =
        audio_device_choice(*w.host, *device, StreamDirection::output);
    // A plugin whose lock broke mid-block is in no state to be set up for a
    // stream.
    if (w.handles.plugin->mutex.poisoned()) {
        fatal("plugin mutex poisoned at audio setup");
    }

    auto d = w.host->default_config(*device, StreamDirection::output);
    if (!d) {
        return AudioError{AudioErrorKind::config_unavailable,
                          fmt::format("could not query the output config for the scratch bound: {}",
                                      d.error().message)};
    }
    const DeviceConfig& dc = d.value();
    std::uint64_t bound = block_bound(c, dc);
    if (f != SampleFormat::F32) {
        return AudioError{
            AudioErrorKind::stream_failed,
            fmt::format(
                "audio output format {} is not supported (quelm standalone handles f32 only)",
                sample_format_name(f))};
    }

    // The backend may deliver longer blocks than asked for (JACK fixes the
    // period): open first with the bound so far, then size the scratch
    // for max(bound, delivered) before starting.
    auto state = std::make_unique<OutputCallbackState>(
        w.handles, l, c.channels, static_cast<double>(c.sample_rate),
        std::max<std::uint64_t>(bound, w.max_block->load()));
    OutputCallbackState* state_ptr = state.get();
    auto built =
        w.host->build_stream(*device, StreamDirection::output, c, std::move(state), w.stream_name);
    if (!built) {
        return AudioError{AudioErrorKind::stream_failed,
                          fmt::format("could not build output stream: {}", built.error().message)};
    }
    std::unique_ptr<AudioStream> stream = std::move(built.value());
    bound = std::max<std::uint64_t>(bound, stream->block_frames());
    // No callback runs before play(): the state can still grow here.
    state_ptr->reserve(std::max<std::uint64_t>(bound, w.max_block->load()));
    if (bound > w.max_block->load()) {
        w.max_block->store(bound);
        reset_plugin(w.handles.plugin, static_cast<double>(c.sample_rate), bound);
    } else if (force_reset) {
        reset_plugin(w.handles.plugin, static_cast<double>(c.sample_rate), w.max_block->load());
    } else {
        // The wrapper always carries the rate of the stream it runs on.
        auto guard = w.handles.plugin->mutex.lock();
        if (guard.was_poisoned()) {
            guard.unlock();
            fatal("plugin mutex poisoned at audio setup");
        }
        w.handles.plugin->instance->set_sample_rate(static_cast<double>(c.sample_rate));
    }
    if (HostStatus played = stream->play(); !played) {
        return AudioError{AudioErrorKind::stream_failed,
                          fmt::format("could not start output stream: {}", played.error().message)};
    }
    w.stream = std::move(stream);
    w.status->set_running();
    w.output_channel_count->store(c.channels);
    check_routing(w, c.channels);
    w.output_device_name->set(std::move(choice));
    if (verbose()) {
        eprint("Output: {} @ {} Hz, {} ch\n", console_safe(device_name.value_or("(unnamed)")),
               c.sample_rate, c.channels);
    }
    return std::nullopt;
}

std::optional<AudioError> restore_output_stream(const std::optional<DeviceChoice>& name,
                                                const StreamConfig& c, SampleFormat f,
                                                const LayoutChannels& l, bool force_reset,
                                                WorkerState& w) {
    std::optional<AudioError> err = build_output_stream(name, c, f, l, force_reset, w);
    if (err && name) {
        err = build_output_stream(std::nullopt, c, f, l, force_reset, w);
    }
    return err;
}

struct StartReport {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<AudioError> error;
};

// How often the worker looks for warnings the audio side raised (printed
// here because the output callback must not write to the console) and at
// its stream: one that stopped, or that a new JACK period silenced, is
// found within this time.
constexpr std::chrono::milliseconds k_stream_poll_interval{50};

// The instance is set once at audio start and never replaced, and
// take_warning only touches an atomic flag, so no plugin lock is taken: a
// lock here could make an output callback miss its try-lock and go silent.
void print_plugin_warning(const WorkerState& w) {
    const SharedPlugin& plugin = w.handles.plugin;
    if (!plugin || !plugin->instance) {
        return;
    }
    if (std::optional<std::string> warning = plugin->instance->take_warning()) {
        eprint("Warning: {}\n", *warning);
    }
}

// A stream that the backend ended on its own is dropped and its reason
// published; the device name stays, so that the menus still show the last
// device and a device request builds a new stream.
void notice_stopped_stream(WorkerState& w) {
    if (!w.stream) {
        return;
    }
    if (std::optional<std::string> reason = w.stream->stopped()) {
        w.stream.reset();
        w.status->set_stopped(std::move(*reason));
    }
}

// A stream that cannot follow a new block size of the backend (the JACK
// server's period changed under it) is built again on the device it ran on.
// The build sizes the callback's scratch for the new size, and prepares the
// plugin for it when it is longer than any before, here on the worker's
// thread before the stream starts. A rebuild that fails counts as a stopped
// stream; it is not tried again.
void follow_block_size_change(WorkerState& w) {
    if (!w.stream || !w.stream->block_size_changed()) {
        return;
    }
    w.stream.reset();
    if (auto e = build_output_stream(w.output_device_name->choice(), w.config, w.format, w.layout,
                                     false, w)) {
        w.status->set_stopped(fmt::format(
            "the JACK buffer size changed and the output could not be restarted: {}", e->message));
        return;
    }
    eprint("Note: the JACK buffer size changed to {} frames; the audio output was restarted\n",
           w.stream->block_frames());
}

// A thread body: it owns copies of its arguments for its whole life.
void worker_run(
    std::shared_ptr<WorkerState> w, std::shared_ptr<OutputRequestChannel> channel,
    std::optional<DeviceChoice> start_name,  // NOLINT(performance-unnecessary-value-param)
    std::shared_ptr<StartReport> report) {
    pthread_setname_np(pthread_self(), quelm_core::threads::k_output);
    {
        std::optional<AudioError> err =
            build_output_stream(start_name, w->config, w->format, w->layout, false, *w);
        std::lock_guard<std::mutex> lock(report->mutex);
        report->error = std::move(err);
        report->done = true;
        report->cv.notify_all();
    }
    report.reset();
    for (;;) {
        auto received = channel->receive_for(k_stream_poll_interval);
        print_plugin_warning(*w);
        if (std::holds_alternative<detail::RequestQueue<OutputRequest>::Closed>(received)) {
            break;
        }
        follow_block_size_change(*w);
        notice_stopped_stream(*w);
        OutputRequest* r = std::get_if<OutputRequest>(&received);
        if (r == nullptr) {
            continue;
        }
        if (auto* sd = std::get_if<OutputRequest::SwitchDevice>(&r->request)) {
            const std::optional<DeviceChoice> previous = w->output_device_name->choice();
            w->stream.reset();
            if (auto e =
                    build_output_stream(sd->device, w->config, w->format, w->layout, false, *w)) {
                eprint("output device switch failed: {}; restoring previous device\n",
                       console_safe(e->message));
                if (auto e2 = restore_output_stream(previous, w->config, w->format, w->layout,
                                                    false, *w)) {
                    eprint("failed to restore previous output device: {}\n",
                           console_safe(e2->message));
                    // No stream runs on the name any more.
                    w->output_device_name->set(std::nullopt);
                }
            }
        } else if (auto* sl = std::get_if<OutputRequest::SwitchBusLayout>(&r->request)) {
            const std::optional<DeviceChoice> name = w->output_device_name->choice();
            std::optional<AudioDevice> device =
                name ? find_audio_device(*w->host, name->name, StreamDirection::output,
                                         name->ordinal)
                     : w->host->default_device(StreamDirection::output);
            if (!device) {
                eprint("bus-layout: no output device\n");
                continue;
            }
            const LayoutChannels next = layout_channels(w->layouts, sl->index);
            const std::uint64_t n = std::min<std::uint64_t>(next.output_total, 65535);
            StreamConfig c = w->config;
            const std::uint16_t previous_channels = c.channels;
            auto supported = w->host->supported_configs(*device, StreamDirection::output);
            if (supported) {
                for (const ConfigRange& range : supported.value()) {
                    if (range.channels == n) {
                        c.channels = static_cast<std::uint16_t>(n);
                        break;
                    }
                }
            }
            w->stream.reset();
            if (auto e = build_output_stream(name, c, w->format, next, true, *w)) {
                eprint("bus-layout switch failed: {}; reverting to the previous layout\n",
                       console_safe(e->message));
                c.channels = previous_channels;
                w->config = c;
                if (auto e2 = restore_output_stream(name, c, w->format, w->layout, true, *w)) {
                    eprint("failed to restore the previous bus layout: {}\n",
                           console_safe(e2->message));
                }
            } else {
                w->config = c;
                w->bus_layout_index->store(sl->index);
                w->layout = next;
            }
        }
    }
    w->stream.reset();
    w->ended->store(true);
}

}  // namespace

quelm_core::Result<AudioSession, AudioError> start_audio(const StandaloneOptions& options,
                                                         const PluginDescriptor& plugin,
                                                         std::shared_ptr<AudioHost> host) {
    // 1. Output device.
    std::optional<AudioDevice> device;
    if (options.output) {
        device = find_audio_device(*host, *options.output, StreamDirection::output);
        if (!device) {
            return AudioError{
                AudioErrorKind::no_device,
                fmt::format("no output device matching '{}'. Run with --list-devices to see "
                            "available outputs.",
                            *options.output)};
        }
    } else {
        device = host->default_device(StreamDirection::output);
        if (!device) {
            return AudioError{
                AudioErrorKind::no_device,
                "no default audio output device. Plug in or enable an output, then retry."};
        }
    }
    // 2. Default configuration.
    auto dres = host->default_config(*device, StreamDirection::output);
    if (!dres) {
        return AudioError{AudioErrorKind::config_unavailable,
                          fmt::format("could not query default config for the audio output: {}",
                                      dres.error().message)};
    }
    const DeviceConfig d = dres.value();
    // 3. Bus layout.
    std::vector<quelm_core::BusLayout> layouts = plugin.bus_layouts();
    std::size_t layout_index = 0;
    if (options.bus_layout) {
        if (*options.bus_layout < layouts.size()) {
            layout_index = *options.bus_layout;
        } else {
            eprint(
                "--bus-layout {}: out of range (plugin declares {} layout(s)); using "
                "the default layout\n",
                *options.bus_layout, layouts.size());
        }
    }
    // 4. Stream configuration.
    const LayoutChannels layout = layout_channels(layouts, layout_index);
    const StreamConfig config =
        check_bus_layout_channels(*host, *device, d, options, layout.output_total);
    // 5. Queues.
    auto event_queue = std::make_shared<EventQueue>();
    auto state_mailbox = std::make_shared<StateMailbox>();
    // 6. Block bound.
    const std::uint64_t bound = block_bound(config, d);
    // 7. Instance, reset at the stream rate.
    std::unique_ptr<PluginInstance> instance = plugin.create_instance();
    const double rate = static_cast<double>(config.sample_rate);
    instance->set_sample_rate(rate);
    {
        auto params = instance->params();
        params->set_sample_rate(rate);
        params->snap_smoothers();
    }
    instance->reset(
        {rate, static_cast<std::uint32_t>(std::min<std::uint64_t>(bound, UINT32_MAX)), 0});
    // 8. Launch presets: --state, then --preset, then the smoothers.
    {
        const PresetIdentity identity{plugin.vendor, plugin.name, plugin.id_path,
                                      plugin.preset_extension, plugin.id_hash};
        auto params = instance->params();
        PluginInstance* raw = instance.get();
        const PresetTarget target{*params, [raw](std::span<const std::uint8_t> extra) {
                                      return raw->apply_extra_state(extra);
                                  }};
        apply_launch_presets(options, identity, target);
    }
    // 9. Shared plugin.
    auto shared = std::make_shared<SharedPluginCell>();
    shared->instance = std::move(instance);
    // 10. Microphone.
    InputControl input = start_input_capture(options, rate, config.channels, plugin.name, host);
    // 11. Input routing.
    store_channel_spec("--input-channels", options.input_channels, *input.input_channel_spec);
    if (input.mic_active->load() == 1) {
        // The microphone opened first; its thread checked the spec before
        // this one was stored.
        (void)drop_unreachable_spec(*input.input_channel_spec,
                                    mic_slots(input.mic_channels->load(), config.channels),
                                    "--input-channels");
    }
    // 12. Transport.
    auto transport = std::make_shared<TransportState>();
    transport->tempo.store(options.bpm ? tempo_cell_from_bpm(*options.bpm) : 120000);
    transport->position.store(0);
    transport->sample_rate.store(config.sample_rate);
    transport->playing.store(0);
    // 13. Start device name.
    std::optional<DeviceChoice> start_name;
    if (options.output) {
        start_name = audio_device_choice(*host, *device, StreamDirection::output);
    }
    // 14./15. Cells.
    auto output_enabled =
        std::make_shared<std::atomic<std::uint8_t>>(options.output_enabled == OnOff::off ? 0 : 1);
    auto output_channel_spec = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto bus_layout_index = std::make_shared<std::atomic<std::uint64_t>>(layout_index);
    auto max_block = std::make_shared<std::atomic<std::uint64_t>>(bound);
    auto output_device_name = std::make_shared<DeviceNameCell>(start_name);
    store_channel_spec("--output-channels", options.output_channels, *output_channel_spec);
    // 16. The worker.
    auto w = std::make_shared<WorkerState>();
    w->host = host;
    w->handles = OutputHandles{shared,
                               event_queue,
                               state_mailbox,
                               input.input_ring,
                               input.mic_active,
                               output_enabled,
                               input.input_channel_spec,
                               output_channel_spec,
                               transport};
    w->output_device_name = output_device_name;
    w->bus_layout_index = bus_layout_index;
    w->output_channel_count = input.output_channel_count;
    w->max_block = max_block;
    w->mic_channels = input.mic_channels;
    w->layouts = layouts;
    w->config = config;
    w->format = d.format;
    w->layout = layout;
    w->stream_name = plugin.name;
    auto channel = std::make_shared<OutputRequestChannel>();
    OutputRequestSender sender(channel);
    auto report = std::make_shared<StartReport>();
    try {
        std::thread(worker_run, w, channel, start_name, report).detach();
    } catch (const std::system_error& e) {
        return AudioError{AudioErrorKind::thread_failed,
                          fmt::format("could not spawn output worker: {}", e.what())};
    }
    // 17. The first report.
    {
        std::unique_lock<std::mutex> lock(report->mutex);
        report->cv.wait(lock, [&] { return report->done; });
        if (report->error) {
            return *report->error;
        }
    }
    // 18.
    if (output_enabled->load() == 0 && verbose()) {
        eprint(
            "Output: muted at launch - toggle from the Plugin menu or pass --output-enabled on\n");
    }
    AudioSession s{
        .plugin = shared,
        .event_queue = event_queue,
        .state_mailbox = state_mailbox,
        .transport = transport,
        .sample_rate = rate,
        .channels = config.channels,
        .takes_input = layout.input_total > 0,
        .output_enabled = output_enabled,
        .output_channel_spec = output_channel_spec,
        .bus_layout_index = bus_layout_index,
        .output_device_name = output_device_name,
        .output_requests = std::move(sender),
        .input = std::move(input),
        .output_worker_ended = w->ended,
        .output_status = w->status,
    };
    return s;
}

}  // namespace quelm_standalone
