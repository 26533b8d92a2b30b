#include <velmora-dsp/lookahead_delay.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace velmora_dsp {
namespace {

constexpr std::uint64_t k_mib = 1048576;
constexpr std::uint64_t k_2_63 = std::uint64_t{1} << 63;
constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

// The value that a test writes into channel ch at period t.
double sample(std::size_t ch, std::uint64_t t) {
    return static_cast<double>(t) + 0.25 * static_cast<double>(ch);
}

// Runs n sample periods writing sample(ch, t) into all four channels.
void fill4(LookaheadDelay& line, std::uint64_t from, std::uint64_t n) {
    for (std::uint64_t t = from; t < from + n; ++t) {
        line.write4(sample(0, t), sample(1, t), sample(2, t), sample(3, t));
        line.advance();
    }
}

TEST(LookaheadDelay, NewLineIsEmptyAtTheMinimumSize) {
    LookaheadDelay line;
    EXPECT_EQ(line.size(), k_mib);
    EXPECT_EQ(line.mask(), 0xFFFFFu);
    EXPECT_EQ(line.write_index(), 0u);
    EXPECT_EQ(line.channel_count(), 4u);
    EXPECT_EQ(line.current_delay(), 0.0);
    EXPECT_EQ(line.target_delay(), 0.0);
    for (std::uint64_t i : {std::uint64_t{0}, std::uint64_t{12345}, k_mib - 1}) {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(line.at(ch, i), 0.0);
        }
    }
    EXPECT_FALSE(line.take_growth_failure().has_value());
}

TEST(LookaheadDelay, CapacityRule) {
    struct Case {
        std::uint64_t len;
        std::uint64_t size;
    };
    const Case cases[] = {
        {0, k_mib},
        {1, k_mib},
        {k_mib - 32, k_mib},      // 1048544 + 32 fits exactly
        {k_mib - 31, 2 * k_mib},  // 1048545 + 32 = 1048577
        {3 * k_mib, 4 * k_mib},
        {96000, k_mib},
        {98304032, 134217728},  // 32 s at 64x of 48 kHz
        {k_2_63 - 32, k_2_63},
        {k_2_63 - 31, k_mib},  // n above 2^63 does not fit
        {k_max - 31, k_mib},   // len + 32 would wrap
        {k_max, k_mib},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LookaheadDelay::capacity_for(c.len), c.size) << c.len;
    }
}

TEST(LookaheadDelay, GrowsOnlyAndKeepsContent) {
    LookaheadDelay line;
    fill4(line, 0, 1000);
    line.set_current_delay(12.5);
    line.set_target_delay(40.0);

    struct Step {
        std::uint64_t len;
        std::uint64_t size_after;
    };
    const Step steps[] = {
        {0, k_mib},
        {k_mib - 32, k_mib},
        {k_mib - 31, 2 * k_mib},
        {5 * k_mib, 8 * k_mib},
        {k_mib, 8 * k_mib},       // smaller: never shrinks
        {k_2_63 + 1, 8 * k_mib},  // huge: the rule gives 2^20, nothing changes
        {k_max, 8 * k_mib},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.len);
        EXPECT_TRUE(line.ensure_capacity(s.len));
        EXPECT_EQ(line.size(), s.size_after);
        EXPECT_EQ(line.mask(), s.size_after - 1);
        // Old samples keep their positions, new positions read 0, and the
        // write index and delays are the owner's.
        EXPECT_EQ(line.write_index(), 1000u);
        EXPECT_EQ(line.current_delay(), 12.5);
        EXPECT_EQ(line.target_delay(), 40.0);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(line.at(ch, 0), sample(ch, 0));
            EXPECT_EQ(line.at(ch, 999), sample(ch, 999));
            EXPECT_EQ(line.at(ch, 1000), 0.0);
            EXPECT_EQ(line.at(ch, s.size_after - 1), 0.0);
        }
    }
    EXPECT_FALSE(line.take_growth_failure().has_value());
}

