// The background worker backs a line's pages ahead of its writer: what is
// resident when, and that growth, clear, moves and destruction never let it
// touch memory the line no longer owns. Real mappings, the real worker
// thread, residency read back with mincore.

#include <velmora-dsp/lookahead_delay.hpp>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace velmora_dsp {
namespace {

constexpr std::uint64_t k_mib = 1048576;
constexpr std::uint64_t k_window = LookaheadDelay::k_prefault_window;
constexpr std::uint64_t k_ahead = LookaheadDelay::k_prefault_windows_ahead;

const std::size_t k_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Asked of the kernel directly, so that a wrong answer of the line's own
// probe cannot turn these tests into skips.
bool kernel_populates() {
    void* p = mmap(nullptr, k_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    unsigned char v = 0;
    const bool ok =
        madvise(p, k_page, MADV_POPULATE_WRITE) == 0 && mincore(p, k_page, &v) == 0 && (v & 1u);
    munmap(p, k_page);
    return ok;
}

// Starts the worker; true when the residency checks apply. Asks the kernel
// first, so that where it cannot prefault (user-mode emulators accept the
// advice and do nothing) the tests skip without starting a thread.
bool start_prefault() {
    if (!kernel_populates()) return false;
    if (!LookaheadDelay::start_background_release()) return false;
    // The kernel can: then the line must use it.
    EXPECT_TRUE(LookaheadDelay::background_prefault_active());
    return true;
}

#define REQUIRE_PREFAULT()                                                                  \
    do {                                                                                    \
        if (!start_prefault()) GTEST_SKIP() << "the kernel does not back pages on request"; \
    } while (0)

// Resident pages lying wholly at or beyond sample `from` and holding
// samples below `to`, of a mapping of `size` samples. (A read of a page
// never written maps the shared zero page, which counts as resident too, so
// the tests read only where they expect pages.)
std::uint64_t resident_pages(const double* base, std::uint64_t size, std::uint64_t from,
                             std::uint64_t to) {
    to = to < size ? to : size;
    const std::uint64_t per_page = k_page / sizeof(double);
    const std::uint64_t first = (from + per_page - 1) / per_page;
    const std::uint64_t last = (to + per_page - 1) / per_page;
    if (first >= last) return 0;
    std::vector<unsigned char> vec(last - first);
    void* start = const_cast<double*>(base) + first * per_page;
    if (mincore(start, (last - first) * k_page, vec.data()) != 0) return ~std::uint64_t{0};
    std::uint64_t n = 0;
    for (unsigned char v : vec) n += v & 1u;
    return n;
}

std::uint64_t pages_of(std::uint64_t samples) {
    return samples * sizeof(double) / k_page;
}

// Resident pages of [from, to) summed over the line's channels.
std::uint64_t line_resident(const LookaheadDelay& line, std::uint64_t from, std::uint64_t to) {
    std::uint64_t n = 0;
    for (std::size_t ch = 0; ch < line.channel_count(); ++ch) {
        n += resident_pages(line.channel_data(ch), line.storage(), from, to);
    }
    return n;
}

// Polls until done() or two seconds pass; the worker needs microseconds,
// but a loaded machine may keep it off a processor for a while.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// All pages of windows [first, end) backed in every channel?
bool windows_resident(const LookaheadDelay& line, std::uint64_t first, std::uint64_t end) {
    const std::uint64_t to = end * k_window < line.storage() ? end * k_window : line.storage();
    return line_resident(line, first * k_window, to) ==
           line.channel_count() * pages_of(to - first * k_window);
}

double sample(std::size_t ch, std::uint64_t t, std::uint64_t seed = 0) {
    return static_cast<double>(t + 1) + 0.25 * static_cast<double>(ch) +
           1e9 * static_cast<double>(seed);
}

// n sample periods; with `blocks` (two-channel lines) through write_block2
// in three uneven parts.
void write_samples(LookaheadDelay& line, std::uint64_t n, std::uint64_t seed = 0,
                   bool blocks = false) {
    if (blocks) {
        const std::uint64_t parts[3] = {n / 5, n / 2, n - n / 5 - n / 2};
        for (std::uint64_t part : parts) {
            std::vector<double> c0(part), c1(part);
            const std::uint64_t t = line.write_index();
            for (std::uint64_t i = 0; i < part; ++i) {
                c0[i] = sample(0, t + i, seed);
                c1[i] = sample(1, t + i, seed);
            }
            line.write_block2(c0.data(), c1.data(), part);
        }
        return;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t t = line.write_index();
        if (line.channel_count() == 4) {
            line.write4(sample(0, t, seed), sample(1, t, seed), sample(2, t, seed),
                        sample(3, t, seed));
        } else {
            line.write2(sample(0, t, seed), sample(1, t, seed));
        }
        line.advance();
    }
}

// Makes in-place growth impossible by mapping a page right after each
// channel, so that growth has to move the mappings. Unmapped on scope exit.
class GrowthBlocker {
public:
    explicit GrowthBlocker(const LookaheadDelay& line) {
        for (std::size_t ch = 0; ch < line.channel_count(); ++ch) {
            char* end = reinterpret_cast<char*>(const_cast<double*>(line.channel_data(ch))) +
                        line.storage() * 8;
            void* p = mmap(end, k_page, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p != MAP_FAILED) pages_.push_back(p);  // else something else already blocks it
        }
    }
    ~GrowthBlocker() {
        for (void* p : pages_) munmap(p, k_page);
    }
    GrowthBlocker(const GrowthBlocker&) = delete;
    GrowthBlocker& operator=(const GrowthBlocker&) = delete;

private:
    std::vector<void*> pages_;
};

// Maps fresh memory where a line's channels were before they moved, so that
// a worker still using the old addresses would back pages there.
class Squatter {
public:
    void occupy(const std::vector<const double*>& old_bases, std::size_t bytes) {
        for (const double* b : old_bases) {
            void* p = mmap(const_cast<double*>(b), bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p != MAP_FAILED) regions_.push_back({static_cast<double*>(p), bytes});
        }
    }
    std::uint64_t resident() const {
        std::uint64_t n = 0;
        for (const auto& [p, bytes] : regions_) n += resident_pages(p, bytes / 8, 0, bytes / 8);
        return n;
    }
    ~Squatter() {
        for (const auto& [p, bytes] : regions_) munmap(p, bytes);
    }

private:
    std::vector<std::pair<double*, std::size_t>> regions_;
};

std::vector<const double*> bases(const LookaheadDelay& line) {
    std::vector<const double*> b;
    for (std::size_t ch = 0; ch < line.channel_count(); ++ch) b.push_back(line.channel_data(ch));
    return b;
}

// Writing window after window: before a window is written its pages are
// backed, and nothing beyond the windows asked for is; clear hands the
// pages back and the requests begin again at position 0. A line with a
// bounded history does the same within its storage, however large its
// ring has grown.
TEST(LookaheadDelayPrefault, BacksTheWindowsAheadOfTheWriterAndNoFurther) {
    REQUIRE_PREFAULT();
    struct Case {
        const char* what;
        std::uint64_t windows;
        bool bounded;
        bool blocks;  // a two-channel line written through write_block2
    };
    const Case cases[] = {
        {"cleared in place", 8, false, false},    // 512 KiB per channel
        {"cleared by a swap", 40, false, false},  // 2.5 MiB per channel
        {"bounded history", 40, true, false},
        {"written in blocks", 12, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay line(c.blocks ? 2 : 4);
        if (c.bounded) {
            ASSERT_TRUE(line.keep_history(4 * k_mib - 32));
            ASSERT_TRUE(line.ensure_capacity(16 * k_mib - 32));
            ASSERT_EQ(line.storage(), 4 * k_mib);
        } else {
            ASSERT_TRUE(line.ensure_capacity(4 * k_mib - 32));
        }
        for (std::uint64_t w = 0; w < c.windows; ++w) {
            ASSERT_EQ(line.write_index(), w * k_window);
            ASSERT_TRUE(wait_until([&] { return windows_resident(line, w, w + 1 + k_ahead); }))
                << w;
            ASSERT_EQ(line_resident(line, (w + 1 + k_ahead) * k_window, line.size()), 0u) << w;
            write_samples(line, k_window, 0, c.blocks);
        }
        // The content is what was written, and zero beyond.
        const std::uint64_t end = c.windows * k_window;
        const std::size_t channels = line.channel_count();
        for (std::size_t ch = 0; ch < channels; ++ch) {
            for (std::uint64_t i = 0; i < end + 3 * k_window; i += 1021) {
                ASSERT_EQ(line.at(ch, i), i < end ? sample(ch, i) : 0.0) << ch << " " << i;
            }
        }

        line.clear();
        // The old pages are gone, whatever was asked before the clear; the
        // first windows come back on request.
        EXPECT_EQ(line_resident(line, (1 + k_ahead) * k_window, line.size()), 0u);
        ASSERT_TRUE(wait_until([&] { return windows_resident(line, 0, 1 + k_ahead); }));
        EXPECT_EQ(line_resident(line, (1 + k_ahead) * k_window, line.size()), 0u);
        write_samples(line, k_window, 7, c.blocks);
        ASSERT_TRUE(wait_until([&] { return windows_resident(line, 1, 2 + k_ahead); }));
        EXPECT_EQ(line_resident(line, (2 + k_ahead) * k_window, line.size()), 0u);
        for (std::size_t ch = 0; ch < channels; ++ch) {
            for (std::uint64_t i = k_window; i < end; i += 1021)
                ASSERT_EQ(line.at(ch, i), 0.0) << ch << " " << i;
        }
        EXPECT_EQ(line.at(channels - 1, k_window - 1), sample(channels - 1, k_window - 1, 7));
    }
}

// Growth keeps the pages where they were written (mremap moves them) and
// the requests go on where the pages are fresh: at once when the writer is
// at the edge of what it wrote, only when it reaches the new part after a
// wrap of the ring.
TEST(LookaheadDelayPrefault, GrowthGoesOnPrefaultingWhereThePagesAreFresh) {
    REQUIRE_PREFAULT();
    struct Case {
        const char* what;
        std::uint64_t written;  // before growth, in a ring of k_min_size
    };
    const Case cases[] = {
        {"growth before a wrap", 5 * k_window + 100},
        {"growth after a wrap", LookaheadDelay::k_min_size + 3 * k_window + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookaheadDelay line(2);
        write_samples(line, c.written);
        const std::uint64_t old_size = line.size();
        const std::uint64_t w = line.write_index() / k_window;
        if (c.written < old_size) {
            ASSERT_TRUE(wait_until([&] { return windows_resident(line, w, w + 1 + k_ahead); }));
        }
        const auto before = bases(line);
        Squatter squatter;
        {
            GrowthBlocker blocker(line);
            ASSERT_TRUE(line.ensure_capacity(2 * old_size - 32));
        }
        ASSERT_EQ(line.size(), 2 * old_size);
        EXPECT_NE(line.channel_data(0), before[0])
            << "the blocker should have made growth move the mapping";
        squatter.occupy(before, old_size * 8);

        if (c.written < old_size) {
            ASSERT_TRUE(wait_until([&] { return windows_resident(line, w, w + 1 + k_ahead); }));
            EXPECT_EQ(line_resident(line, (w + 1 + k_ahead) * k_window, line.size()), 0u);
            write_samples(line, k_window);
            ASSERT_TRUE(wait_until([&] { return windows_resident(line, w + 1, w + 2 + k_ahead); }));
            EXPECT_EQ(line_resident(line, (w + 2 + k_ahead) * k_window, line.size()), 0u);
        } else {
            // Every old page is backed; the new half is untouched until the
            // writer gets there.
            EXPECT_EQ(line_resident(line, old_size, line.size()), 0u);
            write_samples(line, old_size - line.write_index() - 1);
            EXPECT_EQ(line_resident(line, old_size, line.size()), 0u);
            write_samples(line, 1);
            ASSERT_EQ(line.write_index(), old_size);
            ASSERT_TRUE(wait_until([&] {
                return windows_resident(line, old_size / k_window,
                                        old_size / k_window + 1 + k_ahead);
            }));
            EXPECT_EQ(line_resident(line, old_size + (1 + k_ahead) * k_window, line.size()), 0u);
        }
        EXPECT_EQ(squatter.resident(), 0u) << "pages backed at the line's old address";
        // The content moved with the pages.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::uint64_t i = 0; i < 4 * k_window; i += 509)
                ASSERT_NE(line.at(ch, i), 0.0) << i;
            EXPECT_EQ(line.at(ch, line.size() - 1), 0.0);
        }
    }
}

// Writers on several threads, each with its own lines, growing (always
// moving), clearing, moving and destroying them with requests outstanding
// while the worker backs their pages. Each line must read exactly what was
// written (zero elsewhere), never hold pages beyond what its writer asked
// for, and no memory at addresses it gave up may gain pages.
TEST(LookaheadDelayPrefault, ConcurrentOwnersAndTheWorker) {
    const bool prefault = start_prefault();
    constexpr int k_threads = 4;
    constexpr int k_rounds = 10;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> failures(k_threads);
    for (int id = 0; id < k_threads; ++id) {
        threads.emplace_back([id, prefault, &failures] {
            auto fail = [&](const std::string& what) {
                failures[static_cast<std::size_t>(id)].push_back(what);
            };
            std::mt19937_64 rng(static_cast<std::uint64_t>(id) * 7919u + 1u);
            for (int round = 0; round < k_rounds; ++round) {
                const std::size_t channels = (id + round) % 2 == 0 ? 4 : 2;
                std::optional<LookaheadDelay> line(std::in_place, channels);
                std::uint64_t seed = 1;
                std::uint64_t written = 0;  // samples since the last clear, no wrap
                Squatter squatter;
                auto check = [&](const char* when) {
                    for (std::size_t ch = 0; ch < channels; ++ch) {
                        for (std::uint64_t i = 0; i < written + 2 * k_window; i += 4099) {
                            const double want = i < written ? sample(ch, i, seed) : 0.0;
                            if (line->at(ch, i) != want) {
                                fail(std::string(when) + ": wrong sample");
                                return;
                            }
                        }
                    }
                    if (prefault) {
                        const std::uint64_t w = line->write_index() / k_window;
                        const std::uint64_t asked = (w + 1 + k_ahead) * k_window;
                        if (line_resident(*line, asked > written ? asked : written, line->size()) !=
                            0) {
                            fail(std::string(when) + ": pages beyond the request");
                        }
                    }
                };
                for (int step = 0; step < 6; ++step) {
                    const std::uint64_t n = rng() % (12 * k_window);
                    write_samples(*line, n, seed);
                    written += n;
                    check("after writing");
                    switch (rng() % 4) {
                        case 0: {
                            const auto before = bases(*line);
                            const std::uint64_t old_size = line->size();
                            {
                                GrowthBlocker blocker(*line);
                                if (!line->ensure_capacity(2 * old_size - 32))
                                    fail("growth refused");
                            }
                            squatter.occupy(before, old_size * 8);
                            check("after growth");
                            break;
                        }
                        case 1:
                            line->clear();
                            written = 0;
                            ++seed;
                            check("after clear");
                            break;
                        case 2: {
                            // Move-assign over a live line: the target's old
                            // mappings are withdrawn and unmapped.
                            LookaheadDelay other(channels);
                            write_samples(other, rng() % (4 * k_window), 99);
                            other = std::move(*line);
                            line.emplace(std::move(other));
                            check("after moves");
                            break;
                        }
                        default:
                            break;
                    }
                }
                // Destroyed right after a request, while the worker may be
                // backing its pages.
                write_samples(*line, k_window, seed);
                line.reset();
                if (squatter.resident() != 0) fail("pages backed at an address the line gave up");
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int id = 0; id < k_threads; ++id) {
        for (const auto& f : failures[static_cast<std::size_t>(id)])
            ADD_FAILURE() << "thread " << id << ": " << f;
    }
}

// The point of it all: the writer no longer takes the first-touch faults.
TEST(LookaheadDelayPrefault, TheWriterTakesFewFirstTouchFaults) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory faults on the writer for every page it writes";
#endif
    REQUIRE_PREFAULT();
    LookaheadDelay line;
    ASSERT_TRUE(line.ensure_capacity(8 * k_mib - 32));
    constexpr std::uint64_t k_windows = 200;
    long faults = 0;
    for (std::uint64_t w = 0; w < k_windows; ++w) {
        // Generous: the worker gets all the time it needs to keep up.
        ASSERT_TRUE(wait_until([&] { return windows_resident(line, w, w + 1 + k_ahead); })) << w;
        rusage before{};
        rusage after{};
        getrusage(RUSAGE_THREAD, &before);
        for (std::uint64_t i = 0; i < k_window; ++i) {
            const double x = static_cast<double>(i);
            line.write4(x, x, x, x);
            line.advance();
        }
        getrusage(RUSAGE_THREAD, &after);
        faults += after.ru_minflt - before.ru_minflt;
    }
    const std::uint64_t pages = 4 * pages_of(k_windows * k_window);
    std::printf("first-touch faults of the writer: %ld for %llu pages written\n", faults,
                static_cast<unsigned long long>(pages));
    EXPECT_LT(static_cast<std::uint64_t>(faults), pages / 4);
}

}  // namespace
}  // namespace velmora_dsp
