// Delay-line benchmark: what the first touch of fresh memory costs the
// writing thread, with and without the background memory worker.
//
// The writer does what the engine does every oversampled sample: write4 and
// advance on a four-channel lookahead line and write2 and advance on a
// two-channel feedback line, both fresh, so every 512 samples each channel
// enters a page never written. Sizes: the engine's at long settings
// (lookahead 2^24, feedback 2^27 samples per channel, reached by growth),
// and the minimum ring of 2^20 as made.
//
// Printed per configuration (and, as the floor, the same writes into rings
// whose pages are all backed):
// - full speed: ns per sample (wall), first-touch (minor) faults of the
//   writing thread and faults per page written;
// - paced like 64x of 48 kHz (blocks of 4096 samples, one every 1.33 ms):
//   the writer's busy ns per sample, the slowest block, minor faults of the
//   writing thread per second of audio, and the worker's CPU time.
// The worker can be started only once per process, so the configurations
// without it run first. Figures only; nothing here fails.

#include <velmora-dsp/lookahead_delay.hpp>

#include <fmt/format.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using velmora_dsp::LookaheadDelay;

namespace {

constexpr double k_rate = 48000.0 * 64.0;                    // samples per second at 64x
constexpr std::uint64_t k_block = 64 * 64;                   // a 64-frame host block at 64x
constexpr std::uint64_t k_samples = std::uint64_t{1} << 23;  // 2.7 s of audio at 64x
constexpr std::uint64_t k_page_samples = 4096 / sizeof(double);

long thread_minor_faults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

double thread_cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// CPU time of the worker thread (found by its name), in ms; -1 if none.
double worker_cpu_ms() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "velmora-memory") {
            std::ifstream stat(task.path() / "schedstat");
            double ns = 0.0;
            stat >> ns;
            return ns / 1e6;
        }
    }
    return -1.0;
}

enum class Rings { engine, minimum };

struct Lines {
    LookaheadDelay lookahead{4};
    LookaheadDelay feedback{2};
    explicit Lines(Rings rings) {
        if (rings == Rings::engine) {
            (void)lookahead.ensure_capacity((std::uint64_t{1} << 24) - 32);
            (void)feedback.ensure_capacity((std::uint64_t{1} << 27) - 32);
        }
    }
    void run(std::uint64_t n, double& x) {
        for (std::uint64_t i = 0; i < n; ++i) {
            lookahead.write4(x, -x, x, -x);
            feedback.write2(x, -x);
            lookahead.advance();
            feedback.advance();
            x += 1.0;
        }
    }
};

void full_speed(const char* what) {
    Lines lines(Rings::engine);
    double x = 1.0;
    // Let the worker take the first windows it was asked for at construction.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long f0 = thread_minor_faults();
    const auto t0 = std::chrono::steady_clock::now();
    lines.run(k_samples, x);
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    const long faults = thread_minor_faults() - f0;
    // NOLINTNEXTLINE(bugprone-integer-division): whole pages on purpose
    const double pages = 6.0 * static_cast<double>(k_samples / k_page_samples);
    fmt::print(
        "  {:<16} full speed: {:6.2f} ns per sample, {:7d} writer faults ({:5.3f} per page "
        "written)\n",
        what, ns / static_cast<double>(k_samples), faults, static_cast<double>(faults) / pages);
}

// The floor: the same writes into rings of 2^20 samples that have wrapped
// already, so every page is backed (48 MiB, still beyond the caches).
void resident_rings() {
    Lines lines(Rings::minimum);
    double x = 1.0;
    lines.run(LookaheadDelay::k_min_size, x);
    const long f0 = thread_minor_faults();
    const auto t0 = std::chrono::steady_clock::now();
    lines.run(k_samples, x);
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    fmt::print("  {:<16} full speed: {:6.2f} ns per sample, {:7d} writer faults\n", "2^20, backed",
               ns / static_cast<double>(k_samples), thread_minor_faults() - f0);
}

// `backed`: rings of 2^20 that have wrapped already; `minimum`: fresh rings
// of 2^20, written up to just before the wrap.
void paced(const char* what, Rings rings, bool backed = false) {
    Lines lines(rings);
    double x = 1.0;
    if (backed) {
        lines.run(LookaheadDelay::k_min_size, x);
    }
    const std::uint64_t samples =
        rings == Rings::minimum && !backed ? LookaheadDelay::k_min_size - k_block : k_samples;
    const double worker0 = worker_cpu_ms();
    const long f0 = thread_minor_faults();
    double busy_ns = 0.0;
    double worst_ns = 0.0;
    const auto period = std::chrono::duration<double>(static_cast<double>(k_block) / k_rate);
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t done = 0; done < samples; done += k_block) {
        const double c0 = thread_cpu_ns();
        const auto w0 = std::chrono::steady_clock::now();
        lines.run(k_block, x);
        const double wall =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - w0).count();
        busy_ns += thread_cpu_ns() - c0;
        worst_ns = wall > worst_ns ? wall : worst_ns;
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
    }
    const long faults = thread_minor_faults() - f0;
    const double audio_s = static_cast<double>(samples) / k_rate;
    const double worker = worker_cpu_ms();
    fmt::print(
        "  {:<16} paced 64x:  {:6.2f} ns per sample busy, slowest block {:6.1f} us of {:6.1f}, "
        "{:8.0f} writer faults/s",
        what, busy_ns / static_cast<double>(samples), worst_ns / 1e3, period.count() * 1e6,
        static_cast<double>(faults) / audio_s);
    if (worker >= 0.0 && worker0 >= 0.0) {
        fmt::print(", worker {:6.1f} ms CPU over {:4.2f} s", worker - worker0, audio_s);
    }
    fmt::print("\n");
}

}  // namespace

int main() {
    fmt::print("delay-line first touch: write4 + write2 + advance, 6 channels\n");
    fmt::print("floor, rings of 2^20 samples that have wrapped (every page backed):\n");
    resident_rings();
    paced("2^20, backed", Rings::minimum, true);
    fmt::print("fresh memory without the worker:\n");
    full_speed("engine sizes");
    paced("engine sizes", Rings::engine);
    paced("2^20 rings", Rings::minimum);
    LookaheadDelay::start_background_release();
    fmt::print("fresh memory with the worker{}:\n", LookaheadDelay::background_prefault_active()
                                                        ? ""
                                                        : " (the kernel refuses to prefault)");
    full_speed("engine sizes");
    paced("engine sizes", Rings::engine);
    paced("2^20 rings", Rings::minimum);
    return 0;
}
