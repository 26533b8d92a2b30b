/*
 * Copies time windows from one EventList into another and pushes byte messages against a fixed
 * byte capacity. Events enter a source list in time order; copy_range replaces the target's
 * content with the events inside the window, and small helpers pull offsets and notes back out for
 * comparison. A byte message holds only an offset and a length into its list's byte buffer, so a
 * copy has to move the bytes and rewrite the offset. A message that does not fit, or whose range
 * is outside the source, is left out without disturbing its neighbours.
 */
#include <quelm-core/event_list.hpp>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quelm_core::Event;
using quelm_core::EventBody;
using quelm_core::EventKind;
using quelm_core::EventList;

// Channel and velocity are fixed, so the note number can serve as the event's identity in the
// window cases.
Event note_at(std::uint32_t offset, std::uint8_t note, std::uint8_t port = 0) {
    return Event{EventBody::note_on(0, note, 100), offset, port};
}

std::vector<std::uint32_t> offsets(const EventList& list) {
    std::vector<std::uint32_t> out;
    for (const Event& e : list.events()) out.push_back(e.offset);
    return out;
}

// Reads each body as a note, so it may only be used on lists that hold nothing but note events.
std::vector<std::uint8_t> notes(const EventList& list) {
    std::vector<std::uint8_t> out;
    for (const Event& e : list.events()) out.push_back(e.body.note().note);
    return out;
}

struct WindowCase {
    std::string name;
    // The bounds have 64 bits while event offsets have 32. A start of 1 << 40 cut down to 32 bits
    // would become 0 and wrongly match the events from 0 on.
    std::uint64_t start;
    std::uint64_t end;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> notes;
};

// Source events at 0, 10, 10, 20 (notes 1..4): windows re-time to their
// start, keep order, and take events at start but not at end.
TEST(EventListCopyRange, WindowsOfATimeOrderedList) {
    EventList source(8, 0);
    source.push(note_at(0, 1));
    source.push(note_at(10, 2));
    source.push(note_at(10, 3, 5));
    source.push(note_at(20, 4));

    // In the open-ended window the event at 0 lies before the start 5 and is left out, while 10,
    // 10 and 20 become 5, 5 and 15. The whole list needs the end 21, since an end of 20 would
    // leave out the last event.
    const std::vector<WindowCase> cases = {
        {"first window", 0, 10, {0}, {1}},
        {"middle window holds both events at its start", 10, 20, {0, 0}, {2, 3}},
        {"last window", 20, 30, {0}, {4}},
        {"whole list", 0, 21, {0, 10, 10, 20}, {1, 2, 3, 4}},
        {"empty window", 10, 10, {}, {}},
        {"window between events", 11, 20, {}, {}},
        {"window past every event", 21, 1000, {}, {}},
        {"start beyond 32 bits", std::uint64_t{1} << 40, ~std::uint64_t{0}, {}, {}},
        {"open-ended window", 5, ~std::uint64_t{0}, {5, 5, 15}, {2, 3, 4}},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList target(8, 0);
        target.push(note_at(3, 99));  // stale content must go
        EventList::copy_range(source, target, c.start, c.end);
        EXPECT_EQ(offsets(target), c.offsets);
        EXPECT_EQ(notes(target), c.notes);
    }
}

