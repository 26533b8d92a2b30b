// Line growth that the system refuses: the engine keeps its old feedback
// line size, goes on producing sound and reports the failure once for the
// main thread to log. The lookahead line stores only its bounded history,
// so it grows without asking for memory. The refusal is real: the address-space limit of
// this test process is lowered so that the mappings cannot grow.

#include <gyrastel/engine.hpp>
#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine_test_rig.hpp"

namespace gyrastel {
namespace {

using test::Rig;

std::uint64_t vm_size_bytes() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Lowers RLIMIT_AS to the current size plus `headroom` for its lifetime.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom) {
        getrlimit(RLIMIT_AS, &old_);
        rlimit lim = old_;
        lim.rlim_cur = vm_size_bytes() + headroom;
        ok_ = setrlimit(RLIMIT_AS, &lim) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

TEST(EngineGrowth, RefusedGrowthKeepsTheOldSizeAndReportsOnce) {
    Rig rig(48000);
    auto& p = rig.p();
    p.lookahead.set_plain(6);
    p.feedback_delay_mode_l.set_plain(1);
    p.feedback_delay_time_ms_l.set_plain(2000);
    rig.reset();
    const auto x = test::sine(1000, 0.5, 48000, 2048);
    rig.run({x, x, x, x});
    const std::uint64_t fb = rig.engine.feedback_line_size();
    EXPECT_FALSE(rig.engine.take_line_growth_failure());

    std::vector<std::vector<double>> out;
    {
        AddressSpaceLimit limit(std::uint64_t{48} << 20);
        ASSERT_TRUE(limit.ok());
        p.oversampling.set_plain(6);  // 64x: a feedback line of 2 GiB
        out = rig.run({x, x, x, x});
    }
    EXPECT_EQ(rig.engine.oversampling_factor(), 64u);
    EXPECT_EQ(rig.engine.lookahead_line_size(), std::uint64_t{1} << 23);
    EXPECT_EQ(rig.engine.feedback_line_size(), fb);
    EXPECT_TRUE(rig.engine.take_line_growth_failure());
    EXPECT_FALSE(rig.engine.take_line_growth_failure()) << "reported once";
    for (const auto& ch : out)
        for (double v : ch) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(test::rms_of(out[0], 1024, 2048), 0.01);

    // Without the limit the next block grows the lines as asked.
    rig.run({x, x, x, x});
    EXPECT_EQ(rig.engine.lookahead_line_size(), std::uint64_t{1} << 23);
    EXPECT_EQ(rig.engine.feedback_line_size(), std::uint64_t{1} << 27);
    EXPECT_FALSE(rig.engine.take_line_growth_failure());
}

}  // namespace
}  // namespace gyrastel
