#include "midi_backend.hpp"

#include "jack_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

namespace quelm_standalone::detail {

namespace {

constexpr const char* k_client_name = "quelm-standalone";
constexpr const char* k_connection_name = "quelm-standalone-in";

void silent_jack_message(const char*) {}

bool alsa_sequencer_opens() {
    const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Asks whether a JACK server answers, never starting one (the process's one
// bounded probe).
bool jack_server_answers() {
    return jack_server_answer() == JackAnswer::answered;
}

RtMidi::Api rtmidi_api(MidiApi api) {
    switch (api) {
        case MidiApi::alsa: return RtMidi::LINUX_ALSA;
        case MidiApi::jack: return RtMidi::UNIX_JACK;
        case MidiApi::none: break;
    }
    return RtMidi::RTMIDI_DUMMY;
}

// Collects the library's reports instead of letting it print or throw.
struct ErrorFlag {
    std::atomic<bool> failed{false};
};

// Every report counts, warnings included: under JACK a failed port
// connection is only a warning.
void on_library_error(RtMidiError::Type, const std::string&, void* user) {
    static_cast<ErrorFlag*>(user)->failed.store(true, std::memory_order_relaxed);
}

struct MessageTarget {
    MidiMessageFn callback = nullptr;
    void* user = nullptr;
};

void on_library_message(double, std::vector<unsigned char>* message, void* user) {
    if (message == nullptr) return;
    const auto* target = static_cast<const MessageTarget*>(user);
    target->callback(std::span<const std::uint8_t>(message->data(), message->size()), target->user);
}

// A port of this program's own JACK clients ("quelm-standalone",
// "quelm-standalone-01", ...).
bool is_own_port(std::string_view name) {
    const std::string_view own = k_client_name;
    return name.substr(0, own.size()) == own &&
           (name.size() == own.size() || name[own.size()] == ':' || name[own.size()] == '-');
}

std::unique_ptr<RtMidiIn> make_input(MidiApi api, ErrorFlag& flag) {
    if (api == MidiApi::none) return nullptr;
    try {
        auto in = std::make_unique<RtMidiIn>(rtmidi_api(api), k_client_name);
        in->setErrorCallback(on_library_error, &flag);
        return in;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

MidiApi midi_api() {
    static const MidiApi api = [] {
        if (alsa_sequencer_opens()) return MidiApi::alsa;
        if (jack_server_answers()) return MidiApi::jack;
        return MidiApi::none;
    }();
    return api;
}

namespace {

// Under JACK the facade talks to the server itself: RtMidi's JACK backend
// prints to stderr whenever the server refuses a client for a moment (as it
// does while another client closes), before any error callback can be set.
jack_client_t* open_jack_client() {
    jack_set_error_function(silent_jack_message);
    jack_set_info_function(silent_jack_message);
    jack_status_t status{};
    return jack_client_open(k_client_name, JackNoStartServer, &status);
}

}  // namespace

struct MidiPortLister::Impl {
    ErrorFlag errors;
    std::unique_ptr<RtMidiIn> in;  // ALSA
    jack_client_t* jack = nullptr;
    ~Impl() {
        if (jack != nullptr) jack_client_close(jack);
    }
};

MidiPortLister::MidiPortLister() : impl_(std::make_unique<Impl>()) {
    if (midi_api() == MidiApi::jack) {
        impl_->jack = open_jack_client();
    } else {
        impl_->in = make_input(midi_api(), impl_->errors);
    }
}

MidiPortLister::~MidiPortLister() = default;

std::vector<std::optional<std::string>> MidiPortLister::ports() {
    std::vector<std::optional<std::string>> out;
    if (midi_api() == MidiApi::jack) {
        // A client refused earlier (a busy moment of the server) is asked
        // for again on the next listing.
        if (impl_->jack == nullptr) impl_->jack = open_jack_client();
        if (impl_->jack == nullptr) return out;
        const char** list = jack_get_ports(impl_->jack, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        if (list == nullptr) return out;
        for (const char** p = list; *p != nullptr; ++p) {
            const std::string name(*p);
            if (is_own_port(name)) continue;
            if (name.empty()) out.emplace_back(std::nullopt);
            else out.emplace_back(name);
        }
        jack_free(list);
        return out;
    }
    if (!impl_->in) return out;
    try {
        const unsigned count = impl_->in->getPortCount();
        out.reserve(count);
        for (unsigned i = 0; i < count; ++i) {
            impl_->errors.failed.store(false, std::memory_order_relaxed);
            std::string name = impl_->in->getPortName(i);
            if (is_own_port(name)) continue;
            if (name.empty() || impl_->errors.failed.load(std::memory_order_relaxed)) {
                out.emplace_back(std::nullopt);
            } else {
                out.emplace_back(std::move(name));
            }
        }
    } catch (...) {
        // A library failure mid-listing keeps what was listed.
    }
    return out;
}

namespace {

// One JACK client with one MIDI input port connected to a device port.
struct JackInput {
    MessageTarget target;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;

    ~JackInput() {
        if (client == nullptr) return;
        // Synchronous: no process callback runs after this returns.
        jack_deactivate(client);
        jack_client_close(client);
    }
};

// Every event of the cycle is one complete message. Runs on the JACK
// thread; nothing here blocks or allocates.
int on_jack_process(jack_nframes_t frames, void* user) {
    auto* input = static_cast<JackInput*>(user);
    void* buffer = jack_port_get_buffer(input->port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
        input->target.callback(std::span<const std::uint8_t>(event.buffer, event.size), input->target.user);
    }
    return 0;
}

std::unique_ptr<JackInput> open_jack_input(const std::string& source, MessageTarget target) {
    auto input = std::make_unique<JackInput>();
    input->target = target;
    input->client = open_jack_client();
    if (input->client == nullptr) return nullptr;
    input->port = jack_port_register(input->client, k_connection_name, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (input->port == nullptr || jack_set_process_callback(input->client, on_jack_process, input.get()) != 0 ||
        jack_activate(input->client) != 0) {
        jack_client_close(input->client);
        input->client = nullptr;
        return nullptr;
    }
    const int connected = jack_connect(input->client, source.c_str(), jack_port_name(input->port));
    if (connected != 0 && connected != EEXIST) return nullptr;
    return input;
}

}  // namespace

struct MidiConnection::Impl {
    ErrorFlag errors;
    MessageTarget target;
    std::unique_ptr<RtMidiIn> in;       // ALSA
    std::unique_ptr<JackInput> jack;    // JACK
};

MidiConnection::MidiConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiConnection::~MidiConnection() {
    if (impl_) impl_->jack.reset();
    if (impl_ && impl_->in) {
        try {
            impl_->in->cancelCallback();
            impl_->in->closePort();
        } catch (...) {
        }
        impl_->in.reset();
    }
}

std::unique_ptr<MidiConnection> MidiConnection::open(std::size_t index,
                                                     const std::string& expected_name,
                                                     MidiMessageFn callback, void* user) {
    if (midi_api() == MidiApi::jack) {
        // Under JACK a port is named by its full name; the index only
        // locates it in the caller's listing.
        (void)index;
        auto impl = std::make_unique<Impl>();
        impl->target = MessageTarget{callback, user};
        impl->jack = open_jack_input(expected_name, impl->target);
        if (!impl->jack) return nullptr;
        return std::unique_ptr<MidiConnection>(new MidiConnection(std::move(impl)));
    }
    auto impl = std::make_unique<Impl>();
    impl->target = MessageTarget{callback, user};
    impl->in = make_input(midi_api(), impl->errors);
    if (!impl->in) return nullptr;
    try {
        // The port list may have changed since the caller listed it: open
        // the port only when the index still names the same device.
        const auto port = static_cast<unsigned>(index);
        if (port >= impl->in->getPortCount() || impl->in->getPortName(port) != expected_name) {
            return nullptr;
        }
        impl->in->ignoreTypes(true, true, true);
        impl->in->setCallback(on_library_message, &impl->target);
        impl->errors.failed.store(false, std::memory_order_relaxed);
        impl->in->openPort(port, k_connection_name);
        if (impl->errors.failed.load(std::memory_order_relaxed) || !impl->in->isPortOpen()) {
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    return std::unique_ptr<MidiConnection>(new MidiConnection(std::move(impl)));
}

}  // namespace quelm_standalone::detail
