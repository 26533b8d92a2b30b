// The editor context over the effect's real parameter set: the offline
// context's answers, the forwarding of the twelve operations, and the
// caller-owned text of format_param_into.

#include <quelm-core/editor_context.hpp>

#include <gyrastel/gyrastel_params.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using quelm_core::EditorContext;

// The fallback answers can only be seen with an id the parameter set does not hold; a parameter
// with this id would turn these reads into reads of real values.
constexpr std::uint32_t k_unknown_id = 0xFFFFFF;

std::shared_ptr<gyrastel::GyrastelParams> make_params() {
    return std::make_shared<gyrastel::GyrastelParams>();
}

TEST(OfflineEditorContext, UnknownIdsReadTheirDefaults) {
    auto params = make_params();
    const EditorContext ctx = EditorContext::offline(params);
    // The two fallbacks are not conversions of each other: an unknown id reads as the middle of
    // the normalized range but as 0.0 in plain units, and its text is that zero with two decimals.
    EXPECT_EQ(ctx.normalized(k_unknown_id), 0.5);
    EXPECT_EQ(ctx.plain(k_unknown_id), 0.0);
    EXPECT_EQ(ctx.format(k_unknown_id), "0.00");
    EXPECT_EQ(ctx.meter(0x1000000), 0.0f);
    EXPECT_TRUE(ctx.get_state().empty());
    // Offline there is no host window, so a resize is refused, and tasks() gives null, which
    // callers have to check before they use the pointer.
    EXPECT_FALSE(ctx.request_resize(800, 600));
    EXPECT_EQ(ctx.tasks(), nullptr);
}

TEST(OfflineEditorContext, KnownIdsReadTheParameterSet) {
    auto params = make_params();
    const EditorContext ctx = EditorContext::offline(params);
    for (const auto& info : params->param_infos()) {
        // Both sides end in the same stored value, so they are compared exactly, without a
        // tolerance. ASSERT stops at the first id that differs, and the streamed id names it.
        ASSERT_EQ(ctx.normalized(info.id), params->get_normalized(info.id).value()) << info.id;
        ASSERT_EQ(ctx.plain(info.id), params->get_plain(info.id).value()) << info.id;
        const auto text = params->format_value(info.id, params->get_plain(info.id).value());
        // A parameter may have no text for a value. Such ids are skipped, so what the context
        // answers for them is not pinned here.
        if (text) {
            ASSERT_EQ(ctx.format(info.id), *text) << info.id;
        }
    }
}

TEST(OfflineEditorContext, EditsAndStateAreDropped) {
    auto params = make_params();
    const EditorContext ctx = EditorContext::offline(params);
    const auto infos = params->param_infos();
    // front() on an empty vector is undefined, so the test has to stop here if there are no
    // parameters.
    ASSERT_FALSE(infos.empty());
    const std::uint32_t id = infos.front().id;
    const double before = params->get_normalized(id).value();
    ctx.begin_edit(id);
    // The target lies at least half the range away from the current value, so an edit that got
    // through would show: 0.7 is sent to 0.0, and 0.5 is sent to 1.0.
    ctx.set_normalized(id, before > 0.5 ? 0.0 : 1.0);
    ctx.end_edit(id);
    EXPECT_EQ(params->get_normalized(id).value(), before);
    // Three bytes go in and none come out: the context does not hand back the last state it was
    // given.
    ctx.set_state(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_TRUE(ctx.get_state().empty());
}

TEST(OfflineEditorContext, TransportIsTheFixedSnapshot) {
    const EditorContext ctx = EditorContext::offline(make_params());
    const quelm_core::TransportInfo t = ctx.transport();
    // The snapshot's fields are fixed one by one and do not follow from each other: 4 beats at 120
    // beats per minute last 2 seconds, while position_seconds is 0.0. Code reading it offline
    // cannot derive one position from another.
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.position_samples, 96000);
    EXPECT_EQ(t.position_seconds, 0.0);
    EXPECT_EQ(t.position_beats, 4.0);
    EXPECT_EQ(t.reserved_a, 0.0);
    EXPECT_EQ(t.reserved_b, 0.0);
    EXPECT_EQ(t.reserved_c, 0.0);
    EXPECT_EQ(t.time_sig_numerator, 4);
    EXPECT_EQ(t.time_sig_denominator, 4);
    EXPECT_EQ(t.playing, 1);
    EXPECT_EQ(t.reserved_flag_a, 0);
    EXPECT_EQ(t.reserved_flag_b, 0);
}

