#include <quelm-core/denormal_guard.hpp>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelm_core::DenormalGuard;

// Real arithmetic on the calling thread: volatile keeps the compiler from
// folding it, so the hardware's (or the emulator's) flush mode decides.
double halve_smallest_normal_product() {
    volatile double tiny = 1e-310;  // a denormal
    volatile double half = 0.5;
    volatile double result = tiny * half;
    return result;
}

double denormal_times_one() {
    volatile double tiny = 1e-310;
    volatile double one = 1.0;
    volatile double result = tiny * one;
    return result;
}

#if defined(__x86_64__)
constexpr std::uint64_t k_expected_bits = 0x8040;
#elif defined(__aarch64__)
constexpr std::uint64_t k_expected_bits = 0x1000000;
#else
constexpr std::uint64_t k_expected_bits = 0;
#endif

TEST(DenormalGuard, FlushBitsOfThisArchitecture) {
    EXPECT_EQ(DenormalGuard::k_flush_bits, k_expected_bits);
    ASSERT_NE(k_expected_bits, 0u) << "no flush-to-zero path for this architecture";
}

struct StartCase {
    std::string name;
    bool flush_already_set;
};

// The guard sets the flush bits on top of whatever the caller had and puts
// exactly the caller's value back.
TEST(DenormalGuard, SetsAndRestoresTheControlRegister) {
    const std::uint64_t original = DenormalGuard::read_control();
    const std::vector<StartCase> cases = {
        {"caller without flush", false},
        {"caller already flushing", true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t start =
            c.flush_already_set ? (original | k_expected_bits) : (original & ~k_expected_bits);
        DenormalGuard::write_control(start);
        ASSERT_EQ(DenormalGuard::read_control(), start);
        {
            const DenormalGuard guard;
            EXPECT_EQ(guard.saved(), start);
            EXPECT_EQ(DenormalGuard::read_control(), start | k_expected_bits);
            EXPECT_EQ(halve_smallest_normal_product(), 0.0);
        }
        EXPECT_EQ(DenormalGuard::read_control(), start);
    }
    DenormalGuard::write_control(original);
}

TEST(DenormalGuard, FlushesOnlyWhileActive) {
    DenormalGuard::write_control(DenormalGuard::read_control() & ~k_expected_bits);
    EXPECT_GT(halve_smallest_normal_product(), 0.0);
    EXPECT_GT(denormal_times_one(), 0.0);
    {
        const DenormalGuard guard;
        EXPECT_EQ(halve_smallest_normal_product(), 0.0);  // denormal results flushed
        EXPECT_EQ(denormal_times_one(), 0.0);             // denormal inputs read as zero
    }
    EXPECT_GT(halve_smallest_normal_product(), 0.0);
}

TEST(DenormalGuard, RestoresWhenTheGuardedCodeThrows) {
    const std::uint64_t before = DenormalGuard::read_control() & ~k_expected_bits;
    DenormalGuard::write_control(before);
    bool flushed_inside = false;
    EXPECT_THROW(
        {
            const DenormalGuard guard;
            flushed_inside = halve_smallest_normal_product() == 0.0;
            throw std::runtime_error("engine failed");
        },
        std::runtime_error);
    EXPECT_TRUE(flushed_inside);
    EXPECT_EQ(DenormalGuard::read_control(), before);
    EXPECT_GT(halve_smallest_normal_product(), 0.0);
}

TEST(DenormalGuard, NestedGuardsUnwindInOrder) {
    const std::uint64_t before = DenormalGuard::read_control() & ~k_expected_bits;
    DenormalGuard::write_control(before);
    {
        const DenormalGuard outer;
        {
            const DenormalGuard inner;
            EXPECT_EQ(inner.saved(), before | k_expected_bits);
        }
        EXPECT_EQ(DenormalGuard::read_control(), before | k_expected_bits);
    }
    EXPECT_EQ(DenormalGuard::read_control(), before);
}

// The register is per thread: a guard on this thread leaves a thread that
// is already running alone. (A thread started while a guard is active would
// inherit the setting, as POSIX threads inherit the floating-point
// environment.)
TEST(DenormalGuard, OtherThreadsAreUnaffected) {
    DenormalGuard::write_control(DenormalGuard::read_control() & ~k_expected_bits);
    std::promise<void> guard_active;
    double other = 0.0;
    std::thread worker([&, active = guard_active.get_future()]() mutable {
        active.wait();
        other = halve_smallest_normal_product();
    });
    {
        const DenormalGuard guard;
        guard_active.set_value();
        worker.join();
        EXPECT_EQ(halve_smallest_normal_product(), 0.0);
    }
    EXPECT_GT(other, 0.0);
}

}  // namespace
