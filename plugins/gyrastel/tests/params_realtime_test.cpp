// The value operations run on the audio thread per event and per block:
// lookup, get/set plain and normalized, smoother steps and the shared
// flags must never allocate. This binary counts every allocation made
// while a scope is armed.

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
// Keeps the results alive so the optimiser cannot drop the work.
volatile double g_sink = 0.0;

void* counted_alloc(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace gyrastel {
namespace {

TEST(ParamsRealtime, ValueOperationsAllocateNothing) {
    GyrastelParams params;
    const std::vector<quelm_params::ParamInfo> infos = params.param_infos();
    quelm_params::Params& generic = params;
    const double k_nan = std::numeric_limits<double>::quiet_NaN();

    g_allocations = 0;
    g_counting = true;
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
    g_counting = false;

    EXPECT_EQ(g_allocations.load(), 0);
    g_sink = sink;
}

}  // namespace
}  // namespace gyrastel
