// Engine benchmark: the effect as the standalone host runs it, through the
// block driver (call_plugin_process, so the sub-block driver and the
// denormal guard are included), in 512-frame blocks at 48 kHz stereo,
// layout 0 (4 in, 2 out), on seeded noise at -18 dBFS with -3 dBFS bursts
// every 250 ms and noise on the sidechain.
//
// Prints per configuration (1x, 8x, 64x at Standard quality; defaults and
// a heavy setting): ns per stereo frame twice, once the delay lines have
// wrapped (the engine's own cost in a long session) and in the seconds
// right after the reset (while the system backs the lines' fresh pages,
// which on a virtual machine can cost as much as the engine), real-time
// factor (thread CPU time over audio time), p99.9 and max block wall time
// (in the fresh seconds, the harder case for the deadline), memory after
// the reset, the time of the block in which the factor changes (line
// growth), allocations inside the timed loop (must be 0) and a checksum
// (printed to the last bit, so that a change of the engine's output
// shows).
//
// Beside each figure it prints its target and "ok" or "MISS": 1x at the
// defaults <= 100 ns per frame, 8x <= 600 ns, 64x <= 5 us; at 8x no block
// above half its deadline; the change to 64x stalls its block by at most
// 5 ms (that block minus the median block at 64x); no allocation.
//
// With QUELM_PEER_NS set (scripts/bench sets it to a peer compressor's ns
// per stereo frame, measured in the same run) it ends with a comparison:
// 1x defaults at most the peer's cost, 8x defaults at most 8 times it,
// 64x heavy at most 0.5 of real time.
// Targets are reported, never enforced (the machines that run this are
// shared). The only failure is a catastrophic one: a configuration running
// more than 64 times slower than real time.

#include <gyrastel/instance.hpp>
#include <gyrastel/processor_wrapper.hpp>
#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/audio_config.hpp>
#include <quelm-core/block_driver.hpp>
#include <quelm-core/event_list.hpp>
#include <quelm-core/process_inputs.hpp>
#include <quelm-core/realtime_check.hpp>
#include <velmora-dsp/lookahead_delay.hpp>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double k_rate = 48000.0;
constexpr std::size_t k_block = 512;

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double rss_mib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

struct Stimulus {
    std::vector<double> ch[4];
    std::size_t frames = 0;
};

Stimulus make_stimulus(double seconds) {
    Stimulus s;
    s.frames = static_cast<std::size_t>(seconds * k_rate);
    std::mt19937_64 gen(20261221);
    std::normal_distribution<double> n(0.0, 1.0);
    const double quiet = std::pow(10.0, -18.0 / 20.0) / 3.0;  // peaks near -18 dBFS
    const double loud = std::pow(10.0, -3.0 / 20.0) / 3.0;
    for (auto& c : s.ch) c.resize(s.frames);
    for (std::size_t i = 0; i < s.frames; ++i) {
        const bool burst = (i % 12000) < 2400;  // 50 ms burst every 250 ms
        const double a = burst ? loud : quiet;
        s.ch[0][i] = a * n(gen);
        s.ch[1][i] = a * n(gen);
        s.ch[2][i] = quiet * n(gen);
        s.ch[3][i] = quiet * n(gen);
    }
    return s;
}

void set_heavy(gyrastel::GyrastelParams& p) {
    for (auto* e : {&p.knee_mode_l, &p.knee_mode_r}) e->set_plain(2);
    for (auto* f :
         {&p.auto_attack_pct_l, &p.auto_attack_pct_r, &p.auto_release_pct_l, &p.auto_release_pct_r})
        f->set_plain(1.0);
    p.lookahead.set_plain(6);
    for (auto* e : {&p.warm_mode_l, &p.warm_mode_r}) e->set_plain(0);
    for (auto* e : {&p.feedback_delay_mode_l, &p.feedback_delay_mode_r}) e->set_plain(5);
    for (auto* f : {&p.feedback_auto_mod_pct_l, &p.feedback_auto_mod_pct_r}) f->set_plain(50);
    for (auto* e : {&p.filter_freq_mod_mode_l, &p.filter_freq_mod_mode_r}) e->set_plain(2);
    for (auto* f : {&p.filter_freq_mod_pct_l, &p.filter_freq_mod_pct_r}) f->set_plain(50);
    p.routing_mode.set_plain(1);
    for (auto* f : {&p.feed_mix_pct_l, &p.feed_mix_pct_r}) f->set_plain(0.5);
}

