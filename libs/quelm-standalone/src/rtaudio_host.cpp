// The RtAudio facade: the only code that knows RtAudio, alsa-lib's error
// printer and the JACK probe.
//
// Provides: the API choice (once per process), device enumeration without
// our own JACK clients, default and supported configurations derived from
// the device info (RtAudio has no config queries), 32-bit float streams.
// Leaves out: duplex streams, runtime API changes.

#include <quelm-standalone/audio_host.hpp>

#include "jack_probe.hpp"

#include <alsa/error.h>
#include <jack/jack.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace quelm_standalone {

std::string_view sample_format_name(SampleFormat f) {
    switch (f) {
        case SampleFormat::I8:
            return "I8";
        case SampleFormat::I16:
            return "I16";
        case SampleFormat::I24:
            return "I24";
        case SampleFormat::I32:
            return "I32";
        case SampleFormat::I64:
            return "I64";
        case SampleFormat::U8:
            return "U8";
        case SampleFormat::U16:
            return "U16";
        case SampleFormat::U24:
            return "U24";
        case SampleFormat::U32:
            return "U32";
        case SampleFormat::U64:
            return "U64";
        case SampleFormat::F32:
            return "F32";
        case SampleFormat::F64:
            return "F64";
    }
    return "F32";
}

namespace {

void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}
void silent_jack_message(const char*) {}

