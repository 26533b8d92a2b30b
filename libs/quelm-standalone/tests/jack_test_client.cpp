/*
 * Drives both ends of the audio path on JACK's process thread while the test thread sets tones,
 * polls connections and collects recordings. Tones cross between the threads as atomics;
 * recordings cross through a flag and a mutex that the callback only tries to take. A caller
 * checks ok() first, waits for connections, calls record(), and then reads recording() and reduces
 * it to a level. The functions median_window_rms, rms and peak work on plain sample vectors and
 * need no server.
 */
#include "jack_test_client.hpp"

#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace quelm_standalone_test {

bool jack_server_configured() {
    const char* s = std::getenv("JACK_DEFAULT_SERVER");
    return s != nullptr && *s != '\0';
}

// The process id separates test programs running side by side, the counter the calls within one:
// stem "qs-e2e" in process 4242 gives "qs-e2e-4242-0" on the first call.
std::string unique_client_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

JackTestClient::JackTestClient(const std::string& name, std::size_t sources, std::size_t sinks)
    : name_(name), sines_(new Sine[sources == 0 ? 1 : sources]), recorded_(sinks) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return;
    }
    // JACK may change a name that is already taken, so the name is read back; tests hand it to the
    // program as the device.
    name_ = jack_get_client_name(client_);
    for (std::size_t i = 0; i < sources; ++i) {
        sources_.push_back(jack_port_register(client_, ("src_" + std::to_string(i + 1)).c_str(),
                                              JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    for (std::size_t i = 0; i < sinks; ++i) {
        sinks_.push_back(jack_port_register(client_, ("rec_" + std::to_string(i + 1)).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    rate_ = static_cast<double>(jack_get_sample_rate(client_));
    // Ports, rate and recording buffers are set up before activation, since the callback may run
    // from then on.
    jack_set_process_callback(client_, &JackTestClient::on_process, this);
    if (jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

// The callback must have stopped before the members it uses are destroyed, which happens after
// this body.
JackTestClient::~JackTestClient() {
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

void JackTestClient::set_sine(std::size_t index, double hz, float amplitude) {
    sines_[index].hz.store(hz);
    sines_[index].amplitude.store(amplitude);
}

int JackTestClient::on_process(unsigned int frames, void* user) {
    auto* self = static_cast<JackTestClient*>(user);
    for (std::size_t i = 0; i < self->sources_.size(); ++i) {
        auto* out = static_cast<float*>(jack_port_get_buffer(self->sources_[i], frames));
        Sine& s = self->sines_[i];
        // Advance per frame in radians: 997 Hz at 48000 Hz gives about 0.1305. The phase is kept
        // between periods, so the sine has no jump at their borders.
        const double step = 2.0 * M_PI * s.hz.load() / self->rate_;
        const float a = s.amplitude.load();
        for (unsigned k = 0; k < frames; ++k) {
            out[k] = a * static_cast<float>(std::sin(s.phase));
            s.phase += step;
            if (s.phase > 2.0 * M_PI) {
                s.phase -= 2.0 * M_PI;
            }
        }
    }
    // A real-time callback must not wait, so if record() holds the mutex this period is left out
    // and recording goes on with a later one.
    if (self->recording_.load() && self->record_mutex_.try_lock()) {
        bool full = true;
        for (std::size_t i = 0; i < self->sinks_.size(); ++i) {
            const auto* in =
                static_cast<const float*>(jack_port_get_buffer(self->sinks_[i], frames));
            auto& r = self->recorded_[i];
            // Takes no more than was asked: with 24000 wanted and 1024-frame periods, the 24th
            // period adds only the last 448 frames. record() has reserved the space, so push_back
            // does not allocate.
            for (unsigned k = 0; k < frames && r.size() < self->wanted_; ++k) {
                r.push_back(in[k]);
            }
            full = full && r.size() >= self->wanted_;
        }
        if (full) {
            self->recording_.store(false);
        }
        self->record_mutex_.unlock();
    }
    return 0;
}

namespace {
// Succeeds when all ports are connected at one check. An empty list never does and uses up the
// whole time, and a time of 0 returns false without a check.
bool wait_ports(const std::vector<jack_port_t*>& ports, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        bool all = !ports.empty();
        for (jack_port_t* p : ports) {
            all = all && jack_port_connected(p) > 0;
        }
        if (all) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
}  // namespace

bool JackTestClient::wait_connected(double seconds, std::size_t count) {
    // The default count is the largest size_t, which the clamp turns into all sinks.
    const std::vector<jack_port_t*> first(
        sinks_.begin(),
        sinks_.begin() + static_cast<std::ptrdiff_t>(std::min(count, sinks_.size())));
    return wait_ports(first, seconds);
}

namespace {
std::vector<std::string> connections_of(jack_port_t* port) {
    std::vector<std::string> out;
    if (const char** names = jack_port_get_connections(port)) {
        for (const char** n = names; *n != nullptr; ++n) {
            out.emplace_back(*n);
        }
        jack_free(names);
    }
    return out;
}
}  // namespace

std::vector<std::string> JackTestClient::sink_connections(std::size_t index) const {
    return connections_of(sinks_[index]);
}

std::vector<std::string> JackTestClient::source_connections(std::size_t index) const {
    return connections_of(sources_[index]);
}

bool JackTestClient::wait_clients_gone(const std::string& prefix, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        bool any = false;
        if (const char** ports = jack_get_ports(client_, nullptr, nullptr, 0)) {
            for (const char** p = ports; *p != nullptr; ++p) {
                // Port names start with their client's name, so a prefix of "Gyrastel" also
                // matches "Gyrastel input".
                if (std::string(*p).rfind(prefix, 0) == 0) {
                    any = true;
                }
            }
            jack_free(ports);
        }
        if (!any) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool JackTestClient::sink_connected(std::size_t index) const {
    return jack_port_connected(sinks_[index]) > 0;
}
bool JackTestClient::wait_sources_connected(double seconds) {
    // A one-channel microphone stream connects the first source only.
    return wait_ports(
        std::vector<jack_port_t*>(sources_.begin(), sources_.begin() + (sources_.empty() ? 0 : 1)),
        seconds);
}

bool JackTestClient::record(std::size_t frames, double timeout_seconds) {
    {
        // Holding the mutex keeps the callback out while the buffers are emptied and the new
        // target is set.
        std::lock_guard<std::mutex> lock(record_mutex_);
        for (auto& r : recorded_) {
            r.clear();
            r.reserve(frames);
        }
        wanted_ = frames;
        recording_.store(true);
    }
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (recording_.load()) {
        if (std::chrono::steady_clock::now() > end) {
            recording_.store(false);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The callback clears the flag before it unlocks, so taking the mutex waits until it has left
    // the buffers that recording() then reads without a lock.
    std::lock_guard<std::mutex> lock(record_mutex_);
    return true;
}

double recorded_level(JackTestClient& client, std::size_t frames) {
    if (!client.record(frames, 5.0)) return -1.0;
    return median_window_rms(client.recording(0));
}

// Uses full windows only: 12000 frames give 46 windows of 256, the last 224 frames are dropped,
// and entry 23 in sorted order is the result. Input shorter than a window gives 0, and window must
// be above 0.
double median_window_rms(const std::vector<float>& s, std::size_t window) {
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= s.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            sum += static_cast<double>(s[i]) * static_cast<double>(s[i]);
        }
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    if (levels.empty()) {
        return 0.0;
    }
    std::nth_element(levels.begin(),
                     levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

// Gives 0 when skip covers the whole recording.
double rms(const std::vector<float>& s, std::size_t skip) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = skip; i < s.size(); ++i) {
        sum += static_cast<double>(s[i]) * static_cast<double>(s[i]);
        ++n;
    }
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

double peak(const std::vector<float>& s, std::size_t skip) {
    double p = 0.0;
    for (std::size_t i = skip; i < s.size(); ++i) {
        p = std::max(p, std::fabs(static_cast<double>(s[i])));
    }
    return p;
}

}  // namespace quelm_standalone_test
