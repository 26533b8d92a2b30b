#pragma once
// MIDI input of the standalone runner: the thread "quelm-standalone-midi"
// keeps each of the plugin's MIDI input ports connected to the device the
// user asked for (by --midi-input or the MIDI Input menu), drops a device
// that disappears and reconnects it when it comes back. The MIDI backend
// calls back on its own thread for every incoming message; the message is
// filtered by the channel filter, decoded (midi_message.hpp) and force-pushed
// into the EventQueue, from which the output callback takes it at the next
// block.
//
// Backend: the ALSA sequencer when it opens, else JACK MIDI when a JACK
// server answers (no server is ever started), else no MIDI at all (every
// list is empty, ports stay unconnected). Ports of this program's own JACK
// clients are never listed.

#include <quelm-standalone/device_choice.hpp>
#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/midi_channel_filter.hpp>
#include <quelm-standalone/request_sender.hpp>
#include <quelm-standalone/standalone_options.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quelm-core/poison_mutex.hpp>

namespace quelm_standalone {

// Connect port `port` to the device `device` names (exact name first, the
// ordinal-th of equal names; else the substring rule of find_midi_port);
// none disconnects the port and leaves it unconnected.
struct MidiPortRequest {
    std::uint8_t port = 0;
    std::optional<DeviceChoice> device;
};

// One optional device per MIDI input port: the device connected to the
// port (name and ordinal among equal names), none while disconnected.
// Written by the MIDI thread, read by the menus for their check marks.
class MidiPortNames {
public:
    explicit MidiPortNames(std::size_t ports) : names_(ports) {}

    std::size_t size() const noexcept { return names_.size(); }

private:
    friend std::optional<DeviceChoice> midi_port_device(const MidiPortNames&, std::size_t);
    friend void set_midi_port_name(MidiPortNames&, std::size_t, std::optional<DeviceChoice>);

    mutable quelm_core::PoisonMutex mutex_;
    std::vector<std::optional<DeviceChoice>> names_;
};

// The device connected to a port; none for an index out of range, an
// unconnected port, or a lock whose previous holder failed.
// [any-thread] & !realtime
std::optional<DeviceChoice> midi_port_device(const MidiPortNames& names, std::size_t port);
// Its name only, on the same terms.
// [any-thread] & !realtime
std::optional<std::string> midi_port_device_name(const MidiPortNames& names, std::size_t port);
// Records a port's device; ignored for an index out of range or a broken lock.
// [any-thread] & !realtime
void set_midi_port_name(MidiPortNames& names, std::size_t port, std::optional<DeviceChoice> device);

class MidiRequestChannel;

// The sending end of the MIDI thread's request channel. Copies share it; the
// channel closes (and the thread ends) when the last copy goes.
using MidiRequestSender = RequestSender<MidiPortRequest, MidiRequestChannel>;
// Instantiated beside the channel (the channel is incomplete elsewhere).
extern template class RequestSender<MidiPortRequest, MidiRequestChannel>;

// What start_midi hands back to the run modes and the host window. Dropping
// it sets the stop flag; the MIDI thread notices within about a second,
// closes every connection and ends (nobody waits for it).
class MidiSession {
public:
    MidiSession(std::shared_ptr<std::atomic<std::uint8_t>> stop, MidiRequestSender requests,
                std::shared_ptr<MidiPortNames> port_names,
                std::shared_ptr<std::atomic<std::uint8_t>> channel_filter, std::size_t ports);
    ~MidiSession();
    MidiSession(MidiSession&&) noexcept = default;
    MidiSession& operator=(MidiSession&&) noexcept;
    MidiSession(const MidiSession&) = delete;
    MidiSession& operator=(const MidiSession&) = delete;

    // 0 while running; 1 asks the MIDI thread to end. Shared so that the
    // host window can end MIDI when it is released.
    const std::shared_ptr<std::atomic<std::uint8_t>>& stop_flag() const noexcept { return stop_; }
    const MidiRequestSender& requests() const noexcept { return requests_; }
    const std::shared_ptr<MidiPortNames>& port_names() const noexcept { return port_names_; }
    // MidiChannelFilter byte (255 = Omni); the MIDI Channel menu writes it.
    const std::shared_ptr<std::atomic<std::uint8_t>>& channel_filter() const noexcept {
        return channel_filter_;
    }
    // max(1, the plugin's declared MIDI input ports).
    std::size_t ports() const noexcept { return ports_; }
    // Set once the MIDI thread has closed its connections and ended (none
    // for a session made without start_midi); a run that ends the process
    // waits for it, so that JACK sees its clients leave.
    const std::shared_ptr<const std::atomic<bool>>& ended() const noexcept { return ended_; }
    void set_ended_flag(std::shared_ptr<const std::atomic<bool>> ended) {
        ended_ = std::move(ended);
    }

private:
    std::shared_ptr<std::atomic<std::uint8_t>> stop_;
    MidiRequestSender requests_;
    std::shared_ptr<MidiPortNames> port_names_;
    std::shared_ptr<std::atomic<std::uint8_t>> channel_filter_;
    std::size_t ports_;
    std::shared_ptr<const std::atomic<bool>> ended_;
};

// Starts MIDI input: the channel filter from --midi-channel (an invalid text
// runs as Omni, silently), one port per declared MIDI input (at least one),
// the i-th --midi-input name as port i's device (a notice on stderr when more
// names than ports were given), and the thread "quelm-standalone-midi".
// [main-thread] & !realtime
MidiSession start_midi(const StandaloneOptions& options, std::size_t declared_ports,
                       std::shared_ptr<EventQueue> event_queue);

// Sends a MidiPortRequest; a closed channel drops it silently. `ordinal`
// picks among devices named exactly `device` (0 for the first).
// [main-thread] & !realtime
void request_midi_port(const MidiRequestSender& sender, std::uint8_t port,
                       std::optional<std::string> device, std::size_t ordinal = 0);

// Does a port's name match a requested name: after full Unicode lower-casing
// of both, the port name contains the request (an empty request matches
// every port).
bool find_midi_port(std::string_view port_name, std::string_view requested);

// The names of all MIDI input ports of the backend in its order, leaving out
// unreadable names and this program's own ports.
// [main-thread] & !realtime
std::vector<std::string> midi_input_names();

// The --list-midi mode: "MIDI inputs\n", then "  {name}\n" per port or
// "  (none)\n". Control characters in names are escaped.
// [main-thread] & !realtime
void list_midi_inputs(std::FILE* out = stdout);

}  // namespace quelm_standalone