// After writing sample t at period t, a read at delay d in that period
// gives the interpolation of samples t − floor(d) and t − floor(d) − 1.
TEST(LookaheadDelay, ReadsAtExactDelays) {
    struct Case {
        double delay;
        double periods_back;  // expected value = t − periods_back (+ channel offset)
    };
    const Case cases[] = {
        {0.0, 0.0},
        {0.00005, 0.0},  // at or below 0.0001: the sample just written
        {0.0001, 0.0},
        {-5.0, 0.0},
        {0.5, 0.5},  // the average of this and the previous sample
        {1.0, 1.0},
        {2.25, 2.25},
        {7.0, 7.0},
        {960.0, 960.0},
        {3840.75, 3840.75},
        {static_cast<double>(k_mib - 2), static_cast<double>(k_mib - 2)},
        {static_cast<double>(k_mib), static_cast<double>(k_mib - 2)},  // limited to size − 2
        {1e300, static_cast<double>(k_mib - 2)},
        {std::numeric_limits<double>::infinity(), static_cast<double>(k_mib - 2)},
        {std::numeric_limits<double>::quiet_NaN(), static_cast<double>(k_mib - 2)},
    };
    LookaheadDelay line;
    // Run past one wrap of the ring so that every position holds a sample
    // whose value tells its age.
    const std::uint64_t t = k_mib + 5000;
    fill4(line, 0, t);
    line.write4(sample(0, t), sample(1, t), sample(2, t), sample(3, t));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        const auto four = line.read4(c.delay);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const double expected = sample(ch, t) - c.periods_back;
            EXPECT_DOUBLE_EQ(four[ch], expected) << ch;
            EXPECT_EQ(line.read_channel(ch, c.delay), four[ch]);
        }
    }
}

TEST(LookaheadDelay, ImpulseComesOutAfterTheDelay) {
    const std::uint64_t delays[] = {1, 2, 31, 960, 3840, 100000};
    for (const std::uint64_t d : delays) {
        SCOPED_TRACE(d);
        LookaheadDelay line;
        std::uint64_t arrival = 0;
        for (std::uint64_t t = 0; t <= d + 2; ++t) {
            const double x = t == 0 ? 1.0 : 0.0;
            line.write4(x, -x, 2 * x, 0.0);
            const auto y = line.read4(static_cast<double>(d));
            if (y[0] != 0.0) {
                EXPECT_EQ(arrival, 0u);
                arrival = t;
                EXPECT_EQ(y[0], 1.0);
                EXPECT_EQ(y[1], -1.0);
                EXPECT_EQ(y[2], 2.0);
            }
            line.advance();
        }
        EXPECT_EQ(arrival, d);
    }
}

TEST(LookaheadDelay, TwoChannelLineServesWrite2AndReadChannel) {
    LookaheadDelay line(2);
    EXPECT_EQ(line.channel_count(), 2u);
    for (std::uint64_t t = 0; t < 100; ++t) {
        line.write2(sample(0, t), sample(1, t));
        if (t == 99) {
            EXPECT_EQ(line.read_channel(0, 10.0), sample(0, 89));
            EXPECT_EQ(line.read_channel(1, 0.0), sample(1, 99));
        }
        line.advance();
    }
    EXPECT_TRUE(line.ensure_capacity(3 * k_mib));
    EXPECT_EQ(line.at(1, 50), sample(1, 50));
    line.clear();
    EXPECT_EQ(line.at(1, 50), 0.0);
}