struct Result {
    double ns_per_frame = 0.0;  // steady: every page of the delay lines backed
    double rtf = 0.0;
    double fresh_ns_per_frame = 0.0;  // in the first seconds after the reset
    double p999_ms = 0.0;
    double max_ms = 0.0;
    double rss_after_reset = 0.0;  // the instance's share: after its reset minus before it
    double lines_mib = 0.0;        // address space the two delay lines reserve
    double factor_change_ms = 0.0;
    double median_ms = 0.0;
    std::uint64_t allocations = 0;
    double checksum = 0.0;
};

class Host {
public:
    Host()
        : wrapper_(gyrastel::create_instance()),
          infos_(wrapper_->params()->param_infos()),
          events_(64),
          block_events_(64),
          output_events_(64),
          out_{std::vector<double>(k_block), std::vector<double>(k_block)} {}

    gyrastel::GyrastelParams& params() { return *wrapper_->params(); }
    const gyrastel::Engine& engine() const { return wrapper_->engine(); }

    void reset() {
        params().set_sample_rate(k_rate);
        params().snap_smoothers();
        wrapper_->set_sample_rate(k_rate);
        quelm_core::AudioConfig cfg;
        cfg.sample_rate = k_rate;
        cfg.max_block_len = k_block;
        wrapper_->reset(cfg);
    }

    // One device block of the stimulus starting at frame `at`.
    void block(const Stimulus& s, std::size_t at) {
        const double* in[4];
        for (std::size_t c = 0; c < 4; ++c) in[c] = s.ch[c].data() + at;
        double* out[2] = {out_[0].data(), out_[1].data()};
        quelm_core::AudioBuffer buf({in, 4}, {out, 2}, 0, k_block);
        quelm_core::ProcessInputs inputs{
            events_, block_events_, transport_, output_events_, infos_, k_rate, {}, {}, 32, 0};
        output_events_.clear();
        quelm_core::call_plugin_process(*wrapper_, params(), buf, inputs);
        checksum_ += out_[0][k_block / 3] + out_[1][k_block - 1];
    }

    double take_checksum() {
        const double c = checksum_;
        checksum_ = 0.0;
        return c;
    }

private:
    std::unique_ptr<gyrastel::ProcessorWrapper> wrapper_;
    std::vector<quelm_params::ParamInfo> infos_;
    quelm_core::EventList events_;
    quelm_core::EventList block_events_;
    quelm_core::EventList output_events_;
    quelm_core::TransportInfo transport_{};
    std::vector<double> out_[2];
    double checksum_ = 0.0;
};

Result run_config(const Stimulus& s, unsigned factor_index, bool heavy, double seconds,
                  bool steady) {
    const double rss_before = rss_mib();
    Host host;
    auto& p = host.params();
    if (heavy) set_heavy(p);
    p.oversampling_quality.set_plain(1);
    p.oversampling.set_plain(0);
    host.reset();
    const std::size_t blocks_in_stimulus = s.frames / k_block;
    std::size_t pos = 0;
    auto next = [&] {
        const std::size_t at = (pos % blocks_in_stimulus) * k_block;
        ++pos;
        return at;
    };
    for (int i = 0; i < 94; ++i) host.block(s, next());  // ~1 s at 1x

    Result r;
    // The factor change: the first block at the new factor grows the lines.
    p.oversampling.set_plain(factor_index);
    {
        const auto t0 = std::chrono::steady_clock::now();
        host.block(s, next());
        r.factor_change_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
    }
    // The host's reset at this factor (as after a device change).
    host.reset();
    r.rss_after_reset = rss_mib() - rss_before;
    // Lookahead line: four channels of its stored history; feedback line:
    // the two channels it uses.
    r.lines_mib = static_cast<double>(4 * host.engine().lookahead_line_storage() +
                                      2 * host.engine().feedback_line_size()) *
                  8.0 / (1024.0 * 1024.0);
    for (int i = 0; i < 94; ++i) host.block(s, next());  // warm-up, 1 s
    host.take_checksum();

    const std::size_t blocks = static_cast<std::size_t>(seconds * k_rate / k_block);
    std::vector<double> times;
    times.reserve(blocks);
    const std::uint64_t alloc0 = quelm_core::allocations_total();
    const double cpu0 = thread_cpu_seconds();
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        host.block(s, next());
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    const double cpu = thread_cpu_seconds() - cpu0;
    r.allocations = quelm_core::allocations_total() - alloc0;
    r.checksum = host.take_checksum();
    const double frames = static_cast<double>(blocks * k_block);
    r.fresh_ns_per_frame = cpu * 1e9 / frames;
    // Until both delay lines have wrapped (the feedback line holds 32 s):
    // from then on every sample lands on a page written before, as in a
    // long session, and the CPU time is the engine's alone rather than the
    // system's first touch of fresh pages.
    const std::uint64_t factor = std::uint64_t{1} << factor_index;
    const std::uint64_t ring =
        std::max(host.engine().feedback_line_size(), host.engine().lookahead_line_size());
    const std::uint64_t written = (94 + blocks) * k_block * factor;
    if (!steady) {
        r.ns_per_frame = r.fresh_ns_per_frame;
    } else {
        for (std::uint64_t w = written; w < ring + k_block * factor; w += k_block * factor)
            host.block(s, next());
        const std::uint64_t alloc1 = quelm_core::allocations_total();
        const double cpu1 = thread_cpu_seconds();
        for (std::size_t b = 0; b < blocks; ++b) host.block(s, next());
        r.ns_per_frame = (thread_cpu_seconds() - cpu1) * 1e9 / frames;
        r.allocations += quelm_core::allocations_total() - alloc1;
    }
    r.rtf = r.ns_per_frame * 1e-9 * k_rate;
    std::sort(times.begin(), times.end());
    r.p999_ms = times[std::min(
        times.size() - 1, static_cast<std::size_t>(0.999 * static_cast<double>(times.size())))];
    r.max_ms = times.back();
    r.median_ms = times[times.size() / 2];
    return r;
}

