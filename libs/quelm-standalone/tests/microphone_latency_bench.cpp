// Prints the microphone's latency through the real program on a real JACK
// server of its own (dummy driver, 48 kHz, 256-frame periods, default
// settings): a source client plays single-sample impulses into the
// program's microphone client, a sink client records the program's output
// client, and both time stamp with the server's frame clock, so the figure
// is input to output as a listener hears it. Several program runs, since
// the order in which JACK runs the program's two clients may differ from
// run to run; the server's xruns are counted too.
//
// Usage: bench_standalone_microphone_latency [program]

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t k_period = 256;
constexpr int k_runs = 4;
constexpr int k_impulses = 24;
constexpr jack_nframes_t k_spacing = 9600;  // 0.2 s between impulses
constexpr float k_impulse = 0.25f;
constexpr float k_detect = 0.05f;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& err_path = "/dev/null") {
    std::vector<std::string> strings = args;
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(err >= 0 ? err : null, STDERR_FILENO);
        for (const std::string& e : extra_env) ::putenv(const_cast<char*>(e.c_str()));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void quiet(const char*) {}

jack_client_t* open_client(const char* name, const std::string& server) {
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                            &status, server.c_str());
}

// Plays an impulse on both ports every k_spacing frames and keeps the frame
// time of each.
struct Source {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::atomic<bool> armed{false};
    jack_nframes_t next = 0;
    std::vector<jack_nframes_t> emitted;  // written in the callback, read once disarmed

    static int process(jack_nframes_t frames, void* self_ptr) {
        auto* self = static_cast<Source*>(self_ptr);
        float* out[2];
        for (int i = 0; i < 2; ++i) {
            out[i] = static_cast<float*>(jack_port_get_buffer(self->ports[i], frames));
            std::fill(out[i], out[i] + frames, 0.0f);
        }
        if (!self->armed.load(std::memory_order_acquire)) return 0;
        const jack_nframes_t start = jack_last_frame_time(self->client);
        if (self->next == 0) self->next = start + frames + 37;
        if (self->next >= start && self->next < start + frames &&
            self->emitted.size() < static_cast<std::size_t>(k_impulses)) {
            const jack_nframes_t at = self->next - start;
            out[0][at] = k_impulse;
            out[1][at] = k_impulse;
            self->emitted.push_back(self->next);
            // A different place in the period each time.
            self->next += k_spacing + 61;
        }
        return 0;
    }
};

// Records the frame time of each impulse that arrives on its first port.
struct Sink {
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {nullptr, nullptr};
    std::atomic<bool> armed{false};
    jack_nframes_t quiet_until = 0;
    std::vector<jack_nframes_t> arrived;
    std::atomic<int> xruns{0};

    static int process(jack_nframes_t frames, void* self_ptr) {
        auto* self = static_cast<Sink*>(self_ptr);
        if (!self->armed.load(std::memory_order_acquire)) return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->ports[0], frames));
        const jack_nframes_t start = jack_last_frame_time(self->client);
        for (jack_nframes_t i = 0; i < frames; ++i) {
            if (start + i < self->quiet_until || std::fabs(in[i]) < k_detect) continue;
            if (self->arrived.size() < static_cast<std::size_t>(k_impulses))
                self->arrived.push_back(start + i);
            self->quiet_until =
                start + i + k_spacing / 2;  // the effect's tail is not a new impulse
        }
        return 0;
    }
    static int on_xrun(void* self_ptr) {
        static_cast<Sink*>(self_ptr)->xruns.fetch_add(1);
        return 0;
    }
};

bool has_connections(jack_port_t* port) {
    return jack_port_connected(port) > 0;
}

