#pragma once
// An audio host whose devices, configurations and stream failures a test
// sets up; streams never call back by themselves (the test drives them).

#include <quelm-standalone/audio_host.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quelm_standalone_test {

class FakeAudioHost final : public quelm_standalone::AudioHost {
public:
    struct Device {
        quelm_standalone::AudioDevice info;
        std::vector<std::uint16_t> channel_counts;  // offered output channel counts
        std::optional<std::string> config_error;    // default configuration fails
        std::optional<std::string> build_error;     // stream build fails
        std::optional<std::string> play_error;      // stream start fails
        std::uint32_t delivered_frames = 0;         // 0: the requested size (or 512)
    };

    // Adds an output device with `channels` channels at `rate`. Names may
    // repeat: each device keeps an id of its own, which streams are built by.
    Device& add_output(const std::string& name, std::uint16_t channels, std::uint32_t rate,
                       bool is_default = false);
    // Changes a device (every device of that name) while streams may be
    // built on another thread.
    void configure(const std::string& name, const std::function<void(Device&)>& change);
    void remove(const std::string& name);

    quelm_standalone::HostResult<std::vector<quelm_standalone::AudioDevice>> devices() override;
    std::optional<quelm_standalone::AudioDevice> default_device(
        quelm_standalone::StreamDirection d) override;
    quelm_standalone::HostResult<quelm_standalone::DeviceConfig> default_config(
        const quelm_standalone::AudioDevice& device, quelm_standalone::StreamDirection d) override;
    quelm_standalone::HostResult<std::vector<quelm_standalone::ConfigRange>> supported_configs(
        const quelm_standalone::AudioDevice& device, quelm_standalone::StreamDirection d) override;
    quelm_standalone::HostResult<std::unique_ptr<quelm_standalone::AudioStream>> build_stream(
        const quelm_standalone::AudioDevice& device, quelm_standalone::StreamDirection d,
        const quelm_standalone::StreamConfig& config,
        std::unique_ptr<quelm_standalone::StreamCallback> callback,
        std::string_view stream_name) override;

    // The running output stream, if any.
    struct Running {
        std::string device;
        std::uint32_t device_id = 0;
        quelm_standalone::StreamConfig config;
        std::string stream_name;
    };
    std::optional<Running> running_output();
    // Runs one block through the running output stream's callback; false
    // when none runs.
    bool run_output_block(std::vector<float>& buffer);
    int streams_built() const { return streams_built_.load(); }
    // The running output stream dies as a vanished server's would: no more
    // blocks, and stopped() gives `reason`. False when none runs.
    bool stop_output(const std::string& reason);
    // The backend's block size changes to `frames` under the running output
    // stream, as a JACK period change does: no more blocks, and
    // block_size_changed() answers true; every stream built from now on
    // delivers `frames`. False when none runs.
    bool change_block_size(std::uint32_t frames);

private:
    friend class FakeStream;
    Device* find(const quelm_standalone::AudioDevice& device);  // by id; caller holds mutex_
    std::mutex mutex_;
    std::vector<Device> devices_;
    std::uint32_t next_id_ = 0;
    struct Live {
        Running running;
        quelm_standalone::StreamCallback* callback = nullptr;
        bool playing = false;
        std::optional<std::string> stopped;
        bool block_size_changed = false;
    };
    std::map<const void*, Live> live_;
    // Ends the playing output stream (false when none plays), marking how.
    bool end_output(const std::function<void(Live&)>& mark);
    std::atomic<int> streams_built_{0};
};

}  // namespace quelm_standalone_test
