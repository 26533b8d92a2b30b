#include "midi_backend.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string_view>

#include <jack/jack.h>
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

// Asks whether a JACK server answers, never starting one.
bool jack_server_answers() {
    jack_set_error_function(silent_jack_message);
    jack_set_info_function(silent_jack_message);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("quelm-standalone-probe", JackNoStartServer, &status);
    if (client == nullptr) return false;
    jack_client_close(client);
    return true;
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

struct MidiPortLister::Impl {
    ErrorFlag errors;
    std::unique_ptr<RtMidiIn> in;
};

MidiPortLister::MidiPortLister() : impl_(std::make_unique<Impl>()) {
    impl_->in = make_input(midi_api(), impl_->errors);
}

MidiPortLister::~MidiPortLister() = default;

std::vector<std::optional<std::string>> MidiPortLister::ports() {
    std::vector<std::optional<std::string>> out;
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

struct MidiConnection::Impl {
    ErrorFlag errors;
    MessageTarget target;
    std::unique_ptr<RtMidiIn> in;
};

MidiConnection::MidiConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MidiConnection::~MidiConnection() {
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
