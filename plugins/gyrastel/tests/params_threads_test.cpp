// The set is shared between the editor (main thread) and the engine
// (audio thread) with no lock around values: this runs both sides at once
// so ThreadSanitizer can prove every shared cell is accessed atomically.

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace gyrastel {
namespace {

TEST(ParamsThreads, EditorWritesWhileTheEngineReads) {
    GyrastelParams params;
    const std::vector<quelm_params::ParamInfo> infos = params.param_infos();
    std::atomic<bool> done{false};

    // Editor and preset loads: every kind of value, plus the header's flag.
    std::thread editor([&] {
        for (int round = 0; round < 200; ++round) {
            const double t = (round % 10) / 9.0;
            for (const quelm_params::ParamInfo& info : infos) {
                params.set_normalized(info.id, t);
            }
            params.set_plain(params.threshold_db_l.info().id, -60.0 + round % 60);
            params.compact_view.store(static_cast<std::uint8_t>(round % 2),
                                      std::memory_order_relaxed);
            params.zoom_percent.store(static_cast<std::uint32_t>(100 + round % 3 * 25),
                                      std::memory_order_relaxed);
            (void)params.mono_bus.load(std::memory_order_relaxed);
        }
        done.store(true, std::memory_order_release);
    });

    // Engine: block-level reads, smoother steps (it owns the smoothers while
    // processing) and the mono flag.
    int out_of_range = 0;
    while (!done.load(std::memory_order_acquire)) {
        const float threshold = params.threshold_db_l.next_smoothed();
        const float tuning = params.master_tuning_hz.next_smoothed();
        if (!(threshold >= -60.0f && threshold <= 0.0f) ||
            !(tuning >= 400.0f && tuning <= 480.0f)) {
            ++out_of_range;
        }
        if (params.oversampling.index() > 6 || params.feedback_delay_division_l.index() > 148) {
            ++out_of_range;
        }
        (void)params.dc_coupling.value();
        (void)params.compact_view.load(std::memory_order_relaxed);
        params.mono_bus.store(1, std::memory_order_relaxed);
        const double freq = *params.get_plain(params.filter_freq_hz_l.info().id);
        if (!(freq >= 20.0 && freq <= 20000.0)) {
            ++out_of_range;
        }
    }
    editor.join();
    EXPECT_EQ(out_of_range, 0);
}

}  // namespace
}  // namespace gyrastel