TEST(OfflineEditorContext, HoldsFourSharesOfTheParameterSet) {
    auto params = make_params();
    // The counts below are relative to this one, so the test does not depend on how many shares
    // exist before the context is made.
    const long before = params.use_count();
    {
        const EditorContext ctx = EditorContext::offline(params);
        // One of the four shares is the context's own; the other three sit behind the callback
        // table. That is why the copy below, which shares the table, adds one share and not four.
        EXPECT_EQ(params.use_count(), before + 4);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
        const EditorContext copy = ctx;  // shares the callbacks, own params share
        EXPECT_EQ(params.use_count(), before + 5);
        EXPECT_EQ(copy.callbacks(), ctx.callbacks());
    }
    // The count must fall all the way back. A callback that kept its own table alive would leave
    // shares behind here.
    EXPECT_EQ(params.use_count(), before);
}

// A host's callbacks recording what the editor called, in order.
struct Recorder {
    // Only the callbacks that change something append here; the reading ones leave no entry. The
    // vector's order is therefore the order of the changes.
    std::vector<std::string> calls;
    // The callbacks capture this, so the Recorder must stay in place and outlive each context it
    // hands out. Every call builds a new table, but all of them write to the same calls.
    EditorContext context() {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        cb->begin_edit = [this](std::uint32_t id) {
            calls.push_back("begin " + std::to_string(id));
        };
        cb->set_param = [this](std::uint32_t id, double v) {
            calls.push_back("set " + std::to_string(id) + " " + std::to_string(v));
        };
        cb->end_edit = [this](std::uint32_t id) { calls.push_back("end " + std::to_string(id)); };
        cb->request_resize = [this](std::uint32_t w, std::uint32_t h) {
            calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
            return true;
        };
        // Each reading callback does different arithmetic on the id, so a call forwarded to the
        // wrong one shows: id 5 gives 0.5 here, 10.0 as plain value and 5 as meter.
        cb->get_param = [](std::uint32_t id) { return id / 10.0; };
        cb->get_param_plain = [](std::uint32_t id) { return id * 2.0; };
        cb->format_param = [](std::uint32_t id) { return "v" + std::to_string(id); };
        cb->get_meter = [](std::uint32_t id) { return static_cast<float>(id & 0xff); };
        cb->get_state = [] { return std::vector<std::uint8_t>{9, 8}; };
        cb->set_state = [this](std::vector<std::uint8_t>&& b) {
            calls.push_back("state " + std::to_string(b.size()));
        };
        cb->transport = [] {
            // Only the tempo is set; the other fields keep the values TransportInfo gives them.
            quelm_core::TransportInfo t;
            t.tempo = 90.0;
            return t;
        };
        return EditorContext(std::move(cb), nullptr);
    }
};

