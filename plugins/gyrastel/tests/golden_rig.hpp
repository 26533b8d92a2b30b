#pragma once
// The rig of the golden tests: a real plugin instance (parameter set,
// processor wrapper, engine) driven the way the standalone host drives it:
// the host reset (smoothers for the rate, snapped; wrapper reset), then
// device blocks through the block driver with timed events and a
// transport, meters read back from the wrapper's meter slots.
//
// The reference values in the golden tests are computed from the effect's
// documented formulas inside the tests themselves; they share no code with
// the engine.

#include <gyrastel/gyrastel_params.hpp>
#include <gyrastel/instance.hpp>
#include <gyrastel/processor_wrapper.hpp>
#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/audio_config.hpp>
#include <quelm-core/block_driver.hpp>
#include <quelm-core/event.hpp>
#include <quelm-core/event_list.hpp>
#include <quelm-core/process_inputs.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace gyrastel::golden {

using Channels = std::vector<std::vector<double>>;

inline constexpr double k_pi = 3.14159265358979323846;

// An event at an absolute frame of the stream.
struct TimedEvent {
    std::size_t frame = 0;
    quelm_core::EventBody body;
};

class Host {
public:
    explicit Host(double rate = 48000.0) : rate_(rate), wrapper_(create_instance()) {
        infos_ = wrapper_->params()->param_infos();
    }

    GyrastelParams& p() { return *wrapper_->params(); }
    ProcessorWrapper& wrapper() { return *wrapper_; }
    double rate() const { return rate_; }
    quelm_core::TransportInfo transport{};

    // The host's reset at its rate (as at audio start).
    void reset() {
        p().set_sample_rate(rate_);
        p().snap_smoothers();
        wrapper_->set_sample_rate(rate_);
        quelm_core::AudioConfig cfg;
        cfg.sample_rate = rate_;
        cfg.max_block_len = 4096;
        wrapper_->reset(cfg);
    }

    float meter(std::uint32_t id) const { return wrapper_->meters()->load(id); }

    // Runs `in` (channels of equal length) in device blocks of `block`
    // frames with `outputs` output channels and returns the outputs. Events
    // are sorted by frame and handed to the block that contains them.
    Channels run(const Channels& in, std::size_t outputs = 2, std::vector<TimedEvent> events = {},
                 std::size_t block = 512) {
        const std::size_t n = in.empty() ? 0 : in[0].size();
        Channels out(outputs, std::vector<double>(n, 0.0));
        std::vector<const double*> ip;
        for (const auto& c : in) ip.push_back(c.data());
        std::vector<double*> op;
        for (auto& c : out) op.push_back(c.data());
        std::stable_sort(
            events.begin(), events.end(),
            [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
        std::size_t next = 0;
        for (std::size_t s = 0; s < n; s += block) {
            const std::size_t len = std::min(block, n - s);
            events_.clear();
            while (next < events.size() && events[next].frame < s + len) {
                events_.push(quelm_core::Event{
                    events[next].body, static_cast<std::uint32_t>(events[next].frame - s), 0});
                ++next;
            }
            std::vector<const double*> ib(ip.size());
            std::vector<double*> ob(op.size());
            for (std::size_t c = 0; c < ip.size(); ++c) ib[c] = ip[c] + s;
            for (std::size_t c = 0; c < op.size(); ++c) ob[c] = op[c] + s;
            quelm_core::AudioBuffer buf({ib.data(), ib.size()}, {ob.data(), ob.size()}, 0, len);
            quelm_core::ProcessInputs inputs{
                events_, block_events_, transport, output_events_, infos_, rate_, {}, {}, 32, 0};
            output_events_.clear();
            quelm_core::call_plugin_process(*wrapper_, p(), buf, inputs);
            transport.position_samples += static_cast<std::int64_t>(len);
        }
        return out;
    }

private:
    double rate_;
    std::unique_ptr<ProcessorWrapper> wrapper_;
    std::vector<quelm_params::ParamInfo> infos_;
    quelm_core::EventList events_{256, 4096};
    quelm_core::EventList block_events_{256, 4096};
    quelm_core::EventList output_events_{256, 4096};
};

// Sets a left/right pair to the same plain value.
template <class H>
void both(H& l, H& r, double v) {
    l.set_plain(v);
    r.set_plain(v);
}

// Every stage neutral for signals peaking below 1 (and |L - R| below 1):
// DC coupling on, threshold 0 dB, makeup 0 dB ("+60dB" mode at 0 dB); Warm
// Clean, Wet 0 dB, Filter Function Sidechain and Diff Mix Mode Wet are the
// defaults.
inline void make_neutral(GyrastelParams& p) {
    p.dc_coupling.set_plain(1);
    both(p.threshold_db_l, p.threshold_db_r, 0);
    both(p.output_gain_mode_l, p.output_gain_mode_r, 0);
    both(p.output_gain_db_l, p.output_gain_db_r, 0);
}

inline std::vector<double> sine(double hz, double amp, double rate, std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * std::sin(2.0 * k_pi * hz * static_cast<double>(i) / rate);
    return v;
}

inline std::vector<double> noise(std::size_t n, double amp, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-amp, amp);
    std::vector<double> v(n);
    for (double& x : v) x = u(gen);
    return v;
}

// Layout 0: main L, main R, sidechain L, sidechain R (sidechain silent).
inline Channels layout0(const std::vector<double>& l, const std::vector<double>& r) {
    return {l, r, std::vector<double>(l.size(), 0.0), std::vector<double>(l.size(), 0.0)};
}

inline double rms_of(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    std::size_t k = 0;
    for (std::size_t i = from; i < to && i < v.size(); ++i, ++k) s += v[i] * v[i];
    return k ? std::sqrt(s / static_cast<double>(k)) : 0.0;
}

// Amplitude of the component at hz over [from, from + n) (n a whole
// number of periods keeps the leakage out).
inline double tone_amplitude(const std::vector<double>& v, double hz, double rate, std::size_t from,
                             std::size_t n) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * k_pi * hz * static_cast<double>(i) / rate;
        re += v[from + i] * std::cos(ph);
        im += v[from + i] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

inline double db(double x) {
    return 20.0 * std::log10(x);
}

inline bool all_finite(const Channels& c) {
    for (const auto& ch : c)
        for (double x : ch)
            if (!std::isfinite(x)) return false;
    return true;
}

}  // namespace gyrastel::golden
