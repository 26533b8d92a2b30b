#pragma once
// The audio I/O system as the standalone host sees it: device enumeration,
// default and supported configurations, and streams that call back on the
// backend's thread. The RtAudio implementation (one API chosen per process:
// JACK when a server answers, else PulseAudio, else ALSA) is the only code
// that knows RtAudio; tests put a fake host in its place to make streams
// fail on demand.
//
// Provides: devices in enumeration order, default configuration derived from
// the device info, supported configurations, output and input streams.
// Leaves out: sample formats other than 32-bit float (the backend converts),
// duplex streams, latency queries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <quelm-core/result.hpp>

namespace quelm_standalone {

enum class StreamDirection : std::uint8_t { output, input };

// One device as enumerated. `name` is none when it cannot be read.
struct AudioDevice {
    std::uint32_t id = 0;  // backend index, valid for this host only
    std::optional<std::string> name;
    // Which of the enumerated devices of this name (0 for the first), so a
    // stream opens on that one of identical devices.
    std::uint32_t name_ordinal = 0;
    std::uint32_t output_channels = 0;  // maximum
    std::uint32_t input_channels = 0;   // maximum
    std::vector<std::uint32_t> sample_rates;
    std::uint32_t preferred_rate = 0;
    bool is_default_output = false;
    bool is_default_input = false;

    bool supports(StreamDirection d) const {
        return d == StreamDirection::output ? output_channels > 0 : input_channels > 0;
    }
};

// The library's format names; the host always asks for 32-bit float.
enum class SampleFormat : std::uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64 };
std::string_view sample_format_name(SampleFormat f);

struct BufferRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
};

// A device's default configuration in one direction.
struct DeviceConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<BufferRange> buffer_range;  // none when unknown
    SampleFormat format = SampleFormat::F32;
};

// One supported configuration range: a channel count and a rate range.
struct ConfigRange {
    std::uint16_t channels = 0;
    std::uint32_t min_rate = 0;
    std::uint32_t max_rate = 0;
};

// What a stream is opened with.
struct StreamConfig {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::optional<std::uint32_t> buffer_frames;  // none = the device default
};

// What went wrong in the audio system; `message` is the text the runner
// prints (the backend's own words where it gave some).
enum class AudioErrorKind : std::uint8_t {
    enumeration_failed,  // the device list could not be had
    no_device,           // no device matches, or the system has no default
    config_unavailable,  // a device's configuration could not be read
    stream_failed,       // a stream could not be built or started
    thread_failed,       // a worker thread could not start or ended early
    out_of_memory,       // the buffers could not be had
};

struct AudioError {
    AudioErrorKind kind = AudioErrorKind::stream_failed;
    std::string message;
};

template <class T>
using HostResult = quelm_core::Result<T, AudioError>;
// A step that has no value besides having worked.
using HostStatus = quelm_core::Result<std::monostate, AudioError>;

// The callbacks of one stream, owned by the stream; dropping the stream
// destroys them after the last call has returned.
class StreamCallback {
public:
    virtual ~StreamCallback() = default;
    // Interleaved 32-bit float samples: the buffer to fill (output) or the
    // captured samples (input). `count` counts samples, not frames.
    // [audio-thread]
    virtual void on_audio(float* samples, std::size_t count) = 0;
    // A stream error reported by the backend while the stream runs; a
    // warning (an xrun) leaves the stream running.
    // [audio-thread]
    virtual void on_error(std::string_view message, bool warning) = 0;
    // Where every stream of the backend runs in one server cycle (JACK):
    // before a cycle's on_audio calls, the time the next cycle starts on
    // `clock`; after them, cycle_end.
    // [audio-thread]
    virtual void cycle_begin(std::uint64_t next_cycle_start,
                             std::uint64_t (*clock)() noexcept) noexcept {
        (void)next_cycle_start;
        (void)clock;
    }
    // [audio-thread]
    virtual void cycle_end() noexcept {}
};

// A built stream. Dropping it stops it; no callback runs after the drop
// returns.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    // The frames per callback the backend really delivers (it may override
    // the requested buffer size, as JACK does).
    virtual std::uint32_t block_frames() const = 0;
    // Starts the callbacks.
    virtual HostStatus play() = 0;
    // Why the backend stopped the running stream on its own (the server
    // went away, a device error that ended it); none while it runs. The
    // stream's owner polls it; no callback runs once it answers.
    // [any-thread] & !realtime
    virtual std::optional<std::string> stopped() { return std::nullopt; }
    // True once the backend changed its block size under the running stream
    // and the stream cannot follow (a JACK period change): no callback runs
    // any more, but the backend is alive and a stream built anew runs at
    // the new size. The stream's owner polls it.
    // [any-thread]
    virtual bool block_size_changed() const { return false; }
};

class AudioHost {
public:
    virtual ~AudioHost() = default;

    // All devices in enumeration order; an error text when enumeration fails.
    // [any-thread] & !realtime
    virtual HostResult<std::vector<AudioDevice>> devices() = 0;
    // The default device of a direction, none when the system has none.
    // [any-thread] & !realtime
    virtual std::optional<AudioDevice> default_device(StreamDirection d) = 0;
    // [any-thread] & !realtime
    virtual HostResult<DeviceConfig> default_config(const AudioDevice& device,
                                                    StreamDirection d) = 0;
    // [any-thread] & !realtime
    virtual HostResult<std::vector<ConfigRange>> supported_configs(const AudioDevice& device,
                                                                   StreamDirection d) = 0;
    // Builds (does not start) a 32-bit float stream; `stream_name` names the
    // stream where the backend shows names (the JACK client).
    // [any-thread] & !realtime
    virtual HostResult<std::unique_ptr<AudioStream>> build_stream(
        const AudioDevice& device, StreamDirection d, const StreamConfig& config,
        std::unique_ptr<StreamCallback> callback, std::string_view stream_name) = 0;
};

// The process-wide host over RtAudio; created on first use. Its API is chosen
// once: JACK when a server answers without being started, else PulseAudio,
// else ALSA.
// [any-thread] & !realtime
std::shared_ptr<AudioHost> system_audio_host();

// A host for device lists on the main thread: the process-wide host's audio
// API and its own streams left out, but its own lock, so a listing never
// waits for a stream that the output worker or the microphone is opening.
// A host a test installed is returned as it is.
// [main-thread] & !realtime
std::shared_ptr<AudioHost> listing_audio_host();

// Replaces the process-wide host (tests install a fake before audio start).
void set_system_audio_host(std::shared_ptr<AudioHost> host);

}  // namespace quelm_standalone
