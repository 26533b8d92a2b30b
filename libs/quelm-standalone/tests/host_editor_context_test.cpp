// The host's editor context over the real effect instance: each of the
// eleven callbacks as the standalone program implements it, and the
// transport mapping.

#include <quelm-standalone/host_editor_context.hpp>
#include <quelm-standalone/plugin_descriptor.hpp>

#include <gyrastel/gyrastel_plugin.hpp>

#include <quelm-core/meter_slots.hpp>
#include <quelm-params/params.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace qs = quelm_standalone;

namespace {

// Drives the callbacks of the editor context that attach_editor makes over a real effect instance,
// then looks at the shared objects behind it, or writes those objects and reads them back through
// ctx. The members are initialized in declaration order, so the plugin cell, transport, mailbox
// and resize cell have to stay above ctx, which is built from all four. googletest makes a new
// fixture for each test, so a value stored by one test is not seen by the next.
struct ContextFixture : testing::Test {
    qs::SharedPlugin plugin = [] {
        auto cell = std::make_shared<qs::SharedPluginCell>();
        cell->instance = qs::describe_plugin<gyrastel::GyrastelPlugin>().create_instance();
        return cell;
    }();
    std::shared_ptr<qs::TransportState> transport = std::make_shared<qs::TransportState>();
    std::shared_ptr<qs::StateMailbox> mailbox = std::make_shared<qs::StateMailbox>();
    // Starts at 0, the value that means no request is pending: a request with a zero side is
    // refused, so an accepted one cannot pack to 0.
    std::shared_ptr<qs::ResizeRequestCell> resize = std::make_shared<qs::ResizeRequestCell>(0);
    quelm_core::EditorContext ctx = qs::attach_editor(plugin, transport, mailbox, resize);

