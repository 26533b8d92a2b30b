/*
 * Checks the small conversions between what a user or device supplies and what the audio code
 * works with: channel specs, tempo and position, layout totals and the largest block to prepare
 * for. Most tests are tables that favour the limits, where a wrap, a division by zero or an absurd
 * device range would show. The last test instead depends on the wall clock, and repeats itself
 * when the clock spoils an attempt.
 */
#include <quelm-standalone/audio_session.hpp>
#include <quelm-standalone/channel_spec.hpp>
#include <quelm-standalone/log_status.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qs = quelm_standalone;

namespace {

TEST(ChannelSpec, ParseTable) {
    struct Case {
        const char* text;
        std::optional<qs::ChannelSpec> expected;
    };
    // Text counts channels from 1 and the result from 0, so "3" becomes base 2. A pair must be two
    // neighbours in rising order: "3-4" is accepted, "4-3" is not. In the last rows, an unchecked
    // A + 1 would wrap 18446744073709551615 to 0 and match the "-0" after it.
    const Case cases[] = {
        {"direct", qs::ChannelSpec::direct()},
        {" ALL ", qs::ChannelSpec::direct()},
        {"3", qs::ChannelSpec::mono(2)},
        {"+1", qs::ChannelSpec::mono(0)},
        {"3-4", qs::ChannelSpec::stereo(2)},
        {" 3 - 4 ", qs::ChannelSpec::stereo(2)},
        {"+1-+2", qs::ChannelSpec::stereo(0)},
        {"4-3", std::nullopt},
        {"0-1", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"3-", std::nullopt},
        {"1-2-3", std::nullopt},
        {"x", std::nullopt},
        {"3 4", std::nullopt},
        // Checked arithmetic: no wrap of A + 1, no base whose packed value
        // would wrap into another spec.
        {"18446744073709551615-0", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"9223372036854775807", qs::ChannelSpec::mono(9223372036854775806ull)},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = qs::parse_channel_spec(c.text);
        EXPECT_EQ(got, c.expected) << '\'' << c.text << '\'';
        if (got) {
            // Whatever parses must survive packing. For the largest accepted channel the base is
            // 2^63 - 2, which packs to 2^64 - 2; one channel higher would pack to 2^64, wrap to 0
            // and read back as direct.
            EXPECT_EQ(qs::ChannelSpec::unpack(got->pack()), *got) << c.text;
        }
    }
}

TEST(ChannelSpec, PackingAndNames) {
    // The packed form is 0 for direct, 2 * base + 1 for stereo and 2 * base + 2 for mono. Odd
    // values are therefore stereo and even ones above zero mono: 7 gives stereo base 3, and 2
    // gives mono base 0.
    EXPECT_EQ(qs::ChannelSpec::direct().pack(), 0u);
    EXPECT_EQ(qs::ChannelSpec::stereo(2).pack(), 5u);
    EXPECT_EQ(qs::ChannelSpec::mono(2).pack(), 6u);
    EXPECT_EQ(qs::ChannelSpec::unpack(7), qs::ChannelSpec::stereo(3));
    EXPECT_EQ(qs::ChannelSpec::unpack(2), qs::ChannelSpec::mono(0));
    EXPECT_EQ(qs::ChannelSpec::direct().debug_name(), "Direct");
    EXPECT_EQ(qs::ChannelSpec::stereo(2).debug_name(), "Stereo { base: 2 }");
    EXPECT_EQ(qs::ChannelSpec::mono(0).debug_name(), "Mono { base: 0 }");
}

TEST(TransportState, TempoCellSaturates) {
    // The cell counts thousandths of a beat per minute, so 150.0 is stored as 150000. Values an
    // unsigned cell can't hold go to the nearest end, and NaN goes to 0.
    EXPECT_EQ(qs::tempo_cell_from_bpm(150.0), 150000u);
    EXPECT_EQ(qs::tempo_cell_from_bpm(-5.0), 0u);
    EXPECT_EQ(qs::tempo_cell_from_bpm(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(qs::tempo_cell_from_bpm(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(qs::tempo_cell_from_bpm(std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(TransportState, ZeroTempoReportsNoTime) {
    qs::TransportState t;
    t.tempo.store(0);
    // The position is stored in millionths of a beat, so 5000000 reads as 5.0 beats. Turning beats
    // into seconds divides by the tempo, so with tempo 0 both seconds and samples are reported as
    // 0.
    t.position.store(5000000);
    t.sample_rate.store(48000);
    const auto info = qs::transport_info(t);
    EXPECT_EQ(info.position_beats, 5.0);
    EXPECT_EQ(info.position_seconds, 0.0);
    EXPECT_EQ(info.position_samples, 0);
}

TEST(LayoutChannels, TotalsOfTheEffectsLayouts) {
    const auto layouts = gyrastel::GyrastelPlugin::bus_layouts();
    struct Case {
        std::size_t index;
        qs::LayoutChannels expected;
    };
    // Indexes 3 and 99 expect zeros throughout, so an index without a layout gives empty totals
    // rather than an error.
    const Case cases[] = {
        {0, {4, 2, 2}}, {1, {3, 2, 1}}, {2, {3, 1, 1}}, {3, {0, 0, 0}}, {99, {0, 0, 0}}};
    for (const Case& c : cases) {
        const auto got = qs::layout_channels(layouts, c.index);
        EXPECT_EQ(got.input_total, c.expected.input_total) << c.index;
        EXPECT_EQ(got.output_total, c.expected.output_total) << c.index;
        EXPECT_EQ(got.main_input, c.expected.main_input) << c.index;
    }
}

TEST(BlockBound, FixedBufferElseKnownRangeElse8192) {
    struct Case {
        std::optional<std::uint32_t> buffer;
        std::optional<qs::BufferRange> range;
        std::uint64_t expected;
    };
    // A fixed buffer size wins over the range: 256 beats 4096. Without one the range's upper end
    // counts, up to 32768 in these rows; 0 and 40000 fall back to 8192 instead of being clamped.
    const Case cases[] = {
        {256, qs::BufferRange{16, 4096}, 256},
        {std::nullopt, std::nullopt, 8192},
        {std::nullopt, qs::BufferRange{0, 0}, 8192},
        {std::nullopt, qs::BufferRange{16, 40000}, 8192},
        {std::nullopt, qs::BufferRange{16, 2048}, 2048},
        {std::nullopt, qs::BufferRange{1, 32768}, 32768},
    };
    for (const Case& c : cases) {
        qs::StreamConfig config;
        config.buffer_frames = c.buffer;
        qs::DeviceConfig d;
        d.buffer_range = c.range;
        EXPECT_EQ(qs::block_bound(config, d), c.expected);
    }
}

// Two reports within one wall-clock second print once; neither pauses the
// calling thread (it is the backend's stream thread).
TEST(LogStatus, OncePerSecondWithoutPausing) {
    using clock = std::chrono::system_clock;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto second = [] {
            return std::chrono::duration_cast<std::chrono::seconds>(clock::now().time_since_epoch())
                .count();
        };
        // Start right after a second boundary so both calls share it.
        const auto s0 = second();
        while (second() == s0) {
        }
        const auto s1 = second();
        testing::internal::CaptureStderr();
        const auto t0 = std::chrono::steady_clock::now();
        qs::log_status("Audio error", "first");
        // The label differs from the first call's, so this also shows that the limit is shared by
        // all labels and not kept per label.
        qs::log_status("Input error", "second");
        const auto took = std::chrono::steady_clock::now() - t0;
        // The capture is ended before the retry check, because googletest does not allow a second
        // capture to start while one is open.
        const std::string err = testing::internal::GetCapturedStderr();
        if (second() != s1) {
            continue;  // crossed a boundary after all; try again
        }
        EXPECT_EQ(err, "Audio error: first\n");
        EXPECT_LT(took, std::chrono::milliseconds(40));
        return;
    }
    ADD_FAILURE() << "could not keep two calls within one second";
}

}  // namespace
