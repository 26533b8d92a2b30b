// The value cells are written by one thread and read by another with no
// lock (editor against engine). Run under ThreadSanitizer this shows there
// is no data race; in any build it shows a reader only ever sees whole
// values that some writer stored.

#include <quelm-params/bool_param.hpp>
#include <quelm-params/enum_param.hpp>
#include <quelm-params/float_param.hpp>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string_view>
#include <thread>

namespace quelm_params {
namespace {

constexpr std::array<std::string_view, 4> k_labels{"a", "b", "c", "d"};

ParamInfo make_info(ParamRange range, ParamKind kind) {
    ParamInfo info;
    info.range = range;
    info.name = "cell";
    info.short_name = "cell";
    info.kind = kind;
    return info;
}

TEST(ValueCells, ConcurrentWriterAndReaderSeeWholeValues) {
    // Two values whose bit patterns differ in both halves, so a torn read
    // would show as a third value.
    constexpr double k_a = -1.0 / 3.0;
    constexpr double k_b = 12345.678901234567;
    FloatParam f(make_info(ParamRange::linear(-1e6, 1e6), ParamKind::Float), SmoothingStyle::None,
                 5);
    EnumParam e(make_info(ParamRange::enum_range(4), ParamKind::Enum), 4, k_labels);
    BoolParam b(make_info(ParamRange::int_range(0, 1), ParamKind::Bool));
    f.set_plain(k_a);

    constexpr int k_rounds = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < k_rounds; ++i) {
            f.set_plain(i % 2 == 0 ? k_b : k_a);
            e.set_plain(static_cast<double>(i % 4));
            b.set_plain(i % 2 == 0 ? 1.0 : 0.0);
            f.set_normalized(0.5);  // stores 0.0, the middle of the range
            f.set_plain(i % 2 == 0 ? k_a : k_b);
        }
        done.store(true, std::memory_order_release);
    });
    int bad = 0;
    while (!done.load(std::memory_order_acquire)) {
        const double v = f.value();
        if (v != k_a && v != k_b && v != 0.0) {
            ++bad;
        }
        if (e.index() > 3) {
            ++bad;
        }
        (void)b.value();
        (void)f.get_normalized();
    }
    writer.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace quelm_params