    std::shared_ptr<quelm_params::Params> params() const { return plugin->instance->params(); }
    // front() needs the effect to have at least one parameter.
    std::uint32_t first_id() const { return params()->param_infos().front().id; }
};

// The effect must have no parameter with this id, or the zero and empty answers expected below
// would be those of a real parameter.
constexpr std::uint32_t k_unknown_id = 0xFFFFFFu;

// Edits go in through ctx and are read back through params(), so a context working on a copy of
// its own would fail here.
TEST_F(ContextFixture, ParameterCallbacksActOnTheSharedSet) {
    const std::uint32_t id = first_id();
    ctx.begin_edit(id);
    ctx.set_normalized(id, 0.25);
    ctx.end_edit(id);
    EXPECT_DOUBLE_EQ(*params()->get_normalized(id), 0.25);
    EXPECT_DOUBLE_EQ(ctx.normalized(id), 0.25);
    EXPECT_DOUBLE_EQ(ctx.plain(id), *params()->get_plain(id));
    // The expected text is that of the plain value, not of the normalized 0.25.
    EXPECT_EQ(ctx.format(id), *params()->format_value(id, *params()->get_plain(id)));
    // An edit made with set alone lands the same way.
    ctx.set_normalized(id, 0.75);
    EXPECT_DOUBLE_EQ(ctx.normalized(id), 0.75);
    // A value that maps to no finite plain value is ignored.
    ctx.set_normalized(id, std::numeric_limits<double>::quiet_NaN());
    // NaN compares unequal even to itself, so this fails if the NaN was stored, although both
    // sides read the same parameter.
    EXPECT_DOUBLE_EQ(ctx.normalized(id), params()->get_normalized(id).value());
}

TEST_F(ContextFixture, UnknownIdsReadZeroAndFormatEmpty) {
    EXPECT_EQ(ctx.normalized(k_unknown_id), 0.0);
    EXPECT_EQ(ctx.plain(k_unknown_id), 0.0);
    EXPECT_EQ(ctx.format(k_unknown_id), "");
    // Starts filled, so a callback that merely leaves the string alone for an unknown id would
    // fail.
    std::string out = "stale";
    ctx.format_param_into(k_unknown_id, out);
    EXPECT_EQ(out, "");
}

TEST_F(ContextFixture, MetersReadTheSharedCellsInRange) {
    const auto meters = plugin->instance->meters();
    meters->store(quelm_core::MeterSlots::k_first_id + 255, 0.5f);
    // Both stored values differ from 0.0, the answer for an id out of range, so a missed cell
    // cannot pass for a hit.
    meters->store(quelm_core::MeterSlots::k_first_id, -6.0f);
    struct Case {
        std::uint32_t id;
        float want;
    };
    // The range holds 256 ids: offset 255 still reads its cell, while offset 256, the id just
    // below the range and 0 read as 0.0.
    const Case cases[] = {
        {quelm_core::MeterSlots::k_first_id, -6.0f},
        {quelm_core::MeterSlots::k_first_id + 255, 0.5f},
        {quelm_core::MeterSlots::k_first_id + 256, 0.0f},
        {quelm_core::MeterSlots::k_first_id - 1, 0.0f},
        {0, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(ctx.meter(c.id), c.want) << std::hex << c.id;
}

TEST_F(ContextFixture, ResizeRequestsPackTheSizeAndRefuseZeros) {
    EXPECT_TRUE(ctx.request_resize(800, 600));
    EXPECT_EQ(resize->load(), qs::pack_resize_request(800, 600));
    // The width fills the upper 32 bits and the height the lower 32, so the two cannot overlap.
    EXPECT_EQ(resize->load(), (std::uint64_t{800} << 32) | 600u);
    // A zero side is refused and leaves the pending request alone.
    EXPECT_FALSE(ctx.request_resize(0, 600));
    EXPECT_FALSE(ctx.request_resize(800, 0));
    EXPECT_EQ(resize->load(), qs::pack_resize_request(800, 600));
    // Two requests before the next frame leave only the second.
    EXPECT_TRUE(ctx.request_resize(1521, 675));
    // exchange(0) takes the request and leaves the cell empty in one step.
    EXPECT_EQ(resize->exchange(0), qs::pack_resize_request(1521, 675));
    EXPECT_TRUE(ctx.request_resize(0xFFFFFFFFu, 0xFFFFFFFFu));
    // The largest sides set all 64 bits, which works only if the width is widened to 64 bits
    // before the shift.
    EXPECT_EQ(resize->load(), ~std::uint64_t{0});
}

TEST_F(ContextFixture, StateBytesGoThroughTheMailboxAndPublishedCopy) {
    // Nothing is published by this effect: empty.
    EXPECT_TRUE(ctx.get_state().empty());
    plugin->instance->shared_state()->publish(
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ctx.get_state(), (std::vector<std::uint8_t>{1, 2, 3}));
    // Two hand-overs before the next block: only the second stays.
    ctx.set_state({1});
    ctx.set_state({2, 2});
    const auto taken = mailbox->pop();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, (std::vector<std::uint8_t>{2, 2}));
    // pop() took the bytes out, so a state is handed over once.
    EXPECT_FALSE(mailbox->pop().has_value());
}

TEST_F(ContextFixture, BrokenPluginLockGivesEmptyState) {
    // Something is published first, so that the empty answer below comes from the lock and not
    // from a lack of state.
    plugin->instance->shared_state()->publish(
        std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9}));
    try {
        // The guard is released while the exception unwinds this block, which leaves the mutex
        // poisoned.
        auto guard = plugin->mutex.lock();
        throw std::runtime_error("holder fails");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(plugin->mutex.poisoned());
    EXPECT_TRUE(ctx.get_state().empty());
}

TEST_F(ContextFixture, TransportMapsTheSharedCell) {
    struct Case {
        std::uint64_t tempo;     // thousandths of a BPM
        std::uint64_t position;  // millionths of a beat
        std::uint64_t rate;
        std::uint8_t playing;
        double seconds;
        std::int64_t samples;
    };
    // First row: 4 beats at 120 BPM last 4 * 60 / 120 = 2 s, which is 96000 samples at 48000 Hz.
    // Third row: 1.5 beats at 60 BPM last 1.5 s, or 66150 samples at 44100 Hz. A tempo of 0 gives
    // 0 seconds and 0 samples, not an infinite position.
    const Case cases[] = {
        {120000, 4000000, 48000, 1, 2.0, 96000},
        {0, 4000000, 48000, 0, 0.0, 0},
        {60000, 1500000, 44100, 0, 1.5, 66150},
        // Seconds times rate past 2^63 saturates.
        {1, std::numeric_limits<std::uint64_t>::max(), 4000000000ull, 1, 0.0, INT64_MAX},
    };
    for (const Case& c : cases) {
        transport->tempo = c.tempo;
        transport->position = c.position;
        transport->sample_rate = c.rate;
        transport->playing = c.playing;
        const quelm_core::TransportInfo t = ctx.transport();
        EXPECT_DOUBLE_EQ(t.tempo, static_cast<double>(c.tempo) / 1000.0);
        EXPECT_DOUBLE_EQ(t.position_beats, static_cast<double>(c.position) / 1e6);
        // The saturating row has no worked-out seconds, its 0.0 only fills the field, so the
        // comparison is left out there.
        if (c.samples != INT64_MAX) {
            EXPECT_DOUBLE_EQ(t.position_seconds, c.seconds);
        }
        EXPECT_EQ(t.position_samples, c.samples);
        EXPECT_EQ(t.time_sig_numerator, 4);
        EXPECT_EQ(t.time_sig_denominator, 4);
        EXPECT_EQ(t.playing, c.playing);
    }
}

TEST_F(ContextFixture, ContextHoldsTheCallbacksPastTheAttachingScope) {
    // The callbacks hold shares: dropping the fixture's own handles leaves
    // the context working.
    const std::uint32_t id = first_id();
    transport.reset();
    mailbox.reset();
    ctx.set_state({7});
    // The test sets no tempo: 120 is what a new transport cell reports.
    EXPECT_EQ(ctx.transport().tempo, 120.0);
    ctx.set_normalized(id, 0.5);
    EXPECT_DOUBLE_EQ(ctx.normalized(id), 0.5);
}

}  // namespace