// The rows beside the peer's cost per stereo frame; returns the targets
// missed.
template <class Row>
int print_peer_comparison(double peer_ns, const std::vector<Row>& rows) {
    std::printf(
        "\nbeside the peer (LSP Compressor Stereo at its defaults, lv2bench, 256-frame blocks,\n"
        "%.1f ns per stereo frame in this run):\n",
        peer_ns);
    std::printf("%-6s %-8s %10s %9s %7s  %s\n", "factor", "setting", "ns/frame", "x peer", "RTF",
                "target");
    int missed = 0;
    for (const Row& row : rows) {
        const Result& r = row.result;
        char target[48] = "-";
        if (!row.heavy && (row.factor == 1 || row.factor == 8)) {
            const double bound = static_cast<double>(row.factor);
            const bool ok = r.ns_per_frame <= bound * peer_ns;
            missed += ok ? 0 : 1;
            std::snprintf(target, sizeof target, "x peer <= %g %s", bound, ok ? "ok" : "MISS");
        } else if (row.heavy && row.factor == 64) {
            const bool ok = r.rtf <= 0.5;
            missed += ok ? 0 : 1;
            std::snprintf(target, sizeof target, "RTF <= 0.5 %s", ok ? "ok" : "MISS");
        }
        std::printf("%-6u %-8s %10.1f %9.2f %7.3f  %s\n", row.factor,
                    row.heavy ? "heavy" : "defaults", r.ns_per_frame, r.ns_per_frame / peer_ns,
                    r.rtf, target);
    }
    return missed;
}

}  // namespace