TEST(LookaheadDelay, ClearZeroesEverythingWritten) {
    struct Case {
        const char* what;
        std::uint64_t before_growth;  // periods written at 2 MiSamples
        std::uint64_t after_growth;   // periods written after growing to 4 MiSamples
    };
    const Case cases[] = {
        {"a few samples (cleared in place)", 1000, 0},
        {"just below the hand-over size", 130000, 0},
        {"more than the hand-over size", 200000, 0},
        {"a wrap, then growth, then past the old size", 2 * k_mib + 777, 2 * k_mib},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay line;
        ASSERT_TRUE(line.ensure_capacity(2 * k_mib - 32));
        fill4(line, 1, c.before_growth);
        if (c.after_growth > 0) {
            ASSERT_TRUE(line.ensure_capacity(4 * k_mib - 32));
            fill4(line, 1, c.after_growth);
        }
        line.write4(9.0, 9.0, 9.0, 9.0);  // written but not yet advanced
        const std::uint64_t last = line.write_index();
        const std::uint64_t size = line.size();
        line.set_current_delay(3.0);
        line.set_target_delay(4.0);

        line.clear();
        EXPECT_EQ(line.size(), size);
        EXPECT_EQ(line.write_index(), 0u);
        EXPECT_EQ(line.current_delay(), 0.0);
        EXPECT_EQ(line.target_delay(), 0.0);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            for (std::uint64_t i = 0; i < size; i += 4093) {
                ASSERT_EQ(line.at(ch, i), 0.0) << ch << " " << i;
            }
            EXPECT_EQ(line.at(ch, 0), 0.0);
            EXPECT_EQ(line.at(ch, last), 0.0);
            EXPECT_EQ(line.at(ch, last - 1), 0.0);
            EXPECT_EQ(line.at(ch, size - 1), 0.0);
        }
        // And it works as new afterwards (read after advance: 3 back from 10).
        fill4(line, 0, 10);
        EXPECT_EQ(line.read_channel(2, 3.0), sample(2, 7));
        EXPECT_EQ(line.read_channel(2, 20.0), 0.0);
        // A second clear right away is just as complete.
        line.clear();
        EXPECT_EQ(line.at(2, 7), 0.0);
    }
}

// Bytes of the line's own pages that are resident (mincore over each
// channel's mapping), so that the process's other memory and the kernel's
// approximate RSS counters cannot disturb the figures.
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

// Memory is taken only where samples are written, and clear returns it.
TEST(LookaheadDelay, MemoryIsReservedLazilyAndReturnedByClear) {
    LookaheadDelay line;
    ASSERT_TRUE(line.ensure_capacity(16 * k_mib));  // 4 x 256 MiB mapped
    for (double d : {0.0, 1000.0, 5.0e6}) {
        (void)line.read4(d);
    }
    const std::uint64_t mapped = line_resident_bytes(line);
    EXPECT_LT(mapped, 1 * k_mib) << "growth and reads must not touch the new memory";

    fill4(line, 0, 4 * k_mib);  // 4 x 32 MiB written
    const std::uint64_t written = line_resident_bytes(line);
    EXPECT_GE(written, 128 * k_mib);
    EXPECT_LT(written, 128 * k_mib + 1 * k_mib);
    line.clear();
    // The pages go back at once or, for large written parts, from a
    // background thread shortly after.
    std::uint64_t cleared = line_resident_bytes(line);
    for (int i = 0; i < 1000 && cleared >= 1 * k_mib; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cleared = line_resident_bytes(line);
    }
    EXPECT_LT(cleared, 1 * k_mib) << "clear must hand the written pages back";
}

