// Prints what the parameter set costs: nanoseconds per lookup-based value
// operation for the first, the last and an unknown id (a lookup is a
// linear scan of at most 132 ids), per smoother step, per text format,
// per whole-set collect and per construction; and the set's size.

#include <gyrastel/gyrastel_params.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Each result is added to this volatile, so the compiler has to produce it and cannot drop the
// timed work as unused.
volatile double g_sink = 0.0;

// Returns the mean over all calls, with the loop's own overhead included. The callable receives
// the iteration number so it can vary its input; calls must be above zero, since it is the
// divisor.
template <typename F>
double ns_per_call(long calls, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) {
        f(i);
    }
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() /
           static_cast<double>(calls);
}

}  // namespace

int main() {
    auto params = std::make_shared<gyrastel::GyrastelParams>();
    quelm_params::Params& p = *params;
    const std::uint32_t first = params->input_gain_db_l.info().id;
    const std::uint32_t last = params->oversampling_quality.info().id;
    const std::uint32_t unknown = 0x123456;
    constexpr long k_calls = 2'000'000;

    fmt::print("sizeof(GyrastelParams): {} bytes\n", sizeof(gyrastel::GyrastelParams));
    for (const auto& [label, id] :
         {std::pair{"first", first}, std::pair{"last", last}, std::pair{"unknown", unknown}}) {
        // The init capture copies the structured binding into an ordinary lambda variable. The
        // mask cycles the written value through 0 to 7.
        const double set_ns = ns_per_call(
            k_calls, [&, id = id](long i) { p.set_plain(id, static_cast<double>(i & 7)); });
        // An unknown id yields an empty optional, so value_or adds 0.0 and the same lambda can
        // time the miss as well.
        const double get_ns = ns_per_call(
            k_calls, [&, id = id](long) { g_sink = g_sink + p.get_plain(id).value_or(0.0); });
        // Dividing 0 to 7 by 7.0 spreads the writes over the whole normalized range, both ends
        // included.
        const double norm_ns = ns_per_call(k_calls, [&, id = id](long i) {
            p.set_normalized(id, static_cast<double>(i & 7) / 7.0);
        });
        fmt::print(
            "{:>7} id: set_plain {:6.1f} ns, get_plain {:6.1f} ns, set_normalized {:6.1f} ns\n",
            label, set_ns, get_ns, norm_ns);
    }
    const double step_ns = ns_per_call(
        k_calls, [&](long) { g_sink = g_sink + params->threshold_db_l.next_smoothed(); });
    fmt::print("smoother step (exponential): {:.1f} ns\n", step_ns);
    // Reads the typed fields without an id lookup, giving a baseline to hold against the get_plain
    // figures above. One call covers three reads.
    const double engine_reads_ns = ns_per_call(k_calls, [&](long) {
        g_sink = g_sink + params->threshold_db_l.value() + params->knee_mode_l.index() +
                 (params->dc_coupling.value() ? 1.0 : 0.0);
    });
    fmt::print("direct field reads (f64 + enum + bool): {:.1f} ns\n", engine_reads_ns);
    // The result is dereferenced unchecked, which is valid only because first is a known id; an
    // unknown id formats to an empty optional.
    const double format_ns = ns_per_call(200'000, [&](long i) {
        g_sink =
            g_sink + static_cast<double>(p.format_value(first, static_cast<double>(i & 7))->size());
    });
    fmt::print("format_value (dB): {:.1f} ns\n", format_ns);
    const double collect_ns =
        ns_per_call(20'000, [&](long) { g_sink = g_sink + p.collect_values().values[0]; });
    fmt::print("collect_values (132 pairs): {:.2f} us\n", collect_ns / 1000.0);
    // Each pass also destroys the set at the end of the lambda, so the figure covers construction,
    // one read and destruction.
    const double build_ns = ns_per_call(2'000, [&](long) {
        const gyrastel::GyrastelParams fresh;
        g_sink = g_sink + fresh.threshold_db_l.value();
    });
    fmt::print("construction with validate_ids: {:.2f} us\n", build_ns / 1000.0);
    return 0;
}