TEST(EditorContext, ForwardsEveryOperationToItsCallback) {
    Recorder rec;
    const EditorContext ctx = rec.context();
    ctx.begin_edit(7);
    ctx.set_normalized(7, 0.25);
    ctx.end_edit(7);
    EXPECT_TRUE(ctx.request_resize(100, 50));
    ctx.set_state({1, 2, 3});
    // std::to_string prints a double with six decimals, hence "0.250000" for 0.25.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin 7", "set 7 0.250000", "end 7",
                                                   "resize 100x50", "state 3"}));
    EXPECT_EQ(ctx.normalized(5), 0.5);
    EXPECT_EQ(ctx.plain(5), 10.0);
    EXPECT_EQ(ctx.format(5), "v5");
    // The whole id reaches the callback, which keeps its low byte: 0x1000003 & 0xff is 3.
    EXPECT_EQ(ctx.meter(0x1000003), 3.0f);
    EXPECT_EQ(ctx.get_state(), (std::vector<std::uint8_t>{9, 8}));
    EXPECT_EQ(ctx.transport().tempo, 90.0);
}

TEST(EditorContext, FormatIntoReplacesTheCallersTextAndKeepsItsStorage) {
    Recorder rec;
    const EditorContext ctx = rec.context();
    // The old text is longer than the new one, so the result fits the existing storage, and any
    // leftover or appended text would show.
    std::string text = "a much longer old text that must vanish entirely";
    const auto capacity = text.capacity();
    const char* storage = text.data();
    ctx.format_param_into(42, text);
    EXPECT_EQ(text, "v42");
    // The right text alone is not enough. An unchanged capacity and address show that the caller's
    // buffer was written in place, so a string kept between calls need not allocate for short
    // texts.
    EXPECT_EQ(text.capacity(), capacity);
    EXPECT_EQ(text.data(), storage);
}

TEST(EditorCallbacks, ReleasedInTableOrder) {
    std::vector<int> order;
    // Each callable records its index when it is destroyed.
    struct Marker {
        // Points to the vector declared outside the inner block, which therefore still exists when
        // the last Marker is destroyed.
        std::vector<int>* order;
        int n;
        Marker(std::vector<int>* o, int i) : order(o), n(i) {}
        Marker(const Marker& m) : order(m.order), n(m.n) {}
        ~Marker() {
            if (n >= 0) order->push_back(n);
        }
    };
    {
        auto cb = std::make_shared<quelm_core::EditorCallbacks>();
        // The Marker is held through a shared_ptr so that moving or copying the callable destroys
        // no Marker. Its index is recorded once, when the last owner lets go.
        cb->begin_edit = [m = std::make_shared<Marker>(&order, 1)](std::uint32_t) {};
        cb->set_param = [m = std::make_shared<Marker>(&order, 2)](std::uint32_t, double) {};
        cb->end_edit = [m = std::make_shared<Marker>(&order, 3)](std::uint32_t) {};
        cb->request_resize = [m = std::make_shared<Marker>(&order, 4)](
                                 std::uint32_t, std::uint32_t) { return false; };
        cb->get_param = [m = std::make_shared<Marker>(&order, 5)](std::uint32_t) { return 0.0; };
        cb->get_param_plain = [m = std::make_shared<Marker>(&order, 6)](std::uint32_t) {
            return 0.0;
        };
        cb->format_param = [m = std::make_shared<Marker>(&order, 7)](std::uint32_t) {
            return std::string();
        };
        cb->get_meter = [m = std::make_shared<Marker>(&order, 8)](std::uint32_t) { return 0.0f; };
        cb->get_state = [m = std::make_shared<Marker>(&order, 9)] {
            return std::vector<std::uint8_t>();
        };
        cb->set_state = [m = std::make_shared<Marker>(&order, 10)](std::vector<std::uint8_t>&&) {};
        cb->transport = [m = std::make_shared<Marker>(&order, 11)] {
            return quelm_core::TransportInfo{};
        };
        const EditorContext a(cb, nullptr);
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested
        const EditorContext b = a;
        // The two contexts now are the only owners of the table. Nothing may be released until
        // both are gone, which happens at the end of this block.
        cb.reset();
        EXPECT_TRUE(order.empty());
    }
    // C++ destroys members in the reverse of their declaration order, so this result depends on
    // how the table declares or resets its members, not on the order of the assignments above.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

}  // namespace
