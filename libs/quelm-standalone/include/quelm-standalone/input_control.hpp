#pragma once
// Microphone capture: the thread "quelm-standalone-input" opens and closes
// the input stream on request, so that shortcuts and menus never wait for
// the audio library. The input stream's callback turns every device frame
// into an InputFrame and force-pushes it into the InputRing, which the
// output callback drains by the input routing.
//
// The stream runs at the output stream's rate or not at all: the frames are
// consumed at the output rate without resampling, so a stream at another
// rate would play at the wrong speed.

#include <quelm-standalone/audio_host.hpp>
#include <quelm-standalone/capture_ring.hpp>
#include <quelm-standalone/input_device_name.hpp>
#include <quelm-standalone/request_sender.hpp>
#include <quelm-standalone/standalone_options.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quelm_standalone {

struct InputRequest {
    // Open (true) or close (false) the microphone.
    struct SetMicEnabled {
        bool enabled = false;
    };
    // Use another input device (none = the default input device); reopens
    // at once when the microphone is requested on.
    struct SwitchDevice {
        std::optional<DeviceChoice> device;  // name and ordinal among equal names
    };
    std::variant<SetMicEnabled, SwitchDevice> request;
};

class InputRequestChannel;

// Sending end of the input control thread's channel; copies share it and the
// channel closes (the thread drops its stream and ends) when the last copy
// goes.
using InputRequestSender = RequestSender<InputRequest, InputRequestChannel>;
// Instantiated beside the channel (the channel is incomplete elsewhere).
extern template class RequestSender<InputRequest, InputRequestChannel>;

// What start_input_capture hands back (part of the AudioSession).
struct InputControl {
    InputRequestSender requests;
    // 1 while an input stream runs. Written only by the input control
    // thread; read by the output callback every block and by the menus.
    std::shared_ptr<std::atomic<std::uint8_t>> mic_active;
    // The input device in use or chosen.
    std::shared_ptr<DeviceNameCell> input_device_name;
    // Packed ChannelSpec of the microphone routing; Direct (0) at start.
    std::shared_ptr<std::atomic<std::uint64_t>> input_channel_spec;
    // An input device with a readable name was found at start.
    bool has_input_device = false;
    std::shared_ptr<InputRing> input_ring;
    // The output stream's channel count; the output side updates it on every
    // successful build, the input callback reads it once per call.
    std::shared_ptr<std::atomic<std::uint64_t>> output_channel_count;
    // Set once the input control thread has dropped its stream and ended;
    // a run that ends the process waits for it, so that JACK sees the
    // microphone's client leave.
    std::shared_ptr<const std::atomic<bool>> ended;
    // The running input stream's channel count, 0 without a stream; written
    // by the input control thread before mic_active.
    std::shared_ptr<std::atomic<std::uint64_t>> mic_channels;
};

// How many InputFrame slots carry the microphone: a one-channel device fills
// every meaningful slot, a larger one its own channels; at most 16, at most
// the output's channels; 0 without a device stream.
constexpr std::uint64_t mic_slots(std::uint64_t device_channels,
                                  std::uint64_t output_channels) noexcept {
    if (device_channels == 0) {
        return 0;
    }
    const std::uint64_t carried = device_channels == 1 ? output_channels : device_channels;
    const std::uint64_t slots = carried < output_channels ? carried : output_channels;
    return slots < InputFrame::k_slots ? slots : InputFrame::k_slots;
}

// Creates the ring (max(1, floor(rate) / 10) frames), finds the input device
// (--input by exact name, else by substring; else the default input device),
// prints "Note: no input device found - input-enable will be a no-op.\n"
// when there is none, starts "quelm-standalone-input" and, when the
// microphone is on at launch, asks it to open. A --input that matches no
// device keeps that name, so no default microphone opens behind the user's
// back. The microphone is on at launch when options.input_enabled is on
// (the runner folds the plugin author's Defaults into it first). Under JACK
// the input stream's client is named "{plugin_name} input".
// [main-thread] & !realtime
InputControl start_input_capture(const StandaloneOptions& options, double output_sample_rate,
                                 std::uint16_t output_channels, std::string_view plugin_name);
// The same on a given audio host (audio start passes its own, so that a
// test's fake host serves the microphone too); none leaves the microphone
// without devices.
// [main-thread] & !realtime
InputControl start_input_capture(const StandaloneOptions& options, double output_sample_rate,
                                 std::uint16_t output_channels, std::string_view plugin_name,
                                 std::shared_ptr<AudioHost> host);

// Sends InputRequest::SetMicEnabled; a closed channel drops it.
// [main-thread] & !realtime
void request_mic_enabled(const InputRequestSender& sender, bool enabled);
// Sends InputRequest::SwitchDevice; a closed channel drops it. `ordinal`
// picks among devices named exactly `device` (0 for the first).
// [main-thread] & !realtime
void request_input_device(const InputRequestSender& sender, std::optional<std::string> device,
                          std::size_t ordinal = 0);

// Fills frames from one interleaved buffer of `frames` frames with
// `device_channels` channels, for `output_channels` meaningful slots (the
// live output_channel_count), and force-pushes each into the ring. Exposed
// for the stream facade and its tests.
// [audio-thread]
void push_input_frames(InputRing& ring, const float* interleaved, std::size_t frames,
                       std::size_t device_channels, std::uint64_t output_channels) noexcept;

}  // namespace quelm_standalone
