#include <velmora-dsp/lookahead_delay.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

namespace velmora_dsp {
namespace {

constexpr std::uint64_t k_mib = 1048576;

// Resident memory of the whole process (the reaper unmaps the old pages,
// which no longer belong to the line, so only this can see them go).
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t total = 0;
    std::uint64_t resident = 0;
    statm >> total >> resident;
    return resident * 4096;
}

// Bytes of the line's own pages that are resident (mincore).
std::uint64_t line_resident_bytes(const LookaheadDelay& line) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t bytes = line.size() * sizeof(double);
    std::vector<unsigned char> vec((bytes + page - 1) / page);
    std::uint64_t resident = 0;
    for (std::size_t ch = 0; ch < line.channel_count(); ++ch) {
        void* start = const_cast<double*>(line.channel_data(ch));
        if (mincore(start, bytes, vec.data()) != 0) return ~std::uint64_t{0};
        for (unsigned char v : vec) resident += (v & 1u) ? page : 0;
    }
    return resident;
}

// With background release, clear swaps largely written channels for fresh
// mappings: the line reads as zero at once and the old pages go back
// shortly after, from the reaper's thread.
TEST(LookaheadDelayBackground, ClearSwapsAndReleasesLater) {
    ASSERT_TRUE(LookaheadDelay::start_background_release());
    ASSERT_TRUE(LookaheadDelay::start_background_release());  // once per process

    struct Case {
        const char* what;
        std::uint64_t periods;
    };
    const Case cases[] = {
        {"small: cleared in place", 1000},
        {"large: swapped", 4 * k_mib - 5},
        {"wrapped: swapped", 4 * k_mib + 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay line;
        ASSERT_TRUE(line.ensure_capacity(4 * k_mib - 32));
        for (std::uint64_t t = 0; t < c.periods; ++t) {
            const double x = static_cast<double>(t % 1000) + 1.0;
            line.write4(x, -x, x, -x);
            line.advance();
        }
        const std::uint64_t written = resident_bytes();
        const std::uint64_t own = line_resident_bytes(line);
        line.clear();
        // Before anything reads it (a read maps the shared zero page).
        const std::uint64_t fresh = line_resident_bytes(line);
        EXPECT_EQ(line.write_index(), 0u);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            for (std::uint64_t i = 0; i < line.size(); i += 997) {
                ASSERT_EQ(line.at(ch, i), 0.0) << ch << " " << i;
            }
        }
        // Reusable at once.
        line.write4(1.0, 2.0, 3.0, 4.0);
        EXPECT_EQ(line.read4(0.0)[3], 4.0);
        line.advance();
        EXPECT_EQ(line.read_channel(3, 1.0), 4.0);
        if (c.periods > k_mib) {
            // 4 channels x 32 MiB written; the process's figure is only
            // approximate, so the release is judged with a wide margin.
            ASSERT_GE(own, 127 * k_mib);
            EXPECT_LT(fresh, 1 * k_mib) << "the fresh mapping starts empty";
            std::uint64_t now = resident_bytes();
            for (int i = 0; i < 1000 && now + 64 * k_mib > written; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                now = resident_bytes();
            }
            EXPECT_LE(now + 64 * k_mib, written) << "the old pages must go back";
        }
    }
}

}  // namespace
}  // namespace velmora_dsp