TEST(LookaheadDelay, RefusedGrowthKeepsTheOldSize) {
    struct Case {
        const char* what;
        std::uint64_t limit;  // test seam; ~0 = only the system's limits
        std::uint64_t len;
        std::uint64_t requested;
    };
    const Case cases[] = {
        {"size limit", 2 * k_mib, 2 * k_mib, 4 * k_mib},
        {"more than the address space", k_max, std::uint64_t{1} << 50,
         (std::uint64_t{1} << 50) * 2},
        {"more bytes than 64 bits hold", k_max, std::uint64_t{1} << 62, k_2_63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay line;
        line.set_size_limit_for_testing(c.limit);
        ASSERT_TRUE(line.ensure_capacity(k_mib));  // 2 MiSamples: within every limit
        fill4(line, 0, 5000);
        EXPECT_FALSE(line.ensure_capacity(c.len));
        EXPECT_EQ(line.size(), 2 * k_mib);
        EXPECT_EQ(line.mask(), 2 * k_mib - 1);
        EXPECT_EQ(line.write_index(), 5000u);
        // Content stays and reads stay inside the kept ring.
        EXPECT_EQ(line.at(1, 4999), sample(1, 4999));
        line.write4(sample(0, 5000), sample(1, 5000), sample(2, 5000), sample(3, 5000));
        EXPECT_EQ(line.read_channel(3, 100.0), sample(3, 4900));
        EXPECT_EQ(line.read_channel(3, 1e18), 0.0);  // size − 2 back: never written
        // The failure is reported once, for logging elsewhere.
        const auto failure = line.take_growth_failure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->requested_size, c.requested);
        EXPECT_EQ(failure->kept_size, 2 * k_mib);
        EXPECT_NE(failure->message().find("2097152"), std::string::npos) << failure->message();
        EXPECT_FALSE(line.take_growth_failure().has_value());
        // A later request the system grants still works.
        line.set_size_limit_for_testing(k_max);
        EXPECT_TRUE(line.ensure_capacity(3 * k_mib));
        EXPECT_EQ(line.size(), 4 * k_mib);
        EXPECT_EQ(line.at(1, 4999), sample(1, 4999));
    }
}

// A line with a bounded history reads, within its depth, bit for bit what
// a line storing its whole ring reads: through wraps of the storage and of
// the ring, growth before and after the storage's first wrap (when the
// larger ring's new part lies behind the write index), several growths and
// clear. Checked after every step, at whole and fractional delays up to
// the depth.
TEST(LookaheadDelay, BoundedHistoryReadsAsTheWholeRing) {
    constexpr std::uint64_t depth = 20000;  // stores 32768 samples
    enum Kind { fill, grow, clear };
    struct Step {
        Kind kind;
        std::uint64_t n;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"wraps of the storage", {{fill, 1}, {fill, 30000}, {fill, 70001}}},
        {"growth before the storage's first wrap",
         {{fill, 1000}, {grow, 3 * k_mib}, {fill, 1}, {fill, 20000}, {fill, 50000}}},
        {"growth after it", {{fill, 50000}, {grow, 3 * k_mib}, {fill, 30000}}},
        {"growth just after a wrap of the ring",
         {{fill, k_mib + 10}, {grow, 3 * k_mib}, {fill, 5}, {fill, 40000}}},
        {"growth far from a wrap of the ring",
         {{fill, k_mib + 40000}, {grow, 3 * k_mib}, {fill, 40000}}},
        {"growth at write index 0", {{grow, 2 * k_mib}, {fill, 3}, {fill, 40000}}},
        {"two growths",
         {{fill, 5000}, {grow, 2 * k_mib}, {fill, 3000}, {grow, 7 * k_mib}, {fill, 40000}}},
        {"clear", {{fill, 60000}, {clear, 0}, {fill, 500}, {grow, 2 * k_mib}, {fill, 25000}}},
    };
    const double delays[] = {0.0,    0.00005, 0.5,     1.0,    1.25,    17.0,    999.0,  1000.0,
                             1000.5, 1001.0,  4999.75, 8191.5, 19999.0, 19999.5, 20000.0};
    auto value = [](std::size_t ch, std::uint64_t t) {
        return static_cast<double>(t + 1) + 0.25 * static_cast<double>(ch);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay whole;
        LookaheadDelay bounded;
        ASSERT_TRUE(bounded.keep_history(depth));
        EXPECT_EQ(bounded.storage(), 32768u);
        std::uint64_t t = 0;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const Step& st = c.steps[k];
            if (st.kind == fill) {
                for (std::uint64_t i = 0; i < st.n; ++i, ++t) {
                    whole.write4(value(0, t), value(1, t), value(2, t), value(3, t));
                    bounded.write4(value(0, t), value(1, t), value(2, t), value(3, t));
                    whole.advance();
                    bounded.advance();
                }
            } else if (st.kind == grow) {
                ASSERT_TRUE(whole.ensure_capacity(st.n));
                ASSERT_TRUE(bounded.ensure_capacity(st.n));
            } else {
                whole.clear();
                bounded.clear();
            }
            ASSERT_EQ(bounded.size(), whole.size()) << k;
            ASSERT_EQ(bounded.write_index(), whole.write_index()) << k;
            EXPECT_EQ(bounded.storage(), 32768u) << k;
            // The sample period's write first, so that a delay of 0 has a
            // sample to read; both lines then advance past it.
            whole.write4(value(0, t), value(1, t), value(2, t), value(3, t));
            bounded.write4(value(0, t), value(1, t), value(2, t), value(3, t));
            for (double d : delays) {
                const auto a = whole.read4(d);
                const auto b = bounded.read4(d);
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(b[ch]),
                              std::bit_cast<std::uint64_t>(a[ch]))
                        << "step " << k << " delay " << d << " channel " << ch << ": " << b[ch]
                        << " vs " << a[ch];
                }
            }
            whole.advance();
            bounded.advance();
            ++t;
        }
    }
}

