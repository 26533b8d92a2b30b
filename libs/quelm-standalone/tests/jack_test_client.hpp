#pragma once
// A small JACK client for the end-to-end tests: it plays known signals on its
// output ports (the program's microphone device reads them) and records its
// input ports (the program's output device writes them).

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// NOLINTNEXTLINE(bugprone-reserved-identifier): JACK's own type name
typedef struct _jack_client jack_client_t;
// NOLINTNEXTLINE(bugprone-reserved-identifier): JACK's own type name
typedef struct _jack_port jack_port_t;

namespace quelm_standalone_test {

// The JACK server of the test run, none when JACK_DEFAULT_SERVER is unset.
bool jack_server_configured();

// A client name unique to this process and call.
std::string unique_client_name(const std::string& stem);

class JackTestClient {
public:
    // Opens the client with `sources` output ports "src_N" and `sinks` input
    // ports "rec_N" (N from 1). Never starts a server.
    JackTestClient(const std::string& name, std::size_t sources, std::size_t sinks);
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    const std::string& name() const { return name_; }
    double sample_rate() const { return rate_; }

    // A sine of `amplitude` at `hz` on source port `index` (0-based); 0
    // amplitude is silence.
    void set_sine(std::size_t index, double hz, float amplitude);

    // Waits until the first `count` sink ports (all by default) have a
    // connection, up to `seconds`.
    bool wait_connected(double seconds, std::size_t count = static_cast<std::size_t>(-1));
    // The ports connected to sink or source `index` now.
    std::vector<std::string> sink_connections(std::size_t index) const;
    std::vector<std::string> source_connections(std::size_t index) const;
    // Waits until no port of a client whose name starts with `prefix` is
    // left on the server (a stopped program's clients go away a little
    // after the process), up to `seconds`.
    bool wait_clients_gone(const std::string& prefix, double seconds) const;
    // Whether sink `index` has a connection now.
    bool sink_connected(std::size_t index) const;
    // Waits until the first source port has a connection, up to `seconds`.
    bool wait_sources_connected(double seconds);

    // Discards what was recorded, then records `frames` frames of every sink;
    // false on timeout.
    bool record(std::size_t frames, double timeout_seconds);
    const std::vector<float>& recording(std::size_t sink) const { return recorded_[sink]; }

private:
    static int on_process(unsigned int frames, void* self);

    std::string name_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> sources_;
    std::vector<jack_port_t*> sinks_;
    double rate_ = 0.0;
    struct Sine {
        std::atomic<double> hz{0.0};
        std::atomic<float> amplitude{0.0f};
        double phase = 0.0;
    };
    std::unique_ptr<Sine[]> sines_;
    std::mutex
        record_mutex_;  // held only by the test thread and, briefly, the callback via try_lock
    std::vector<std::vector<float>> recorded_;
    std::size_t wanted_ = 0;
    std::atomic<bool> recording_{false};
};

// The median of the RMS of consecutive `window`-frame windows: a level that
// a few dropped periods (a slow sanitizer build missing its deadline) do not
// move.
double median_window_rms(const std::vector<float>& samples, std::size_t window = 256);

// The sound on a client's first sink: the median window RMS of a fresh
// recording of `frames` frames (0.25 s at 48 kHz by default); -1 when the
// recording times out.
double recorded_level(JackTestClient& client, std::size_t frames = 12000);

// RMS of a recording, skipping `skip` leading frames.
double rms(const std::vector<float>& samples, std::size_t skip = 0);
double peak(const std::vector<float>& samples, std::size_t skip = 0);

}  // namespace quelm_standalone_test
