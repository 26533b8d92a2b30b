/*
 * Fakes an audio host in memory, so tests can add, alter and remove devices and drive streams by
 * hand. Building a stream checks the request against its device, then records the stream in a
 * table under its own address. Playing marks that entry, and the output calls act on the first
 * entry so marked. Ending a stream leaves its entry in place, where the stream reads back why it
 * ended, until its destructor erases it. Device list and table share one mutex, which is not
 * recursive.
 */
#include "fake_audio_host.hpp"

#include <algorithm>

namespace qs = quelm_standalone;

namespace quelm_standalone_test {

// Keeps its state that can change in the host's table, not in itself, so the host must outlive it.
class FakeStream final : public qs::AudioStream {
public:
    FakeStream(FakeAudioHost& host, std::unique_ptr<qs::StreamCallback> cb, std::uint32_t frames,
               std::optional<std::string> play_error)
        : host_(host),
          callback_(std::move(cb)),
          frames_(frames),
          play_error_(std::move(play_error)) {}
    // The entry goes first, under the lock; the callback is destroyed only after this body.
    // run_output_block therefore never finds an entry whose callback is already gone.
    ~FakeStream() override {
        std::lock_guard<std::mutex> lock(host_.mutex_);
        host_.live_.erase(this);
    }
    std::uint32_t block_frames() const override { return frames_; }
    qs::HostStatus play() override {
        // A configured failure returns before the entry is touched, so the stream stays not
        // playing.
        if (play_error_) {
            return qs::AudioError{qs::AudioErrorKind::stream_failed, *play_error_};
        }
        std::lock_guard<std::mutex> lock(host_.mutex_);
        host_.live_[this].playing = true;
        return std::monostate{};
    }
    qs::StreamCallback* callback() { return callback_.get(); }
    std::optional<std::string> stopped() override {
        std::lock_guard<std::mutex> lock(host_.mutex_);
        return host_.live_[this].stopped;
    }
    bool block_size_changed() const override {
        std::lock_guard<std::mutex> lock(host_.mutex_);
        // A lookup with find adds no entry, and a missing one reads as false.
        const auto live = host_.live_.find(this);
        return live != host_.live_.end() && live->second.block_size_changed;
    }

private:
    FakeAudioHost& host_;
    std::unique_ptr<qs::StreamCallback> callback_;
    std::uint32_t frames_;
    std::optional<std::string> play_error_;
};

FakeAudioHost::Device& FakeAudioHost::add_output(const std::string& name, std::uint16_t channels,
                                                 std::uint32_t rate, bool is_default) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device d;
    d.info.id = next_id_++;
    d.info.name = name;
    d.info.output_channels = channels;
    d.info.sample_rates = {rate};
    d.info.preferred_rate = rate;
    d.info.is_default_output = is_default;
    // Lists each count from 1 up, so 2 channels give 1 and 2, and 0 channels give none.
    for (std::uint16_t c = 1; c <= channels; ++c) {
        d.channel_counts.push_back(c);
    }
    devices_.push_back(d);
    return devices_.back();
}

// Takes no lock itself: the caller must hold the mutex for as long as it uses the pointer.
// Matching is by id, so a device removed and added again under the same name is not found through
// its old description.
FakeAudioHost::Device* FakeAudioHost::find(const qs::AudioDevice& device) {
    for (Device& d : devices_) {
        if (d.info.id == device.id) {
            return &d;
        }
    }
    return nullptr;
}

void FakeAudioHost::configure(const std::string& name, const std::function<void(Device&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Device& d : devices_) {
        if (d.info.name == name) {
            // Runs under the lock, so the change must not call back into a host method that locks.
            // Each device with this name is changed.
            change(d);
        }
    }
}

void FakeAudioHost::remove(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the device list shrinks; streams already built on the device keep their entries and go
    // on playing.
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                  [&](const Device& d) { return d.info.name == name; }),
                   devices_.end());
}

qs::HostResult<std::vector<qs::AudioDevice>> FakeAudioHost::devices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<qs::AudioDevice> out;
    for (const Device& d : devices_) {
        out.push_back(d.info);
    }
    return out;
}

std::optional<qs::AudioDevice> FakeAudioHost::default_device(qs::StreamDirection d) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Device& dev : devices_) {
        // With several defaults set, the one earliest in the list wins.
        if (d == qs::StreamDirection::output && dev.info.is_default_output) {
            return dev.info;
        }
        if (d == qs::StreamDirection::input && dev.info.is_default_input) {
            return dev.info;
        }
    }
    return std::nullopt;
}