TEST(LookaheadDelay, BoundedHistoryStorage) {
    struct Rule {
        std::uint64_t depth;
        std::uint64_t storage;
    };
    const Rule rules[] = {
        {0, 8192},        {8160, 8192},          {8161, 16384},   {61440, 65536},
        {491520, 524288}, {k_2_63 - 32, k_2_63}, {k_max, k_2_63},
    };
    for (const auto& r : rules)
        EXPECT_EQ(LookaheadDelay::history_for(r.depth), r.storage) << r.depth;

    // Nothing written yet: the storage takes exactly the history, smaller
    // than the line's size, and growth of the ring maps nothing more.
    LookaheadDelay line;
    line.set_size_limit_for_testing(65536);
    ASSERT_TRUE(line.keep_history(61440));
    EXPECT_EQ(line.storage(), 65536u);
    EXPECT_EQ(line.size(), k_mib);
    ASSERT_TRUE(line.ensure_capacity(6144000));
    EXPECT_EQ(line.size(), 8 * k_mib);
    EXPECT_EQ(line.storage(), 65536u);
    EXPECT_FALSE(line.take_growth_failure().has_value());
    // A narrower promise changes nothing.
    ASSERT_TRUE(line.keep_history(100));
    EXPECT_EQ(line.storage(), 65536u);
    // Reads deeper than the storage are limited to it, as deeper than the
    // size are for a whole ring.
    fill4(line, 1, 70000);
    line.write4(sample(0, 70001), sample(1, 70001), sample(2, 70001), sample(3, 70001));
    EXPECT_EQ(line.read_channel(2, 1e9), sample(2, 70001 - 65534));
    EXPECT_EQ(line.read_channel(2, std::nan("")), sample(2, 70001 - 65534));

    // Widening beyond the storage the system refuses: the line keeps its
    // storage and its content, and the failure is reported once.
    EXPECT_FALSE(line.keep_history(100000));
    EXPECT_EQ(line.storage(), 65536u);
    EXPECT_EQ(line.read_channel(1, 64000.0), sample(1, 70001 - 64000));
    const auto failure = line.take_growth_failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->requested_size, 131072u);
    EXPECT_EQ(failure->kept_size, 65536u);

    // Granted, it drops the content: every depth reads 0 until written
    // again; the write index and the delays stay.
    line.set_size_limit_for_testing(k_max);
    line.set_current_delay(3.5);
    ASSERT_TRUE(line.keep_history(100000));
    EXPECT_EQ(line.storage(), 131072u);
    EXPECT_EQ(line.write_index(), 70000u);
    EXPECT_EQ(line.current_delay(), 3.5);
    for (double d : {0.0, 1.0, 500.5, 99999.0}) EXPECT_EQ(line.read_channel(0, d), 0.0) << d;
    fill4(line, 70001, 300);
    line.write4(sample(0, 70301), sample(1, 70301), sample(2, 70301), sample(3, 70301));
    EXPECT_EQ(line.read_channel(3, 299.0), sample(3, 70002));
    EXPECT_EQ(line.read_channel(3, 300.0), sample(3, 70001));
    EXPECT_EQ(line.read_channel(3, 301.0), 0.0);
    EXPECT_EQ(line.read_channel(3, 99999.0), 0.0);

    // Cleared, the line takes a promise's storage exactly again.
    line.clear();
    ASSERT_TRUE(line.keep_history(100000));
    EXPECT_EQ(line.storage(), 131072u);
}

