// Prints nanoseconds per two-lane exp, log and tanh call next to two
// scalar libm calls on the same inputs: throughput (independent calls, as
// the engine's left/right chain issues them across a block) and latency
// (each call waits for the previous result, as in a feedback path).

#include <velmora-dsp/vec2.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

namespace v2 = velmora_dsp::vec2;
using v2::F64x2;

// Each measured loop stores its result here. A volatile write can't be removed, so the compiler
// has to keep the calculations that lead to it.
volatile double g_sink = 0.0;

constexpr std::size_t k_pairs = 2048;
constexpr int k_rounds = 100;

// The fixed seed gives every range the same sequence of fractions on every run. The top 53 bits,
// scaled by 2^-53, lie in [0, 1): a state of 2^63 becomes 0.5, which maps to 0 for [-50, 50].
std::vector<double> inputs(double lo, double hi) {
    std::vector<double> v(2 * k_pairs);
    std::uint64_t s = 12345;
    for (double& x : v) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        x = lo + (hi - lo) * static_cast<double>(s >> 11) * 0x1p-53;
    }
    return v;
}

// `body` must process k_pairs * k_rounds pairs, 204800, because the time is divided by that count;
// 409600 ns would give 2 ns per pair. The fastest of 25 runs is kept, which discards runs
// disturbed by other work.
template <class F>
double ns_per_call(F&& body) {
    double best = 1e30;
    for (int rep = 0; rep < 25; ++rep) {
        const auto t0 = std::chrono::steady_clock::now();
        body();
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
        best = std::min(best, ns / (static_cast<double>(k_pairs) * k_rounds));
    }
    return best;
}

// Throughput: independent calls over the input block.
template <class VecF>
double vec_throughput(const std::vector<double>& in, VecF f) {
    return ns_per_call([&] {
        F64x2 acc = v2::splat(0.0);
        for (int r = 0; r < k_rounds; ++r) {
            for (std::size_t i = 0; i < k_pairs; ++i) acc += f(v2::load(&in[2 * i]));
        }
        g_sink = acc[0] + acc[1];
    });
}

template <class ScalarF>
double scalar_throughput(const std::vector<double>& in, ScalarF f) {
    return ns_per_call([&] {
        double acc = 0.0;
        for (int r = 0; r < k_rounds; ++r) {
            // Two calls count as one pair, so the result compares directly with one two-lane call.
            for (std::size_t i = 0; i < k_pairs; ++i) acc += f(in[2 * i]) + f(in[2 * i + 1]);
        }
        g_sink = acc;
    });
}

// Latency: the next argument depends on the last result (the dependency
// adds one multiply and one add).
template <class VecF>
double vec_latency(const std::vector<double>& in, VecF f) {
    return ns_per_call([&] {
        F64x2 y = v2::splat(0.0);
        for (int r = 0; r < k_rounds; ++r) {
            // Feeding y back forces each call to wait for the last one. For tanh the added term is
            // at most 1e-30, too small to matter to the argument.
            for (std::size_t i = 0; i < k_pairs; ++i) y = f(v2::load(&in[2 * i]) + y * 1e-30);
        }
        g_sink = y[0] + y[1];
    });
}

template <class ScalarF>
double scalar_latency(const std::vector<double>& in, ScalarF f) {
    return ns_per_call([&] {
        double y0 = 0.0;
        double y1 = 0.0;
        for (int r = 0; r < k_rounds; ++r) {
            for (std::size_t i = 0; i < k_pairs; ++i) {
                // Two separate chains mirror the two lanes: y0 and y1 may overlap each other, but
                // each waits for its own previous result.
                y0 = f(in[2 * i] + y0 * 1e-30);
                y1 = f(in[2 * i + 1] + y1 * 1e-30);
            }
        }
        g_sink = y0 + y1;
    });
}

template <class VecF, class ScalarF>
void row(const char* name, const std::vector<double>& in, VecF vf, ScalarF sf) {
    fmt::print("{:<26} {:>9.2f} {:>9.2f} {:>11.2f} {:>9.2f}\n", name, vec_throughput(in, vf),
               scalar_throughput(in, sf), vec_latency(in, vf), scalar_latency(in, sf));
}

}  // namespace

int main() {
    fmt::print("vec2: ns per two-lane call (vec2) vs two scalar libm calls (libm x2)\n");
    fmt::print("{:<26} {:>9} {:>9} {:>11} {:>9}\n", "function / inputs", "vec2", "libm x2",
               "vec2 lat", "libm lat");
    // Lambdas are needed because an overloaded name such as std::exp can't be deduced as a
    // template argument.
    const auto vexp = [](F64x2 x) { return v2::exp(x); };
    const auto vlog = [](F64x2 x) { return v2::log(x); };
    const auto vtanh = [](F64x2 x) { return v2::tanh(x); };
    const auto sexp = [](double x) { return std::exp(x); };
    const auto slog = [](double x) { return std::log(x); };
    const auto stanh = [](double x) { return std::tanh(x); };
    row("exp [-50, 50]", inputs(-50.0, 50.0), vexp, sexp);
    row("exp one-pole [-1e-2, 0]", inputs(-1e-2, 0.0), vexp, sexp);
    row("log [1e-12, 1e3]", inputs(1e-12, 1e3), vlog, slog);
    row("log [0.5, 2]", inputs(0.5, 2.0), vlog, slog);
    row("tanh [-4, 4]", inputs(-4.0, 4.0), vtanh, stanh);
    // Beyond about 19 in magnitude tanh rounds to 1 or -1 in double, so over a third of these
    // inputs are saturated.
    row("tanh [-30, 30]", inputs(-30.0, 30.0), vtanh, stanh);
    // exp overflows a double just above 709.78, so this range has inputs on both sides of that
    // limit.
    row("exp slow path [700, 720]", inputs(700.0, 720.0), vexp, sexp);
    return 0;
}