qs::HostResult<qs::DeviceConfig> FakeAudioHost::default_config(const qs::AudioDevice& device,
                                                               qs::StreamDirection) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* d = find(device);
    if (d == nullptr) {
        return qs::AudioError{qs::AudioErrorKind::no_device, "device gone"};
    }
    if (d->config_error) {
        return qs::AudioError{qs::AudioErrorKind::config_unavailable, *d->config_error};
    }
    qs::DeviceConfig c;
    c.channels = static_cast<std::uint16_t>(d->info.output_channels);
    c.sample_rate = d->info.preferred_rate;
    return c;
}

qs::HostResult<std::vector<qs::ConfigRange>> FakeAudioHost::supported_configs(
    const qs::AudioDevice& device, qs::StreamDirection) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* d = find(device);
    if (d == nullptr) {
        return qs::AudioError{qs::AudioErrorKind::no_device, "device gone"};
    }
    std::vector<qs::ConfigRange> out;
    for (const std::uint16_t c : d->channel_counts) {
        for (const std::uint32_t r : d->info.sample_rates) {
            // Each rate becomes a range that starts and ends at itself: counts 1 and 2 at 48000
            // give two ranges.
            out.push_back({c, r, r});
        }
    }
    return out;
}

qs::HostResult<std::unique_ptr<qs::AudioStream>> FakeAudioHost::build_stream(
    const qs::AudioDevice& device, qs::StreamDirection, const qs::StreamConfig& config,
    std::unique_ptr<qs::StreamCallback> callback, std::string_view stream_name) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* d = find(device);
    if (d == nullptr) {
        return qs::AudioError{qs::AudioErrorKind::no_device, "device gone"};
    }
    if (d->build_error) {
        return qs::AudioError{qs::AudioErrorKind::stream_failed, *d->build_error};
    }
    if (std::find(d->info.sample_rates.begin(), d->info.sample_rates.end(), config.sample_rate) ==
        d->info.sample_rates.end()) {
        return qs::AudioError{qs::AudioErrorKind::stream_failed,
                              std::string("rate not supported by ") + *d->info.name};
    }
    if (config.channels > d->info.output_channels) {
        return qs::AudioError{qs::AudioErrorKind::stream_failed, "too many channels"};
    }
    ++streams_built_;
    // A non-zero size set on the device overrides the request: 480 set and 256 asked gives 480.
    // With 0 set, the request holds, or 512 if there is none.
    const std::uint32_t frames =
        d->delivered_frames != 0 ? d->delivered_frames : config.buffer_frames.value_or(512);
    // Taken before the move below, which leaves the unique_ptr empty. The stream owns the
    // callback; the table only borrows it.
    qs::StreamCallback* cb = callback.get();
    auto stream = std::make_unique<FakeStream>(*this, std::move(callback), frames, d->play_error);
    live_[stream.get()] = Live{Running{*d->info.name, d->info.id, config, std::string(stream_name)},
                               cb, false, std::nullopt, false};
    return std::unique_ptr<qs::AudioStream>(std::move(stream));
}

std::optional<FakeAudioHost::Running> FakeAudioHost::running_output() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, live] : live_) {
        if (live.playing) {
            return live.running;
        }
    }
    return std::nullopt;
}

bool FakeAudioHost::run_output_block(std::vector<float>& buffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [key, live] : live_) {
        if (live.playing) {
            // The callback runs with the mutex held, so it must not call the host or its stream's
            // locking methods.
            live.callback->on_audio(buffer.data(), buffer.size());
            return true;
        }
    }
    return false;
}

bool FakeAudioHost::end_output(const std::function<void(Live&)>& mark) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [stream, live] : live_) {
        if (live.playing) {
            // Clearing this lets the next output call pass over the stream, while the entry stays
            // for the mark to be read.
            live.playing = false;
            mark(live);
            return true;
        }
    }
    return false;
}

bool FakeAudioHost::stop_output(const std::string& reason) {
    return end_output([&](Live& live) { live.stopped = reason; });
}

// Streams built later get the new size even when nothing is playing and this returns false; an
// existing stream still reports its old one.
bool FakeAudioHost::change_block_size(std::uint32_t frames) {
    {
        // The inner scope frees the mutex before end_output locks it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        for (Device& d : devices_) {
            d.delivered_frames = frames;
        }
    }
    return end_output([](Live& live) { live.block_size_changed = true; });
}

}  // namespace quelm_standalone_test