TEST(EventListCopyRange, KeepsPortAndPayloadOfEveryKind) {
    quelm_core::TransportInfo transport;
    transport.tempo = 93.5;
    transport.playing = 1;
    // Many payloads sit at an edge, such as 127, 16383 (the largest 14-bit value) and 0xFFFFFFFF,
    // so a field narrowed on the way would come out changed.
    const std::vector<EventBody> bodies = {
        EventBody::note_on(3, 64, 127),
        EventBody::note_off(3, 64, 0),
        EventBody::poly_pressure(1, 60, 33),
        EventBody::channel_pressure(2, 44),
        EventBody::control_change(4, 7, 100),
        EventBody::pitch_bend(5, 16383),
        EventBody::param_value(0x2D31A9, -3.25),
        EventBody::param_scope(0x2D31A9, 0xFFFFFFFF),
        EventBody::transport(transport, EventKind::TransportSnapshot),
    };
    EventList source(16, 0);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Offset and port both carry the index. The window starts at 100, so the event pushed at
        // 100 + i must arrive at offset i, still with port i.
        source.push(
            Event{bodies[i], static_cast<std::uint32_t>(100 + i), static_cast<std::uint8_t>(i)});
    }
    EventList target(16, 0);
    EventList::copy_range(source, target, 100, 200);
    // The fixed indexes 0 to 8 below are valid only if all nine events arrived.
    ASSERT_EQ(target.size(), bodies.size());
    const auto out = target.events();
    EXPECT_EQ(out[0].body.note().velocity, 127);
    EXPECT_EQ(out[1].kind(), EventKind::NoteOff);
    EXPECT_EQ(out[2].body.poly_pressure().pressure, 33);
    EXPECT_EQ(out[3].body.channel_pressure().pressure, 44);
    EXPECT_EQ(out[4].body.control_change().controller, 7);
    EXPECT_EQ(out[5].body.pitch_bend().bend, 16383);
    EXPECT_EQ(out[6].body.param_value().value, -3.25);
    EXPECT_EQ(out[7].body.param_scope().scope, 0xFFFFFFFFu);
    EXPECT_EQ(out[8].kind(), EventKind::TransportSnapshot);
    EXPECT_EQ(out[8].body.transport(), transport);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].offset, i);
        EXPECT_EQ(out[i].port, i);
    }
}

TEST(EventListCopyRange, EmptySourceEmptiesTarget) {
    const EventList source(4, 16);
    EventList target(4, 16);
    target.push(note_at(0, 1));
    const std::uint8_t bytes[] = {1, 2, 3};
    // The target starts with bytes as well as events, so the copy has to empty both stores.
    ASSERT_TRUE(target.push_byte_message(0, 0, bytes));
    EventList::copy_range(source, target, 0, 100);
    EXPECT_TRUE(target.empty());
    EXPECT_TRUE(target.bytes().empty());
    // Emptying drops the content but not the room: the 16 bytes of capacity are still there for
    // the next block.
    EXPECT_EQ(target.byte_capacity(), 16u);
}

// Gives size bytes counting up from seed, wrapping from 255 to 0. Different seeds make bytes taken
// from the wrong message visible.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> v(size);
    std::iota(v.begin(), v.end(), seed);
    return v;
}

struct ByteCase {
    std::string name;
    std::size_t target_capacity;
    std::vector<std::size_t> message_sizes;  // all at offset 0, in order
    std::vector<std::size_t> kept;           // indexes of the messages copied
};

// A byte message is copied only while the target's remaining byte capacity
// holds it; the target's buffer never grows.
TEST(EventListCopyRange, ByteMessagesOnlyWhileCapacityHolds) {
    // Sizes 100, 200, 150 into 256: the first leaves 156, the second does not fit and is dropped,
    // and the third still fits and leaves 6. So messages 0 and 2 are kept. 56 and 200 use up the
    // capacity exactly, and an empty message fits even into no capacity.
    const std::vector<ByteCase> cases = {
        {"100 bytes into 64 is dropped", 64, {100}, {}},
        {"100 bytes into 256 is copied", 256, {100}, {0}},
        {"a second 200 bytes no longer fits", 256, {100, 200}, {0}},
        {"exact fit", 256, {56, 200}, {0, 1}},
        {"a smaller one after a dropped one still fits", 256, {100, 200, 150}, {0, 2}},
        {"zero capacity keeps empty messages only", 0, {0, 1}, {0}},
    };
    for (const ByteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The source has room for all the messages, so a message can be lost only at the target.
        EventList source(8, 4096);
        std::vector<std::vector<std::uint8_t>> payloads;
        for (std::size_t i = 0; i < c.message_sizes.size(); ++i) {
            payloads.push_back(pattern(c.message_sizes[i], static_cast<std::uint8_t>(i * 40)));
            // The port records the message's index in the source. It survives the copy and tells
            // below which messages were kept.
            ASSERT_TRUE(source.push_byte_message(0, static_cast<std::uint8_t>(i), payloads.back()));
        }
        EventList target(8, c.target_capacity);
        const std::uint8_t* before = target.bytes().data();
        EventList::copy_range(source, target, 0, 1);
        ASSERT_EQ(target.size(), c.kept.size());
        std::size_t expected_offset = 0;
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            const Event& event = target.events()[k];
            const auto data = event.body.byte_message();
            EXPECT_EQ(event.port, c.kept[k]);
            // Offsets count within the target's buffer, and a dropped message leaves no gap: with
            // messages 0 and 2 kept, they start at 0 and 100.
            EXPECT_EQ(data.byte_offset, expected_offset);
            // std::equal below reads as many payload bytes as the copied range holds, so the
            // lengths must agree first.
            ASSERT_EQ(data.byte_len, payloads[c.kept[k]].size());
            const auto got = target.bytes().subspan(data.byte_offset, data.byte_len);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), payloads[c.kept[k]].begin()));
            expected_offset += data.byte_len;
        }
        // No bytes of a dropped message may remain: the buffer holds exactly the lengths of the
        // kept ones.
        EXPECT_EQ(target.bytes().size(), expected_offset);
        EXPECT_EQ(target.byte_capacity(), c.target_capacity);
        // An empty buffer without capacity may have a null address, and then there is no storage
        // to compare.
        if (before != nullptr) {
            EXPECT_EQ(target.bytes().data(), before);  // never reallocated
        }
    }
}