struct RunFigures {
    bool ok = false;
    std::string err;  // the program's standard error
    std::vector<long> latencies;
    int lost = 0;
    int xruns = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RunFigures measure(const std::string& program, const std::string& server, int run) {
    RunFigures f;
    const std::string err_path =
        "/tmp/qs-mic-latency-" + std::to_string(::getpid()) + "-" + std::to_string(run) + ".err";
    Source source;
    Sink sink;
    const std::string src_name = "lat-src-" + std::to_string(run);
    const std::string sink_name = "lat-sink-" + std::to_string(run);
    source.client = open_client(src_name.c_str(), server);
    sink.client = open_client(sink_name.c_str(), server);
    if (source.client == nullptr || sink.client == nullptr) return f;
    for (int i = 0; i < 2; ++i) {
        source.ports[i] =
            jack_port_register(source.client, ("out_" + std::to_string(i + 1)).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        sink.ports[i] = jack_port_register(sink.client, ("in_" + std::to_string(i + 1)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    source.emitted.reserve(k_impulses);
    sink.arrived.reserve(k_impulses);
    jack_set_process_callback(source.client, &Source::process, &source);
    jack_set_process_callback(sink.client, &Sink::process, &sink);
    jack_set_xrun_callback(sink.client, &Sink::on_xrun, &sink);
    jack_activate(source.client);
    jack_activate(sink.client);

    const pid_t pid = spawn({program, "--headless", "--input", jack_get_client_name(source.client),
                             "--output", jack_get_client_name(sink.client)},
                            {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"}, err_path);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline &&
           !(has_connections(source.ports[0]) && has_connections(sink.ports[0]))) {
        std::this_thread::sleep_for(20ms);
    }
    if (has_connections(source.ports[0]) && has_connections(sink.ports[0])) {
        std::this_thread::sleep_for(1s);  // the effect's smoothing settles
        sink.xruns = 0;
        sink.armed = true;
        source.armed = true;
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds((k_impulses + 4) * k_spacing * 1000 / 48000);
        while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
        source.armed = false;
        sink.armed = false;
        std::this_thread::sleep_for(50ms);
        f.ok = true;
        f.xruns = sink.xruns.load();
        // Each impulse is matched with the first arrival after it.
        std::size_t a = 0;
        for (const jack_nframes_t e : source.emitted) {
            while (a < sink.arrived.size() && sink.arrived[a] < e) ++a;
            if (a < sink.arrived.size() && sink.arrived[a] - e < k_spacing / 2) {
                f.latencies.push_back(static_cast<long>(sink.arrived[a] - e));
                ++a;
            } else {
                ++f.lost;
            }
        }
    }
    end(pid);
    f.err = slurp(err_path);
    ::unlink(err_path.c_str());
    jack_deactivate(source.client);
    jack_deactivate(sink.client);
    jack_client_close(source.client);
    jack_client_close(sink.client);
    std::this_thread::sleep_for(300ms);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : QUELM_TEST_PROGRAM;
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    const std::string server = "quelm-mic-latency-" + std::to_string(::getpid());
    const pid_t jackd = spawn({"/usr/bin/jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r",
                               "48000", "-p", std::to_string(k_period), "-C", "2", "-P", "2"},
                              {});
    jack_client_t* probe = nullptr;
    for (int i = 0; i < 100 && probe == nullptr; ++i) {
        std::this_thread::sleep_for(100ms);
        probe = open_client("lat-probe", server);
    }
    if (probe == nullptr) {
        std::printf("microphone latency: no JACK server could start here; nothing measured\n");
        end(jackd);
        return 0;
    }
    jack_client_close(probe);
    std::printf(
        "microphone to output latency, JACK dummy server at 48 kHz, %u-frame periods, default "
        "settings (lookahead off), %d impulses per run:\n",
        k_period, k_impulses);
    // One run that does not connect (a machine busy at that moment) is
    // reported; the benchmark fails only when no run gives a figure.
    int measured = 0;
    for (int run = 0; run < k_runs; ++run) {
        RunFigures f = measure(program, server, run);
        if (!f.ok || f.latencies.empty()) {
            std::printf("  run %d: the program did not connect or nothing arrived; it said: %s\n",
                        run + 1, f.err.empty() ? "nothing" : f.err.c_str());
            continue;
        }
        ++measured;
        std::sort(f.latencies.begin(), f.latencies.end());
        const long median = f.latencies[f.latencies.size() / 2];
        std::printf(
            "  run %d: median %ld frames (%.2f ms, %.2f periods), min %ld, max %ld, lost %d, xruns "
            "%d\n",
            run + 1, median, static_cast<double>(median) * 1000.0 / 48000.0,
            static_cast<double>(median) / k_period, f.latencies.front(), f.latencies.back(), f.lost,
            f.xruns);
    }
    // The server ends after the clients have gone, so it leaves no stale entry.
    std::this_thread::sleep_for(1s);
    end(jackd);
    return measured > 0 ? 0 : 1;
}