// JACK when a server answers (never starting one), else PulseAudio when its
// socket is there, else ALSA.
RtAudio::Api choose_api() {
    snd_lib_error_set_handler(&silent_alsa_error);
    jack_set_error_function(&silent_jack_message);
    jack_set_info_function(&silent_jack_message);
    if (detail::jack_server_answer() == detail::JackAnswer::answered) {
        return RtAudio::UNIX_JACK;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    if (std::getenv("PULSE_SERVER") != nullptr) {
        return RtAudio::LINUX_PULSE;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        if (fs::exists(fs::path(runtime) / "pulse" / "native", ec)) {
            return RtAudio::LINUX_PULSE;
        }
    }
    return RtAudio::LINUX_ALSA;
}

class RtStream;

// RtAudio's error callback carries no user data; one output and one input
// stream exist at a time, so each direction routes to its current stream.
std::atomic<RtStream*> g_error_target[2] = {nullptr, nullptr};

void route_error(StreamDirection d, RtAudioError::Type type, const std::string& text);
void output_error_callback(RtAudioError::Type type, const std::string& text) {
    route_error(StreamDirection::output, type, text);
}
void input_error_callback(RtAudioError::Type type, const std::string& text) {
    route_error(StreamDirection::input, type, text);
}

// Our own JACK clients show up as devices while their streams run; they are
// left out of every list and lookup. JACK renames a second client with the
// same name as "name-NN".
bool is_own_client(const std::set<std::string>& own, const std::string& name) {
    for (const std::string& o : own) {
        if (name == o) {
            return true;
        }
        if (name.size() > o.size() + 1 && name.compare(0, o.size(), o) == 0 &&
            name[o.size()] == '-' &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(o.size() + 1), name.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

// The stream names of this process, shared by every host instance, so that
// a listing host leaves out the streams another instance opened.
struct OwnNames {
    std::mutex mutex;
    std::set<std::string> names;
};

class RtAudioHost final : public AudioHost {
public:
    RtAudioHost() : api_(choose_api()), own_(std::make_shared<OwnNames>()) {
        // RtAudio writes some lines to std::cerr whatever showWarnings says
        // (its JACK shutdown notice among them); the runner reports what
        // matters in its own words, and nothing of ours writes to std::cerr.
        std::cerr.rdbuf(nullptr);
    }
    RtAudioHost(RtAudio::Api api, std::shared_ptr<OwnNames> own)
        : api_(api), own_(std::move(own)) {}
    std::shared_ptr<OwnNames> own_names() const { return own_; }

    HostResult<std::vector<AudioDevice>> devices() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return enumerate();
    }

    std::optional<AudioDevice> default_device(StreamDirection d) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto listed = enumerate();
        if (!listed) {
            return std::nullopt;
        }
        const auto& all = listed.value();
        for (const AudioDevice& dev : all) {
            const bool is_default =
                d == StreamDirection::output ? dev.is_default_output : dev.is_default_input;
            if (is_default && dev.supports(d)) {
                return dev;
            }
        }
        // RtAudio reports index 0 as default even when it is not marked;
        // take the first device of the direction then.
        for (const AudioDevice& dev : all) {
            if (dev.supports(d)) {
                return dev;
            }
        }
        return std::nullopt;
    }

    HostResult<DeviceConfig> default_config(const AudioDevice& device, StreamDirection d) override {
        const std::uint32_t max =
            d == StreamDirection::output ? device.output_channels : device.input_channels;
        if (max == 0) {
            return AudioError{AudioErrorKind::config_unavailable,
                              std::string("the device has no ") +
                                  (d == StreamDirection::output ? "output" : "input") +
                                  " channels"};
        }
        std::uint32_t rate = device.preferred_rate;
        if (rate == 0 && !device.sample_rates.empty()) {
            rate = *std::max_element(device.sample_rates.begin(), device.sample_rates.end());
        }
        if (rate == 0) {
            return AudioError{AudioErrorKind::config_unavailable,
                              "the device reports no sample rate"};
        }
        DeviceConfig c;
        c.channels = static_cast<std::uint16_t>(std::min<std::uint32_t>(max, 65535));
        c.sample_rate = rate;
        c.format = SampleFormat::F32;  // RtAudio converts to what the device takes
        return c;
    }

    HostResult<std::vector<ConfigRange>> supported_configs(const AudioDevice& device,
                                                           StreamDirection d) override {
        const std::uint32_t max =
            d == StreamDirection::output ? device.output_channels : device.input_channels;
        std::vector<ConfigRange> out;
        std::vector<std::uint32_t> rates = device.sample_rates;
        if (rates.empty() && device.preferred_rate != 0) {
            rates.push_back(device.preferred_rate);
        }
        for (std::uint32_t ch = 1; ch <= std::min<std::uint32_t>(max, 65535); ++ch) {
            for (const std::uint32_t r : rates) {
                out.push_back({static_cast<std::uint16_t>(ch), r, r});
            }
        }
        return out;
    }

    HostResult<std::unique_ptr<AudioStream>> build_stream(const AudioDevice& device,
                                                          StreamDirection d,
                                                          const StreamConfig& config,
                                                          std::unique_ptr<StreamCallback> callback,
                                                          std::string_view stream_name) override;

    std::mutex& mutex() { return mutex_; }
    RtAudio::Api api() const { return api_; }

private:
    // Caller holds mutex_. JACK devices are clients, and a client that
    // closes between the count and the per-device queries shifts every later
    // index: such a pass fails, comes back unprobed or inconsistent, and
    // is repeated.
    HostResult<std::vector<AudioDevice>> enumerate() {
        HostResult<std::vector<AudioDevice>> result = std::vector<AudioDevice>{};
        // About one second in all: a JACK server closing a client with
        // connections can refuse new clients for a while.
        int pause_ms = 10;
        for (int attempt = 0; attempt < 9; ++attempt) {
            bool complete = true;
            result = enumerate_once(complete);
            if (complete) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
            pause_ms = std::min(pause_ms * 2, 200);
        }
        return result;
    }

    HostResult<std::vector<AudioDevice>> enumerate_once(bool& complete) {
        std::vector<AudioDevice> out;
        std::set<std::string> own;
        {
            std::lock_guard<std::mutex> lock(own_->mutex);
            own = own_->names;
        }
        try {
            RtAudio audio(api_);
            audio.showWarnings(false);
            const unsigned count = audio.getDeviceCount();
            // The JACK backend counts through a temporary client, and a
            // server busy closing another client can refuse it: an empty
            // count is asked again there.
            if (count == 0 && api_ == RtAudio::UNIX_JACK) {
                complete = false;  // a JACK server always has its own client
            }
            std::map<std::string, std::uint32_t> named;
            for (unsigned i = 0; i < count; ++i) {
                RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
                AudioDevice dev;
                dev.id = i;
                if (info.probed && !info.name.empty()) {
                    if (is_own_client(own, info.name)) {
                        continue;
                    }
                    // RtAudio's JACK backend lists a client once per run of
                    // adjacent ports, so a client whose ports interleave
                    // with another's (two clients registering at once)
                    // shows twice. JACK keeps client names unique: the
                    // later entries are the same client again.
                    if (api_ == RtAudio::UNIX_JACK && named.count(info.name) != 0) {
                        continue;
                    }
                    dev.name = info.name;
                    dev.name_ordinal = named[info.name]++;
                }
                if (!info.probed) {
                    complete = false;
                    continue;
                }
                dev.output_channels = info.outputChannels;
                dev.input_channels = info.inputChannels;
                dev.sample_rates.assign(info.sampleRates.begin(), info.sampleRates.end());
                dev.preferred_rate = info.preferredSampleRate;
                dev.is_default_output = info.isDefaultOutput;
                dev.is_default_input = info.isDefaultInput;
                out.push_back(std::move(dev));
            }
            // A client that came or went during the pass shifts the indexes
            // without any error, and the count changes. (A name that shows
            // twice is no sign of it: see above for JACK; other backends
            // list identical devices under one name.)
            if (audio.getDeviceCount() != count) {
                complete = false;
            }
        } catch (const RtAudioError& e) {
            complete = false;
            return AudioError{AudioErrorKind::enumeration_failed, e.getMessage()};
        }
        return out;
    }

    friend class RtStream;
    friend class JackInputStream;
    RtAudio::Api api_;
    std::mutex mutex_;
    std::shared_ptr<OwnNames> own_;
};

// The words of RtAudio 5.2's JACK warning when the server's period changed
// under a running stream.
constexpr std::string_view k_jack_period_changed = "JACK buffer size has changed";

class RtStream final : public AudioStream {
public:
    RtStream(RtAudioHost& host, StreamDirection d, std::unique_ptr<StreamCallback> callback)
        : host_(host), direction_(d), callback_(std::move(callback)), audio_(host.api()) {
        audio_.showWarnings(false);
    }

    ~RtStream() override {
        {
            std::lock_guard<std::mutex> lock(host_.mutex());
            try {
                if (audio_.isStreamRunning()) {
                    // A stream that the server no longer runs never drains,
                    // and RtAudio's stop waits for that drain for good.
                    if (block_size_changed_.load(std::memory_order_acquire)) {
                        audio_.abortStream();
                    } else {
                        audio_.stopStream();
                    }
                }
            } catch (const RtAudioError&) {
            }
            try {
                if (audio_.isStreamOpen()) {
                    audio_.closeStream();
                }
            } catch (const RtAudioError&) {
            }
        }
        RtStream* expected = this;
        g_error_target[static_cast<int>(direction_)].compare_exchange_strong(expected, nullptr);
    }

    std::optional<std::string> open(const AudioDevice& device, const StreamConfig& config,
                                    std::string_view name) {
        std::lock_guard<std::mutex> lock(host_.mutex());
        {
            std::lock_guard<std::mutex> own_lock(host_.own_->mutex);
            host_.own_->names.insert(std::string(name));
        }
        // Indexes hold for one enumeration only, and under JACK clients of
        // other programs come and go at any time, shifting every later
        // index. So the open is checked against the device's name on this
        // object afterwards, and an open that landed on another device is
        // undone and repeated with the index found again by the name. The
        // first try takes the index of the enumeration the device came from
        // (on this host, a moment ago): looking it up again before the open
        // too would cost a JACK client per device, and a stream rebuilt
        // after a period change waits for those.
        std::string last_error = "the stream did not open";
        int pause_ms = 10;
        constexpr int k_attempts = 8;
        for (int attempt = 0; attempt < k_attempts; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                pause_ms = std::min(pause_ms * 2, 200);
            }
            std::optional<unsigned> index = device.name && attempt > 0
                                                ? find_index(*device.name, device.name_ordinal)
                                                : device.id;
            if (!index) {
                last_error = "the device '" + *device.name + "' is no longer available";
                continue;
            }
            try {
                RtAudio::StreamParameters params;
                params.deviceId = *index;
                params.nChannels = config.channels;
                params.firstChannel = 0;
                RtAudio::StreamOptions options;
                options.streamName = std::string(name);
                // Without a fixed size ask for a moderate period: 0 means
                // "the smallest allowed" to some backends and gives xruns.
                frames_ = config.buffer_frames.value_or(512);
                channels_ = config.channels;
                g_error_target[static_cast<int>(direction_)].store(this, std::memory_order_release);
                const bool out = direction_ == StreamDirection::output;
                audio_.openStream(out ? &params : nullptr, out ? nullptr : &params, RTAUDIO_FLOAT32,
                                  config.sample_rate, &frames_, &RtStream::on_rt_audio, this,
                                  &options, out ? &output_error_callback : &input_error_callback);
                if (!audio_.isStreamOpen()) {
                    return last_error;
                }
                // On the last try the open stands: the name was at that
                // index just before it (this is never the first try).
                if (!device.name || attempt == k_attempts - 1 ||
                    find_index(*device.name, device.name_ordinal) == index) {
                    return std::nullopt;
                }
                audio_.closeStream();
                last_error = "the device list changed while the stream opened";
            } catch (const RtAudioError& e) {
                last_error = e.getMessage();
                // A stale index, or a JACK server too busy to take a new
                // client right now, is worth another try; a refused rate or
                // channel count stays refused.
                // Under JACK any refusal is also retried when the name no
                // longer sits at the index used: the open then probed
                // whatever client had moved there.
                const bool jack = host_.api() == RtAudio::UNIX_JACK;
                const bool transient =
                    jack &&
                    (last_error.find("connection error") != std::string::npos ||
                     last_error.find("device ID is invalid") != std::string::npos ||
                     (device.name && find_index(*device.name, device.name_ordinal) != index));
                if (e.getType() != RtAudioError::INVALID_USE && !transient) {
                    return last_error;
                }
            }
        }
        return last_error;
    }

    std::uint32_t block_frames() const override { return frames_; }

    HostStatus play() override {
        std::lock_guard<std::mutex> lock(host_.mutex());
        try {
            audio_.startStream();
        } catch (const RtAudioError& e) {
            return AudioError{AudioErrorKind::stream_failed, e.getMessage()};
        }
        if (!audio_.isStreamRunning()) {
            return AudioError{AudioErrorKind::stream_failed, "the stream did not start"};
        }
        started_ = true;
        return std::monostate{};
    }

    // RtAudio says nothing through the error callback when the JACK server
    // goes away: its shutdown handler closes the stream from a thread of its
    // own. A stream we started that is no longer open has met that fate.
    // Other backends end a stream only after an error that is not a
    // warning, which on_rt_error recorded.
    std::optional<std::string> stopped() override {
        if (failed_.load(std::memory_order_acquire)) {
            return std::string(failure_.data());
        }
        std::lock_guard<std::mutex> lock(host_.mutex());
        if (!started_ || audio_.isStreamRunning()) {
            return std::nullopt;
        }
        if (host_.api() == RtAudio::UNIX_JACK) {
            return std::string("the JACK server went away");
        }
        return std::string("the audio backend stopped it");
    }

    bool block_size_changed() const override {
        return block_size_changed_.load(std::memory_order_acquire);
    }

    void on_rt_error(RtAudioError::Type type, const std::string& text) {
        const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
        // RtAudio's JACK stream runs only at the period it opened with. At
        // another one it raises this warning and fails the server's process
        // call, and the server runs the client no more (its ports lose their
        // connections) while RtAudio still counts the stream as running.
        // The stream's owner builds it anew and tells the user in its own
        // words, so the warning itself is not passed on.
        if (warning && host_.api() == RtAudio::UNIX_JACK &&
            text.find(k_jack_period_changed) != std::string::npos) {
            block_size_changed_.store(true, std::memory_order_release);
            return;
        }
        if (!warning && !failed_.load(std::memory_order_relaxed)) {
            // Kept in place: this may run on the backend's stream thread.
            const std::size_t n = std::min(text.size(), failure_.size() - 1);
            std::copy_n(text.data(), n, failure_.data());
            failure_[n] = '\0';
            failed_.store(true, std::memory_order_release);
        }
        callback_->on_error(text, warning);
    }

private:
    // The index of the `ordinal`-th probed device named `name`, now. Asked
    // of a separate object: once a stream is open, every warning of the
    // stream's own object goes to its error callback and would print as a
    // stream error.
    std::optional<unsigned> find_index(const std::string& name, std::uint32_t ordinal) {
        try {
            RtAudio probe(host_.api());
            probe.showWarnings(false);
            const unsigned count = probe.getDeviceCount();
            std::uint32_t seen = 0;
            for (unsigned i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo info = probe.getDeviceInfo(i);
                if (info.probed && info.name == name && seen++ == ordinal) {
                    return i;
                }
            }
        } catch (const RtAudioError&) {
        }
        return std::nullopt;
    }

    static int on_rt_audio(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus,
                           void* user) {
        auto* self = static_cast<RtStream*>(user);
        void* buffer = self->direction_ == StreamDirection::output ? out : in;
        if (buffer != nullptr) {
            self->callback_->on_audio(static_cast<float*>(buffer),
                                      static_cast<std::size_t>(frames) * self->channels_);
        }
        return 0;
    }

    RtAudioHost& host_;
    StreamDirection direction_;
    std::unique_ptr<StreamCallback> callback_;
    RtAudio audio_;
    unsigned int frames_ = 0;
    unsigned int channels_ = 0;
    bool started_ = false;  // under the host's mutex
    std::atomic<bool> failed_{false};
    std::atomic<bool> block_size_changed_{false};
    std::array<char, 256> failure_{};
};

void route_error(StreamDirection d, RtAudioError::Type type, const std::string& text) {
    RtStream* stream = g_error_target[static_cast<int>(d)].load(std::memory_order_acquire);
    if (stream != nullptr) {
        stream->on_rt_error(type, text);
    }
}

// The microphone under JACK, as a plain JACK client: RtAudio's JACK stream
// calls back before it copies the ports' input, so every input block would
// reach the callback one period late. This client hands the input to the
// callback in the cycle it arrives, as the output client runs in the same
// cycle. Its ports and its name are those RtAudio would give ("inport N").
class JackInputStream final : public AudioStream {
public:
    JackInputStream(RtAudioHost& host, std::unique_ptr<StreamCallback> callback)
        : host_(host), callback_(std::move(callback)) {}

    ~JackInputStream() override {
        std::lock_guard<std::mutex> lock(host_.mutex());
        if (client_ != nullptr) {
            if (active_) {
                jack_deactivate(client_);
            }
            jack_client_close(client_);
        }
    }

    std::optional<std::string> open(const AudioDevice& device, const StreamConfig& config,
                                    std::string_view name) {
        std::lock_guard<std::mutex> lock(host_.mutex());
        {
            std::lock_guard<std::mutex> own_lock(host_.own_->mutex);
            host_.own_->names.insert(std::string(name));
        }
        if (!device.name) {
            return std::string("the device's name cannot be read");
        }
        device_ = *device.name;
        jack_status_t status{};
        client_ = jack_client_open(std::string(name).c_str(), JackNoStartServer, &status);
        if (client_ == nullptr) {
            return std::string("the JACK server refused a new client");
        }
        const jack_nframes_t rate = jack_get_sample_rate(client_);
        if (rate != config.sample_rate) {
            return "the requested sample rate (" + std::to_string(config.sample_rate) +
                   ") is different than the JACK server rate (" + std::to_string(rate) + ")";
        }
        if (config.channels == 0) {
            return std::string("no channels requested");
        }
        for (std::uint16_t i = 0; i < config.channels; ++i) {
            jack_port_t* port = jack_port_register(client_, ("inport " + std::to_string(i)).c_str(),
                                                   JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (port == nullptr) {
                return std::string("could not register the input ports");
            }
            ports_.push_back(port);
        }
        channels_ = config.channels;
        interleaved_.assign(static_cast<std::size_t>(k_chunk) * channels_, 0.0f);
        port_buffers_.assign(channels_, nullptr);
        jack_set_process_callback(client_, &JackInputStream::on_process, this);
        jack_on_shutdown(client_, &JackInputStream::on_shutdown, this);
        return std::nullopt;
    }

    std::uint32_t block_frames() const override {
        return client_ != nullptr ? jack_get_buffer_size(client_) : 0;
    }

    HostStatus play() override {
        std::lock_guard<std::mutex> lock(host_.mutex());
        if (jack_activate(client_) != 0) {
            return AudioError{AudioErrorKind::stream_failed,
                              "the JACK server did not activate the client"};
        }
        active_ = true;
        // The device's own output ports, in their order, feed ours.
        std::vector<std::string> sources;
        if (const char** all =
                jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
            const std::string prefix = device_ + ":";
            for (const char** p = all; *p != nullptr; ++p) {
                if (std::string_view(*p).substr(0, prefix.size()) == prefix) {
                    sources.emplace_back(*p);
                }
            }
            jack_free(all);
        }
        if (sources.empty()) {
            return AudioError{AudioErrorKind::stream_failed,
                              "the device '" + device_ + "' has no output ports"};
        }
        for (std::size_t i = 0; i < ports_.size() && i < sources.size(); ++i) {
            (void)jack_connect(client_, sources[i].c_str(), jack_port_name(ports_[i]));
        }
        return std::monostate{};
    }

    std::optional<std::string> stopped() override {
        if (gone_.load(std::memory_order_acquire)) {
            return std::string("the JACK server went away");
        }
        return std::nullopt;
    }

private:
    // Frames handed over per call; longer periods arrive in several calls.
    static constexpr jack_nframes_t k_chunk = 8192;

    static int on_process(jack_nframes_t frames, void* self_ptr) {
        auto* self = static_cast<JackInputStream*>(self_ptr);
        const std::size_t c = self->channels_;
        for (std::size_t ch = 0; ch < c; ++ch) {
            self->port_buffers_[ch] =
                static_cast<const float*>(jack_port_get_buffer(self->ports_[ch], frames));
        }
        jack_nframes_t cycle_frames = 0;
        jack_time_t cycle_start = 0;
        jack_time_t next_start = 0;
        float period = 0.0f;
        const bool timed = jack_get_cycle_times(self->client_, &cycle_frames, &cycle_start,
                                                &next_start, &period) == 0;
        if (timed) {
            self->callback_->cycle_begin(next_start, &jack_clock);
        }
        for (jack_nframes_t done = 0; done < frames;) {
            const jack_nframes_t n = std::min(k_chunk, frames - done);
            float* out = self->interleaved_.data();
            for (jack_nframes_t i = 0; i < n; ++i) {
                for (std::size_t ch = 0; ch < c; ++ch) {
                    out[i * c + ch] = self->port_buffers_[ch][done + i];
                }
            }
            self->callback_->on_audio(out, static_cast<std::size_t>(n) * c);
            done += n;
        }
        if (timed) {
            self->callback_->cycle_end();
        }
        return 0;
    }

    // The server's clock, which the cycle times are measured on; needs no
    // client, so the output stream's callback may read it.
    static std::uint64_t jack_clock() noexcept { return jack_get_time(); }

    static void on_shutdown(void* self_ptr) {
        static_cast<JackInputStream*>(self_ptr)->gone_.store(true, std::memory_order_release);
    }

    RtAudioHost& host_;
    std::unique_ptr<StreamCallback> callback_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<const float*> port_buffers_;
    std::vector<float> interleaved_;
    std::size_t channels_ = 0;
    std::string device_;
    bool active_ = false;
    std::atomic<bool> gone_{false};
};

HostResult<std::unique_ptr<AudioStream>> RtAudioHost::build_stream(
    const AudioDevice& device, StreamDirection d, const StreamConfig& config,
    std::unique_ptr<StreamCallback> callback, std::string_view stream_name) {
    if (api_ == RtAudio::UNIX_JACK && d == StreamDirection::input) {
        auto input = std::make_unique<JackInputStream>(*this, std::move(callback));
        if (auto err = input->open(device, config, stream_name)) {
            return AudioError{AudioErrorKind::stream_failed, *err};
        }
        return std::unique_ptr<AudioStream>(std::move(input));
    }
    auto stream = std::make_unique<RtStream>(*this, d, std::move(callback));
    if (auto err = stream->open(device, config, stream_name)) {
        return AudioError{AudioErrorKind::stream_failed, *err};
    }
    return std::unique_ptr<AudioStream>(std::move(stream));
}

std::mutex g_host_mutex;
std::shared_ptr<AudioHost> g_host;

}  // namespace

std::shared_ptr<AudioHost> system_audio_host() {
    std::lock_guard<std::mutex> lock(g_host_mutex);
    if (!g_host) {
        g_host = std::make_shared<RtAudioHost>();
    }
    return g_host;
}

std::shared_ptr<AudioHost> listing_audio_host() {
    std::shared_ptr<AudioHost> system = system_audio_host();
    if (auto* rt = dynamic_cast<RtAudioHost*>(system.get())) {
        return std::make_shared<RtAudioHost>(rt->api(), rt->own_names());
    }
    return system;  // a test's host answers at once
}

void set_system_audio_host(std::shared_ptr<AudioHost> host) {
    std::lock_guard<std::mutex> lock(g_host_mutex);
    g_host = std::move(host);
}

}  // namespace quelm_standalone