struct BadRangeCase {
    std::string name;
    std::uint32_t byte_offset;
    std::uint32_t byte_len;
};

// A byte message whose range is not inside the source's bytes is dropped
// without reading (AddressSanitizer would catch a read past the buffer);
// the messages around it still come through.
TEST(EventListCopyRange, ByteMessageOutsideSourceBytesIsDropped) {
    // The source holds 40 bytes. 40 + 1 and 10 + 31 both end at 41. In 32 bits, 8 + 0xFFFFFFFF
    // wraps to 7 and 0xFFFFFFF0 + 16 wraps to 0, which would look like ranges inside the buffer,
    // so the check must not add in 32 bits.
    const std::vector<BadRangeCase> cases = {
        {"starts past the end", 40, 1},
        {"runs past the end", 10, 31},
        {"offset plus length wraps 32 bits", 8, 0xFFFFFFFFu},
        {"huge offset", 0xFFFFFFF0u, 16},
    };
    for (const BadRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EventList source(8, 40);
        const auto good = pattern(40, 1);
        ASSERT_TRUE(source.push_byte_message(0, 1, std::span(good).first(8)));
        // push stores the event as given, without adding bytes, which allows a range that matches
        // nothing in the buffer. push_byte_message would set the range itself.
        source.push(Event{EventBody::byte_message(c.byte_offset, c.byte_len), 0, 2});
        ASSERT_TRUE(source.push_byte_message(0, 3, std::span(good).subspan(8)));
        // Far more room than needed, so the ranges of 1, 31 and 16 bytes cannot be dropped for
        // lack of capacity.
        EventList target(8, 1 << 20);
        EventList::copy_range(source, target, 0, 1);
        ASSERT_EQ(target.size(), 2u);
        EXPECT_EQ(target.events()[0].port, 1);
        EXPECT_EQ(target.events()[1].port, 3);
        // Only the good messages contribute bytes: 8 + 32.
        EXPECT_EQ(target.bytes().size(), 40u);
    }
}

TEST(EventListPushByteMessage, RefusesWhatDoesNotFit) {
    EventList list(4, 10);
    const auto data = pattern(6, 0);
    EXPECT_TRUE(list.push_byte_message(7, 1, data));
    // 6 of the 10 bytes are taken and 6 more would need 12. The refusal is complete: neither an
    // event nor a part of the bytes is stored.
    EXPECT_FALSE(list.push_byte_message(8, 1, data));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.bytes().size(), 6u);
    list.clear();
    EXPECT_TRUE(list.empty());
    // clear() also gives back the used bytes, so the message refused above now fits.
    EXPECT_TRUE(list.push_byte_message(8, 1, data));
}

}  // namespace