int main(int argc, char** argv) {
    // bench_engine [--quick] [factor] [defaults|heavy]: a shorter run for
    // smoke tests, and optionally only one factor (1, 8 or 64) or one
    // setting, for profiling.
    bool quick = false;
    unsigned only = 0;
    int only_setting = -1;  // 0 defaults, 1 heavy
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "defaults") == 0)
            only_setting = 0;
        else if (std::strcmp(argv[i], "heavy") == 0)
            only_setting = 1;
        else
            only = static_cast<unsigned>(std::atoi(argv[i]));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        CPU_SET(cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    // As the program does at start-up: the delay lines' pages are backed
    // and given back by the background memory thread.
    (void)velmora_dsp::LookaheadDelay::start_background_release();
    const Stimulus s = make_stimulus(10.0);
    const double deadline_ms = 1000.0 * k_block / k_rate;
    std::printf(
        "engine: call_plugin_process, 512-frame blocks, 48 kHz stereo, layout 0, Standard "
        "quality,\n"
        "seeded noise with bursts; CPU time of this thread; block deadline %.3f ms\n",
        deadline_ms);
    std::printf(
        "heavy: auto knee and times, lookahead 20 ms, warm, feedback delay Envelope,\n"
        "filter modulation, Sum/Diff, feed mix 0.5\n");
    std::printf(
        "ns/frame: once both delay lines have wrapped (every page written before, as in a\n"
        "long session; the feedback line holds 32 s); fresh ns: the same in the seconds\n"
        "right after the reset, while the lines still write fresh pages; block times and\n"
        "allocations are taken in the fresh seconds, the checksum too\n");
    std::printf(
        "change ms: the block in which Oversampling changes from 1x to the row's factor\n"
        "(lines growing); extra ms: that block minus the median block at that factor,\n"
        "the stall the change causes (target <= 5 ms at 64x)\n"
        "RSS MiB: resident memory the instance adds after its reset; lines MiB: address\n"
        "space the delay lines reserve (pages are committed only when written)\n\n");
    std::printf("%-6s %-8s %10s %-12s %9s %7s %9s %9s %9s %-10s %8s %9s %10s %9s %-9s %-6s %24s\n",
                "factor", "setting", "ns/frame", "(target)", "fresh ns", "RTF", "median ms",
                "p99.9 ms", "max ms", "(target)", "RSS MiB", "lines MiB", "change ms", "extra ms",
                "(target)", "allocs", "checksum");
    bool catastrophic = false;
    int misses = 0;
    const struct {
        unsigned index;
        double seconds;
        double ns_target;  // at the defaults; 0: none
    } factors[] = {{0, quick ? 1.0 : 20.0, 100.0},
                   {3, quick ? 1.0 : 10.0, 600.0},
                   {6, quick ? 0.5 : 3.0, 5000.0}};
    auto verdict = [&](bool has_target, bool ok) -> const char* {
        if (!has_target) return "";
        if (!ok) ++misses;
        return ok ? "ok" : "MISS";
    };
    char ns_col[32], p_col[32], ch_col[32];
    struct Row {
        unsigned factor;
        bool heavy;
        Result result;
    };
    std::vector<Row> rows;
    for (const auto& f : factors) {
        if (only != 0 && only != (1u << f.index)) continue;
        for (bool heavy : {false, true}) {
            if (only_setting >= 0 && heavy != (only_setting == 1)) continue;
            const Result r = run_config(s, f.index, heavy, f.seconds, !quick);
            const bool ns_has = !heavy;
            if (ns_has)
                std::snprintf(ns_col, sizeof ns_col, "<=%g %s", f.ns_target,
                              verdict(true, r.ns_per_frame <= f.ns_target));
            else
                std::snprintf(ns_col, sizeof ns_col, "-");
            const bool p_has = f.index == 3;
            if (p_has)
                std::snprintf(p_col, sizeof p_col, "<=%.2f %s", deadline_ms / 2,
                              verdict(true, r.max_ms <= deadline_ms / 2));
            else
                std::snprintf(p_col, sizeof p_col, "-");
            const bool ch_has = f.index == 6;
            if (ch_has)
                std::snprintf(ch_col, sizeof ch_col, "<=5 %s",
                              verdict(true, r.factor_change_ms - r.median_ms <= 5.0));
            else
                std::snprintf(ch_col, sizeof ch_col, "-");
            std::printf(
                "%-6u %-8s %10.1f %-12s %9.1f %7.3f %9.3f %9.3f %9.3f %-10s %8.1f %9.0f %10.3f "
                "%9.3f %-9s %-6s %24.17g\n",
                1u << f.index, heavy ? "heavy" : "defaults", r.ns_per_frame, ns_col,
                r.fresh_ns_per_frame, r.rtf, r.median_ms, r.p999_ms, r.max_ms, p_col,
                r.rss_after_reset, r.lines_mib, r.factor_change_ms,
                r.factor_change_ms - r.median_ms, ch_col, r.allocations == 0 ? "0 ok" : "MISS",
                r.checksum);
            if (r.allocations != 0) {
                ++misses;
                std::printf("       %llu allocations in the timed loop (target 0)\n",
                            static_cast<unsigned long long>(r.allocations));
            }
            std::fflush(stdout);
            if (r.rtf > 64.0) catastrophic = true;
            rows.push_back({1u << f.index, heavy, r});
        }
    }
    if (const char* peer_text = std::getenv("QUELM_PEER_NS")) {
        const double peer = std::atof(peer_text);
        if (peer > 0.0) misses += print_peer_comparison(peer, rows);
    }
    std::printf("\n%d target(s) missed (reported only)\n", misses);
    if (catastrophic) {
        std::printf("FAIL: a configuration ran more than 64 times slower than real time\n");
        return 1;
    }
    return 0;
}
