/*
 * Runs the MIDI inputs of a session on one detached thread that connects, watches and reconnects a
 * device for each port. start_midi builds the shared state (stop flag, request channel, port
 * names, channel filter) and hands it to both the thread and the returned session. The thread
 * makes a pass over its ports, then waits up to a second for a request that changes a port's
 * desired device. Messages take another path: the backend's callback decodes them and pushes them
 * straight to the event queue. The thread ends when the stop flag is set or the last request
 * sender is gone.
 */
#include <quelm-standalone/midi_session.hpp>

#include <quelm-standalone/console.hpp>

#include <quelm-standalone/midi_message.hpp>

#include "input_request_channel.hpp"
#include "midi_backend.hpp"
#include "request_sender_impl.hpp"
#include "text_rules.hpp"

#include <pthread.h>

#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <quelm-core/threads.hpp>

#include <quelm-utils/console_text.hpp>

namespace quelm_standalone {

// The MIDI thread's request channel.
class MidiRequestChannel : public detail::RequestQueue<MidiPortRequest> {};

// The channel type is completed just above, so the sender's members can be instantiated here for
// other sources to link against.
template class RequestSender<MidiPortRequest, MidiRequestChannel>;

MidiSession::MidiSession(std::shared_ptr<std::atomic<std::uint8_t>> stop,
                         MidiRequestSender requests, std::shared_ptr<MidiPortNames> port_names,
                         std::shared_ptr<std::atomic<std::uint8_t>> channel_filter,
                         std::size_t ports)
    : stop_(std::move(stop)),
      requests_(std::move(requests)),
      port_names_(std::move(port_names)),
      channel_filter_(std::move(channel_filter)),
      ports_(ports) {}

MidiSession::~MidiSession() {
    // Only asks the thread to end and does not wait for it; an idle thread sees the flag once its
    // wait of at most a second is over. A moved-from session has no flag left to set.
    if (stop_) stop_->store(1, std::memory_order_release);
}

MidiSession& MidiSession::operator=(MidiSession&& other) noexcept {
    if (this != &other) {
        // The replaced session's thread must be told to stop before its flag is let go. Without
        // the self-check above, assigning a session to itself would stop its own thread.
        if (stop_) stop_->store(1, std::memory_order_release);
        stop_ = std::move(other.stop_);
        requests_ = std::move(other.requests_);
        port_names_ = std::move(other.port_names_);
        channel_filter_ = std::move(other.channel_filter_);
        ports_ = other.ports_;
        ended_ = std::move(other.ended_);
    }
    return *this;
}

std::optional<DeviceChoice> midi_port_device(const MidiPortNames& names, std::size_t port) {
    auto guard = names.mutex_.lock();
    // A poisoned lock and a port out of range look the same to the caller as a port without a
    // device.
    if (guard.was_poisoned() || port >= names.names_.size()) return std::nullopt;
    return names.names_[port];
}

std::optional<std::string> midi_port_device_name(const MidiPortNames& names, std::size_t port) {
    std::optional<DeviceChoice> device = midi_port_device(names, port);
    if (!device) return std::nullopt;
    return std::move(device->name);
}

void set_midi_port_name(MidiPortNames& names, std::size_t port,
                        std::optional<DeviceChoice> device) {
    auto guard = names.mutex_.lock();
    if (guard.was_poisoned() || port >= names.names_.size()) return;
    names.names_[port] = std::move(device);
}

void request_midi_port(const MidiRequestSender& sender, std::uint8_t port,
                       std::optional<std::string> device, std::size_t ordinal) {
    std::optional<DeviceChoice> choice;
    // Without a device the request carries none, which makes the thread disconnect the port and
    // leave it so; the ordinal is then ignored.
    if (device) choice = DeviceChoice{std::move(*device), ordinal};
    (void)sender.send(MidiPortRequest{port, std::move(choice)});
}

bool find_midi_port(std::string_view port_name, std::string_view requested) {
    // An empty request matches every port. Otherwise case is ignored and any part of the name will
    // do: "usb" finds "USB MIDI 2".
    if (requested.empty()) return true;
    return text::unicode_lower(port_name).find(text::unicode_lower(requested)) != std::string::npos;
}

std::vector<std::string> midi_input_names() {
    detail::MidiPortLister lister;
    std::vector<std::string> names;
    for (auto& name : lister.ports()) {
        // Unreadable names are dropped, so a position in this result need not be the backend's
        // port index.
        if (name) names.push_back(std::move(*name));
    }
    return names;
}

void list_midi_inputs(std::FILE* out) {
    const std::vector<std::string> names = midi_input_names();
    std::string text = "MIDI inputs\n";
    if (names.empty()) {
        text += "  (none)\n";
    } else {
        for (const std::string& name : names)
            text += fmt::format("  {}\n", quelm_utils::escape_for_console(name));
    }
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

namespace {

// What the backend's callback thread needs for one connection.
struct CallbackState {
    std::shared_ptr<std::atomic<std::uint8_t>> filter;
    std::shared_ptr<EventQueue> queue;
    std::uint8_t port = 0;
};

// One atomic load and a force push: nothing here blocks or allocates.
void on_midi_message(std::span<const std::uint8_t> bytes, void* user) noexcept {
    const auto* state = static_cast<const CallbackState*>(user);
    // Loaded for each message, so a changed filter applies from the next message on without
    // reconnecting.
    const std::uint8_t filter = state->filter->load(std::memory_order_relaxed);
    if (auto event = decode_midi_message(bytes, filter, state->port)) state->queue->push(*event);
}

struct PortState {
    std::uint8_t index = 0;
    std::optional<DeviceChoice> desired;
    // Destroyed before its callback state (declared after it).
    std::unique_ptr<CallbackState> callback_state;
    std::unique_ptr<detail::MidiConnection> connection;
    DeviceChoice connected;  // name empty while unconnected
};

// Handed to the thread by value, with shared ownership of everything the session also uses: the
// thread is detached and may outlive the session.
struct MidiThreadArgs {
    std::shared_ptr<MidiRequestChannel> channel;
    std::size_t ports = 1;
    std::vector<std::string> names;
    std::shared_ptr<std::atomic<std::uint8_t>> stop;
    std::shared_ptr<MidiPortNames> port_names;
    std::shared_ptr<std::atomic<std::uint8_t>> filter;
    std::shared_ptr<EventQueue> queue;
    bool verbose = false;
    std::shared_ptr<std::atomic<bool>> ended;
};

void disconnect(PortState& port, MidiPortNames& names, bool verbose) {
    if (verbose && !port.connected.name.empty()) {
        eprint("MIDI input (port {}): disconnected from {}\n", port.index,
               quelm_utils::escape_for_console(port.connected.name));
    }
    // The connection goes first: closing it waits until no callback runs, and a running callback
    // still reads the callback state freed on the next line.
    port.connection.reset();
    port.callback_state.reset();
    port.connected = {};
    set_midi_port_name(names, port.index, std::nullopt);
}

// Keep a connection while the desired device is still what it runs on: the
// connected device is still listed under its exact name and ordinal, it
// still matches the desired name, and no other listed port is the desired
// one exactly (a menu choice of "USB MIDI" moves off "USB MIDI 2", and of
// the second "USB MIDI" off the first).
bool keep_connection(const PortState& port, const std::vector<std::optional<std::string>>& listed) {
    if (!port.desired) return false;
    const std::optional<std::size_t> at = exact_device(listed, port.connected);
    if (!at) return false;
    // With "USB MIDI" desired and "USB MIDI 2" connected, the connection stays while only the
    // latter is listed. Once "USB MIDI" itself appears, the two positions differ and the port
    // moves over.
    const std::optional<std::size_t> wanted = exact_device(listed, *port.desired);
    if (wanted && wanted != at) return false;
    return find_midi_port(port.connected.name, port.desired->name);
}

void connect(PortState& port, detail::MidiPortLister& lister, const MidiThreadArgs& args) {
    const auto listed = lister.ports();
    // Unreadable names are passed over.
    const auto chosen = match_device(listed, port.desired->name, port.desired->ordinal);
    if (!chosen) return;
    const std::string& name = *listed[*chosen];
    // Held on the heap because the callback keeps its address: moving the pointer into the port
    // later leaves that address valid. If opening fails, it is freed on return.
    auto state =
        std::make_unique<CallbackState>(CallbackState{args.filter, args.queue, port.index});
    // A failed connection is dropped silently; the next pass tries again.
    auto connection = detail::MidiConnection::open(*chosen, name, on_midi_message, state.get());
    if (!connection) return;
    port.callback_state = std::move(state);
    port.connection = std::move(connection);
    // Records the device as listed, not the text asked for, because keep_connection looks it up by
    // exact name.
    port.connected = *choice_at(listed, *chosen);
    set_midi_port_name(*args.port_names, port.index, port.connected);
    if (args.verbose) {
        eprint("MIDI input (port {}): {}\n", port.index, quelm_utils::escape_for_console(name));
    }
}

void serve_midi_ports(const MidiThreadArgs& args);

void midi_thread(const MidiThreadArgs& args) {
    pthread_setname_np(pthread_self(), quelm_core::threads::k_midi);
    // The lister and the ports are locals of this call, so they are destroyed when it returns,
    // before the ended flag is set.
    serve_midi_ports(args);
    // Every connection and the lister's own client are closed by now.
    args.ended->store(true, std::memory_order_release);
}

void serve_midi_ports(const MidiThreadArgs& args) {
    detail::MidiPortLister lister;
    std::vector<PortState> ports(args.ports);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ports[i].index = static_cast<std::uint8_t>(i);
        // Names go to ports in the order given. A port beyond the list has no desired device and
        // stays unconnected until a request names one.
        if (i < args.names.size()) ports[i].desired = DeviceChoice{args.names[i], 0};
    }

    bool closed = false;
    while (!closed && args.stop->load(std::memory_order_acquire) == 0) {
        for (PortState& port : ports) {
            if (port.connection) {
                if (!keep_connection(port, lister.ports())) {
                    disconnect(port, *args.port_names, args.verbose);
                }
            }
            // Tested again after the check above, so a port just disconnected can connect to its
            // new device in the same pass.
            if (!port.connection && port.desired) connect(port, lister, args);
        }
        // A request applies at once; otherwise the next pass comes within a
        // second (noticing removed and returned devices and the stop flag).
        auto received = args.channel->receive_for(std::chrono::seconds(1));
        if (auto* request = std::get_if<MidiPortRequest>(&received)) {
            // A request only changes what is desired; the next pass does the switching. On a
            // timeout neither branch applies and the loop simply goes round.
            if (request->port < ports.size()) ports[request->port].desired = request->device;
        } else if (std::holds_alternative<detail::RequestQueue<MidiPortRequest>::Closed>(
                       received)) {
            closed = true;
        }
    }
    for (PortState& port : ports) {
        port.connection.reset();
        port.callback_state.reset();
    }
}

}  // namespace

MidiSession start_midi(const StandaloneOptions& options, std::size_t declared_ports,
                       std::shared_ptr<EventQueue> event_queue) {
    // At least one port is served, even when none is declared.
    const std::size_t ports = declared_ports < 1 ? 1 : declared_ports;
    auto stop = std::make_shared<std::atomic<std::uint8_t>>(0);
    auto port_names = std::make_shared<MidiPortNames>(ports);
    // All channels pass by default, and an option that does not parse leaves it that way.
    auto filter = std::make_shared<std::atomic<std::uint8_t>>(MidiChannelFilter::k_omni_byte);
    if (options.midi_channel) {
        if (auto parsed = parse_midi_channel(*options.midi_channel))
            filter->store(parsed->to_byte());
    }
    auto channel = std::make_shared<MidiRequestChannel>();
    // Must exist before the thread starts: a channel with no sender reports itself closed, which
    // would end the thread after its first pass.
    MidiRequestSender sender(channel);

    if (options.midi_inputs.size() > ports) {
        eprint(
            "(--midi-input: {} devices given but the plugin has {} MIDI input port(s); "
            "ignoring the extra device(s))\n",
            options.midi_inputs.size(), ports);
    }

    auto ended = std::make_shared<std::atomic<bool>>(false);
    // The thread gets the channel itself, not a sender, so holding it does not keep the channel
    // open.
    MidiThreadArgs args{channel,    ports,  options.midi_inputs,    stop,
                        port_names, filter, std::move(event_queue), options.verbose,
                        ended};
    try {
        // Nothing joins this thread; the ended flag is what tells that it has finished.
        std::thread(midi_thread, std::move(args)).detach();
    } catch (...) {
        // A thread that cannot start leaves MIDI off, silently.
        ended->store(true);
    }
    MidiSession session(std::move(stop), std::move(sender), std::move(port_names),
                        std::move(filter), ports);
    session.set_ended_flag(std::move(ended));
    return session;
}

}  // namespace quelm_standalone
