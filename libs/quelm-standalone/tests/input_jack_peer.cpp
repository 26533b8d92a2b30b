/*
 * Implements a small JACK client for tests, and a capture of the process's standard error. The
 * test's thread and JACK's process callback meet in two ring buffers and two atomics: send_midi
 * queues length-prefixed messages that process turns into MIDI events, and process queues captured
 * samples that take_recording drains. Each ring buffer supports one reader and one writer at a
 * time, so send_midi and take_recording must not each be called from several threads at once.
 */
#include "input_jack_peer.hpp"

#include <jack/midiport.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <thread>

namespace quelm_standalone::testing {

bool jack_available() {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    return server != nullptr && *server != '\0';
}

// One counter serves all stems, so a call for "a" and then one for "b" may give a-4242-0 and
// b-4242-1.
std::string unique_client_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

namespace {
void quiet(const char*) {}
}  // namespace

std::unique_ptr<JackPeer> open_watcher(const std::string& stem, const std::string& server,
                                       double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Every attempt takes a new client name, and at least one attempt is made even when
        // seconds is 0.
        auto peer = std::make_unique<JackPeer>(unique_client_name(stem), false, false, false,
                                               std::vector<std::string>{}, server);
        if (peer->ok()) return peer;
        if (std::chrono::steady_clock::now() >= end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

JackPeer::JackPeer(const std::string& client_name, bool midi_out, bool audio_out, bool audio_in,
                   const std::vector<std::string>& extra_midi_outs, const std::string& server)
    : name_(client_name) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    // With JackUseExactName a taken name makes the open fail instead of being altered, which the
    // port names built from name_ rely on.
    if (server.empty()) {
        client_ = jack_client_open(
            client_name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
            &status);
    } else {
        client_ = jack_client_open(
            client_name.c_str(),
            static_cast<jack_options_t>(JackNoStartServer | JackUseExactName | JackServerName),
            &status, server.c_str());
    }
    if (client_ == nullptr) return;
    midi_ring_ = jack_ringbuffer_create(1 << 16);
    // Room for 20 s of mono floats at 48 kHz, 3,840,000 bytes, which libjack rounds up to a power
    // of two.
    record_ring_ = jack_ringbuffer_create(sizeof(float) * 48000 * 20);
    if (midi_out) {
        midi_out_ =
            jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    if (audio_out) {
        audio_out_ =
            jack_port_register(client_, "audio_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    if (audio_in) {
        audio_in_ =
            jack_port_register(client_, "audio_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    for (const std::string& port : extra_midi_outs) {
        if (jack_port_t* p = jack_port_register(client_, port.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsOutput, 0)) {
            extra_midi_.push_back(p);
        }
    }
    // The callback can run as soon as the client is active, so the ring buffers, the ports and the
    // callback itself are set up first.
    jack_set_process_callback(client_, &JackPeer::process, this);
    // Closing the client here makes ok() false; the ring buffers stay allocated until the
    // destructor.
    if (jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackPeer::~JackPeer() {
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
    // Freed after the client is closed, because process uses both buffers for as long as the
    // client is active.
    if (midi_ring_ != nullptr) jack_ringbuffer_free(midi_ring_);
    if (record_ring_ != nullptr) jack_ringbuffer_free(record_ring_);
}

double JackPeer::sample_rate() const {
    return client_ ? jack_get_sample_rate(client_) : 0.0;
}
std::uint32_t JackPeer::block_frames() const {
    return client_ ? jack_get_buffer_size(client_) : 0;
}

bool JackPeer::send_midi(const std::vector<std::uint8_t>& bytes) {
    // The length travels in a single byte, hence the limit of 255. Space for length and body is
    // checked before anything is written, so a refused message leaves no fragment behind; a 3-byte
    // note needs 4 bytes.
    if (bytes.empty() || bytes.size() > 255) return false;
    if (jack_ringbuffer_write_space(midi_ring_) < bytes.size() + 1) return false;
    const auto len = static_cast<char>(bytes.size());
    jack_ringbuffer_write(midi_ring_, &len, 1);
    jack_ringbuffer_write(midi_ring_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

void JackPeer::set_sine(double amplitude, double frequency_hz) {
    // The frequency goes first: process loads the amplitude before the frequency, so a cycle that
    // sees the new amplitude also sees the new frequency.
    frequency_.store(frequency_hz);
    amplitude_.store(amplitude);
}

std::vector<float> JackPeer::take_recording() {
    const std::size_t bytes = jack_ringbuffer_read_space(record_ring_);
    // Rounds down to whole samples; stray bytes would stay in the buffer for the next call.
    std::vector<float> out(bytes / sizeof(float));
    jack_ringbuffer_read(record_ring_, reinterpret_cast<char*>(out.data()),
                         out.size() * sizeof(float));
    return out;
}

bool JackPeer::connect(const std::string& from, const std::string& to) {
    const int r = jack_connect(client_, from.c_str(), to.c_str());
    return r == 0 || r == EEXIST;
}

bool JackPeer::disconnect(const std::string& from, const std::string& to) {
    return jack_disconnect(client_, from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> JackPeer::ports(const std::string& pattern, unsigned long flags,
                                         bool audio_only) {
    std::vector<std::string> out;
    const char** list = jack_get_ports(client_, pattern.c_str(),
                                       audio_only ? JACK_DEFAULT_AUDIO_TYPE : nullptr, flags);
    // libjack returns null when nothing matches. Otherwise the names are copied before the array
    // is released with jack_free.
    if (list == nullptr) return out;
    for (const char** p = list; *p != nullptr; ++p) out.emplace_back(*p);
    jack_free(list);
    return out;
}

// Runs on JACK's real-time thread, so it must not block, lock or allocate.
int JackPeer::process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackPeer*>(arg);
    if (self->midi_out_ != nullptr) {
        void* buffer = jack_port_get_buffer(self->midi_out_, frames);
        // Needed in every cycle before events are reserved, as the buffer does not start out empty
        // by itself.
        jack_midi_clear_buffer(buffer);
        char len = 0;
        while (jack_ringbuffer_peek(self->midi_ring_, &len, 1) == 1) {
            // Going through unsigned char restores lengths above 127 where char is signed: 200 is
            // stored as -56 and read back as 200.
            const auto n = static_cast<std::size_t>(static_cast<unsigned char>(len));
            // send_midi writes length and body separately. If the body is not there yet, the
            // length has only been peeked at, and the next cycle starts over with the same
            // message.
            if (jack_ringbuffer_read_space(self->midi_ring_) < n + 1) break;
            jack_ringbuffer_read_advance(self->midi_ring_, 1);
            jack_midi_data_t* slot = jack_midi_event_reserve(buffer, 0, n);
            if (slot != nullptr) {
                jack_ringbuffer_read(self->midi_ring_, reinterpret_cast<char*>(slot), n);
            } else {
                // No room in this cycle's MIDI buffer: the message is dropped, but its body must
                // be skipped so that the next byte read is a length again.
                jack_ringbuffer_read_advance(self->midi_ring_, n);
            }
        }
    }
    for (jack_port_t* port : self->extra_midi_)
        jack_midi_clear_buffer(jack_port_get_buffer(port, frames));
    if (self->audio_out_ != nullptr) {
        auto* out = static_cast<float*>(jack_port_get_buffer(self->audio_out_, frames));
        const double amp = self->amplitude_.load();
        // Phase advance per sample: 440 Hz at 48 kHz gives about 0.0576 rad, roughly 109 samples
        // per period. phase_ carries over between cycles, so the sine continues without a jump at
        // block borders.
        const double step = 2.0 * std::numbers::pi * self->frequency_.load() /
                            static_cast<double>(jack_get_sample_rate(self->client_));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = static_cast<float>(amp * std::sin(self->phase_));
            self->phase_ += step;
            if (self->phase_ > 2.0 * std::numbers::pi) self->phase_ -= 2.0 * std::numbers::pi;
        }
    }
    if (self->audio_in_ != nullptr) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->audio_in_, frames));
        // The write does not wait: once the buffer is full, new samples are left out until
        // take_recording makes room.
        jack_ringbuffer_write(self->record_ring_, reinterpret_cast<const char*>(in),
                              frames * sizeof(float));
    }
    return 0;
}

StderrCapture::StderrCapture() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/io-stderr-" + std::to_string(::getpid()) +
            "-" + unique_client_name("c");
    // Text buffered before the capture still goes to the original stream.
    std::fflush(stderr);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // If the file cannot be opened, saved_ stays -1 and standard error is left as it was.
    if (fd < 0) return;
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrCapture::~StderrCapture() {
    // Flushes while fd 2 still points at the file, so captured text does not spill into the
    // restored stream.
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    ::unlink(path_.c_str());
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quelm_standalone::testing
