// The value operations run on the audio thread per event and per block:
// lookup, get/set plain and normalized, smoother steps and the shared
// flags must never allocate. This binary counts every allocation (the
// counting allocation operators of quelm-core-allocation-counter).

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>
#include <quelm-core/realtime_check.hpp>

#include <limits>

namespace {

// Keeps the results alive so the optimiser cannot drop the work.
volatile double g_sink = 0.0;

}  // namespace

namespace gyrastel {
namespace {

TEST(ParamsRealtime, ValueOperationsAllocateNothing) {
    GyrastelParams params;
    const std::vector<quelm_params::ParamInfo> infos = params.param_infos();
    quelm_params::Params& generic = params;
    const double k_nan = std::numeric_limits<double>::quiet_NaN();

    const std::uint64_t before = quelm_core::allocations_total();
    double sink = 0.0;
    for (const quelm_params::ParamInfo& info : infos) {
        for (const double v : {0.0, 0.5, 1.0, 1e9, -1e9, k_nan}) {
            generic.set_plain(info.id, v);
            sink += generic.get_plain(info.id).value_or(0.0);
            generic.set_normalized(info.id, v);
            sink += generic.get_normalized(info.id).value_or(0.0);
            sink += generic.set_normalized_get_plain(info.id, v).value_or(0.0);
            sink += generic.set_normalized_get_normalized(info.id, v).value_or(0.0);
        }
    }
    generic.set_plain(0x123456, 1.0);
    sink += generic.get_plain(0x123456).value_or(0.0);
    const std::pair<std::uint32_t, double> pairs[] = {{infos[0].id, 1.0}, {infos[5].id, 2.0}};
    generic.set_plain_many(pairs);
    generic.snap_smoothers();
    generic.set_sample_rate(96000.0);
    sink += params.threshold_db_l.next_smoothed();
    sink += params.master_tuning_hz.next_smoothed();
    params.mono_bus.store(1);
    sink += params.compact_view.load();
    sink += static_cast<double>(params.oversampling.labels().size());
    sink += static_cast<double>(params.lookahead.label_view(3.0).size());
    const std::uint64_t allocated = quelm_core::allocations_total() - before;

    EXPECT_EQ(allocated, 0u);
    g_sink = sink;
}

}  // namespace
}  // namespace gyrastel
