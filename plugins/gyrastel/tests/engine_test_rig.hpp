#pragma once
// A small rig for the engine tests: a real parameter set and engine at a
// rate, blocks driven directly through Engine::process with a meter sink
// that records every published value.

#include <gyrastel/engine.hpp>
#include <gyrastel/engine_meters.hpp>
#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/process_context.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace gyrastel::test {

inline constexpr double k_pi = 3.14159265358979323846;

struct Rig {
    std::unique_ptr<GyrastelParams> params = std::make_unique<GyrastelParams>();
    Engine engine;
    double rate;
    std::array<float, 256> meter{};
    std::array<int, 256> writes{};
    quelm_core::TransportInfo transport{};
    bool with_sink = true;

    explicit Rig(double r = 48000.0) : rate(r) { reset(); }

    GyrastelParams& p() { return *params; }

    // The host's reset: smoothers for the rate, snapped; engine reset and
    // prepared with its starting delays.
    void reset() {
        params->set_sample_rate(rate);
        params->snap_smoothers();
        engine.set_host_sample_rate(rate);
        engine.reset();
        engine.prepare(*params, true);
    }

    float m(std::uint32_t id) const { return meter[id - meters::k_first]; }
    int w(std::uint32_t id) const { return writes[id - meters::k_first]; }
    void clear_writes() { writes.fill(0); }

    // Runs `in` (channels of equal length) through the engine in blocks of
    // `block` frames with `outputs` output channels; returns the outputs.
    std::vector<std::vector<double>> run(const std::vector<std::vector<double>>& in,
                                         std::size_t outputs = 2, std::size_t block = 512) {
        const std::size_t n = in.empty() ? 0 : in[0].size();
        std::vector<std::vector<double>> out(outputs, std::vector<double>(n, 0.0));
        std::vector<const double*> ip;
        for (const auto& c : in) ip.push_back(c.data());
        std::vector<double*> op;
        for (auto& c : out) op.push_back(c.data());
        auto sink = [this](std::uint32_t id, float v) {
            const std::uint32_t i = id - meters::k_first;
            if (i < 256) {
                meter[i] = v;
                ++writes[i];
            }
        };
        for (std::size_t s = 0; s < n || (n == 0 && s == 0); s += block) {
            const std::size_t len = n == 0 ? 0 : std::min(block, n - s);
            quelm_core::AudioBuffer buf({ip.data(), ip.size()}, {op.data(), op.size()}, s, len);
            quelm_core::ProcessContext ctx;
            ctx.transport = transport;
            ctx.sample_rate = rate;
            ctx.block_len = len;
            if (with_sink) ctx.meter_sink = sink;
            engine.process(*params, buf, ctx);
            if (n == 0) break;
        }
        return out;
    }
};

inline std::vector<double> sine(double hz, double amp, double rate, std::size_t n,
                                double phase = 0.0) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amp * std::sin(2.0 * k_pi * hz * static_cast<double>(i) / rate + phase);
    return v;
}

inline double peak_of(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double m = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i) m = std::fmax(m, std::fabs(v[i]));
    return m;
}

inline double rms_of(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0.0;
    std::size_t k = 0;
    for (std::size_t i = from; i < to && i < v.size(); ++i, ++k) s += v[i] * v[i];
    return k ? std::sqrt(s / static_cast<double>(k)) : 0.0;
}

inline double db(double x) {
    return 20.0 * std::log10(x);
}

}  // namespace gyrastel::test