// Bounds the history of both lines of a comparison (0: the whole ring).
bool keep_history_of_both(std::uint64_t history, LookaheadDelay& a, LookaheadDelay& b) {
    return history == 0 || (a.keep_history(history) && b.keep_history(history));
}

// The stored samples of the first `channels` channels of two lines agree.
testing::AssertionResult same_storage(const LookaheadDelay& a, const LookaheadDelay& b,
                                      std::size_t channels) {
    for (std::size_t ch = 0; ch < channels; ++ch) {
        for (std::uint64_t i = 0; i < a.storage(); ++i) {
            if (a.at(ch, i) != b.at(ch, i))
                return testing::AssertionFailure() << "channel " << ch << " position " << i;
        }
    }
    return testing::AssertionSuccess();
}

// Block writes leave a line as the same samples written one period at a
// time: content, write index, and what clear then hands back; across
// window boundaries, wraps of a bounded storage and of the whole ring; over two
// channels and four.
TEST(LookaheadDelay, BlockWritesEqualPeriodWrites) {
    struct Case {
        const char* what;
        std::uint64_t history;  // 0: the whole ring
        std::vector<std::uint64_t> blocks;
    };
    const Case cases[] = {
        {"window crossings", 0, {1, 7, 8185, 8192, 8191, 20000, 3, 0}},
        {"wraps of a bounded storage", 20000, {4096, 4096, 30000, 1, 40000, 4095}},
        {"a wrap of the ring", 0, {k_mib - 5, 10, 4096}},
    };
    auto value = [](std::size_t ch, std::uint64_t t) {
        return static_cast<double>(t + 1) + 0.5 * static_cast<double>(ch);
    };
    for (const std::size_t channels : {std::size_t{2}, std::size_t{4}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(channels);
            LookaheadDelay periods(channels), blocks(channels);
            ASSERT_TRUE(keep_history_of_both(c.history, periods, blocks));
            std::uint64_t t = 0;
            for (std::uint64_t n : c.blocks) {
                std::vector<double> in[4];
                for (auto& v : in) v.resize(n);
                for (std::uint64_t i = 0; i < n; ++i, ++t) {
                    for (std::size_t ch = 0; ch < 4; ++ch) in[ch][i] = value(ch, t);
                    if (channels == 2) {
                        periods.write2(in[0][i], in[1][i]);
                    } else {
                        periods.write4(in[0][i], in[1][i], in[2][i], in[3][i]);
                    }
                    periods.advance();
                }
                if (channels == 2) {
                    blocks.write_block2(in[0].data(), in[1].data(), n);
                } else {
                    const double* const ins[4] = {in[0].data(), in[1].data(), in[2].data(),
                                                  in[3].data()};
                    blocks.write_block4(ins, n);
                }
                ASSERT_EQ(blocks.write_index(), periods.write_index()) << n;
                ASSERT_TRUE(same_storage(blocks, periods, channels)) << "block " << n;
            }
            blocks.clear();
            for (std::size_t ch = 0; ch < channels; ++ch) {
                for (std::uint64_t i = 0; i < blocks.storage(); ++i)
                    ASSERT_EQ(blocks.at(ch, i), 0.0) << ch << " " << i;
            }
        }
    }
}

// Segments of reads taken ahead and writes held back give the bits of the
// periods one by one: two lines take the same values, one period by
// period (write4, read4, advance), the other in segments (read_block4,
// then write_block4), each segment as long as reads_ahead allows or
// shorter.
TEST(LookaheadDelay, SegmentsEqualPeriods) {
    struct Case {
        const char* what;
        std::uint64_t history;  // 0: the whole ring
        double delay;
        std::uint64_t segment;  // the longest segment
        std::uint64_t periods;
    };
    const Case cases[] = {
        {"a whole delay, segments as long as it", 0, 64.0, 64, 20000},
        {"a fractional delay, shorter segments", 0, 300.75, 97, 20000},
        {"one period", 0, 1.0, 1, 3000},
        {"just over a period", 0, 1.5, 8, 3000},
        {"window crossings", 0, 9000.0, 8191, 60000},
        {"wraps of a bounded storage", 20000, 20000.0, 4096, 100000},
        {"beyond the bounded storage: the read limit", 20000, 1e9, 256, 100000},
        {"NaN delay: the read limit", 20000, std::numeric_limits<double>::quiet_NaN(), 256, 70000},
        {"a wrap of the ring", 0, 1500.0, 1024, k_mib + 5000},
    };
    auto value = [](std::size_t ch, std::uint64_t t) {
        return std::sin(0.001 * static_cast<double>(t) + static_cast<double>(ch)) *
               (1.0 + 1e-3 * static_cast<double>(t % 7));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay periods(4), frames(4);
        ASSERT_TRUE(keep_history_of_both(c.history, periods, frames));
        const std::uint64_t ahead = frames.reads_ahead(c.delay);
        ASSERT_GT(ahead, 0u);
        std::vector<double> reads(4 * c.segment), writes(4 * c.segment);
        double* const out[4] = {&reads[0], &reads[c.segment], &reads[2 * c.segment],
                                &reads[3 * c.segment]};
        const double* const in[4] = {&writes[0], &writes[c.segment], &writes[2 * c.segment],
                                     &writes[3 * c.segment]};
        std::uint64_t t = 0;
        while (t < c.periods) {
            const std::uint64_t n = std::min({c.segment, ahead, c.periods - t});
            frames.read_block4(c.delay, n, out);
            for (std::uint64_t k = 0; k < n; ++k, ++t) {
                double v[4];
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    v[ch] = value(ch, t);
                    writes[ch * c.segment + k] = v[ch];
                }
                periods.write4(v[0], v[1], v[2], v[3]);
                const auto r = periods.read4(c.delay);
                periods.advance();
                for (std::size_t ch = 0; ch < 4; ++ch) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(out[ch][k]),
                              std::bit_cast<std::uint64_t>(r[ch]))
                        << "period " << t << " channel " << ch;
                }
            }
            frames.write_block4(in, n);
            ASSERT_EQ(frames.write_index(), periods.write_index());
        }
        EXPECT_TRUE(same_storage(frames, periods, 4));
    }
    // A read of the sample just written cannot be taken ahead.
    LookaheadDelay line(4);
    EXPECT_EQ(line.reads_ahead(0.0), 0u);
    EXPECT_EQ(line.reads_ahead(0.0001), 0u);
    EXPECT_EQ(line.reads_ahead(0.5), 0u);
    EXPECT_EQ(line.reads_ahead(2.5), 2u);
}

TEST(LookaheadDelay, MoveTransfersTheRing) {
    LookaheadDelay a;
    fill4(a, 0, 10);
    LookaheadDelay b(std::move(a));
    EXPECT_EQ(b.write_index(), 10u);
    EXPECT_EQ(b.at(2, 9), sample(2, 9));
    LookaheadDelay c(2);
    c = std::move(b);
    EXPECT_EQ(c.channel_count(), 4u);
    EXPECT_EQ(c.at(3, 4), sample(3, 4));
}

}  // namespace
}  // namespace velmora_dsp
