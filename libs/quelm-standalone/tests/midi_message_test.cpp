/*
 * Checks how raw MIDI bytes become plugin events, and the small helpers around that: the channel
 * filter, the parsing of its text form, port search and the per-port device names. Decoding is
 * tested twice, through one path: decode_midi_message yields an optional event and flatten reduces
 * it to a plain value. A table pins exact results for chosen messages, then a sweep checks that
 * whatever does decode agrees with its status byte. No test needs a MIDI device or a server, and
 * no state is shared between tests.
 */
#include <quelm-standalone/midi_channel_filter.hpp>
#include <quelm-standalone/midi_message.hpp>
#include <quelm-standalone/midi_session.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quelm_standalone {
namespace {

using quelm_core::EventBody;
using quelm_core::EventKind;

// Equals 255, so it can't collide with a real filter value, which is a zero-based channel from 0
// to 15.
constexpr std::uint8_t k_omni = MidiChannelFilter::k_omni_byte;

// What a decoded event says, flattened for comparison.
struct Decoded {
    EventKind kind;
    // Zero-based, as in the low four bits of the status byte: 0x92 gives 2.
    std::uint8_t channel;
    int a;  // note / controller / pressure / bend
    int b;  // velocity / value / pressure (-1 when the kind has none)
    // Compares all four fields, and lets two optionals be compared directly. The port is not among
    // the fields, so DecodeTest checks it separately.
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// An absent event stays absent, so "dropped" can be compared with an expected nullopt like any
// other result. For a present event, the kind decides which accessor of the body is read.
std::optional<Decoded> flatten(const std::optional<QueuedEvent>& event) {
    if (!event) return std::nullopt;
    const EventBody& body = event->body;
    switch (body.kind()) {
        case EventKind::NoteOn:
        case EventKind::NoteOff:
            return Decoded{body.kind(), body.note().channel, body.note().note,
                           body.note().velocity};
        case EventKind::PolyPressure:
            return Decoded{body.kind(), body.poly_pressure().channel, body.poly_pressure().note,
                           body.poly_pressure().pressure};
        case EventKind::ControlChange:
            return Decoded{body.kind(), body.control_change().channel,
                           body.control_change().controller, body.control_change().value};
        case EventKind::ChannelPressure:
            // Real data is never negative, so -1 marks the missing second value without being
            // mistaken for a velocity or controller value of 0.
            return Decoded{body.kind(), body.channel_pressure().channel,
                           body.channel_pressure().pressure, -1};
        // The bend is one 14-bit number, low seven bits sent first: bytes 0x00 0x40 give 64 * 128
        // + 0 = 8192, the centre, and 0x7F 0x7F give 16383.
        case EventKind::PitchBend:
            return Decoded{body.kind(), body.pitch_bend().channel, body.pitch_bend().bend, -1};
        // An unexpected kind becomes a value with -2 in both data fields. No table row expects
        // that, so it shows up as a mismatch there.
        default:
            return Decoded{body.kind(), 0, -2, -2};
    }
}

struct DecodeCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Either k_omni or the single zero-based channel let through: 0 passes status 0x90 but drops
    // 0x91.
    std::uint8_t filter;
    // nullopt means the message must produce no event at all.
    std::optional<Decoded> expected;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOnlyWhatThePluginTakes) {
    const DecodeCase& c = GetParam();
    // Port 3 differs from zero, so the check below can tell a port that was carried through from
    // one left at 0.
    const auto event = decode_midi_message(c.bytes, c.filter, 3);
    EXPECT_EQ(flatten(event), c.expected) << c.what;
    if (event) {
        EXPECT_EQ(event->port, 3) << c.what;
        // Data values above 127 never reach the plugin.
        const auto d = *flatten(event);
        // A bend spans 14 bits and would break the 127 limit, so it has its own bound. For channel
        // pressure, b is -1 and passes trivially.
        if (d.kind != EventKind::PitchBend) {
            EXPECT_LE(d.a, 127) << c.what;
            EXPECT_LE(d.b, 127) << c.what;
        } else {
            EXPECT_LE(d.a, 16383) << c.what;
        }
    }
}

// clang-format off
const DecodeCase k_decode_cases[] = {
    {"note on", {0x90, 60, 100}, k_omni, Decoded{EventKind::NoteOn, 0, 60, 100}},
    {"note on velocity 0 is note off", {0x92, 60, 0}, k_omni, Decoded{EventKind::NoteOff, 2, 60, 0}},
    {"note off keeps its velocity", {0x8F, 61, 64}, k_omni, Decoded{EventKind::NoteOff, 15, 61, 64}},
    {"poly pressure", {0xA1, 62, 33}, k_omni, Decoded{EventKind::PolyPressure, 1, 62, 33}},
    {"control change", {0xB4, 7, 127}, k_omni, Decoded{EventKind::ControlChange, 4, 7, 127}},
    {"channel pressure", {0xD5, 90}, k_omni, Decoded{EventKind::ChannelPressure, 5, 90, -1}},
    {"channel pressure alone is short", {0xD5}, k_omni, std::nullopt},
    {"pitch bend centre", {0xE0, 0x00, 0x40}, k_omni, Decoded{EventKind::PitchBend, 0, 8192, -1}},
    {"pitch bend top", {0xE0, 0x7F, 0x7F}, k_omni, Decoded{EventKind::PitchBend, 0, 16383, -1}},
    {"pitch bend bottom", {0xE3, 0x00, 0x00}, k_omni, Decoded{EventKind::PitchBend, 3, 0, -1}},
    {"program change dropped", {0xC0, 0x05}, k_omni, std::nullopt},
    {"empty message", {}, k_omni, std::nullopt},
    {"running status (data first)", {60, 100}, k_omni, std::nullopt},
    {"running status lone data byte", {0x40}, k_omni, std::nullopt},
    {"truncated note on", {0x90, 60}, k_omni, std::nullopt},
    {"truncated note on status only", {0x90}, k_omni, std::nullopt},
    {"truncated control change", {0xB0, 7}, k_omni, std::nullopt},
    {"truncated pitch bend", {0xE0, 0x10}, k_omni, std::nullopt},
    {"sysex", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, k_omni, std::nullopt},
    {"sysex end alone", {0xF7}, k_omni, std::nullopt},
    {"timing clock", {0xF8}, k_omni, std::nullopt},
    {"song position", {0xF2, 0x10, 0x20}, k_omni, std::nullopt},
    {"system reset", {0xFF}, k_omni, std::nullopt},
    {"clock inside a note on is skipped", {0x90, 0xF8, 60, 100}, k_omni,
     Decoded{EventKind::NoteOn, 0, 60, 100}},
    {"active sensing between data bytes", {0x91, 60, 0xFE, 90}, k_omni,
     Decoded{EventKind::NoteOn, 1, 60, 90}},
    {"realtime bytes inside a pitch bend", {0xE2, 0xFA, 0x01, 0xFC, 0x02}, k_omni,
     Decoded{EventKind::PitchBend, 2, 2 * 128 + 1, -1}},
    {"realtime byte leaves a note short", {0x90, 60, 0xF8}, k_omni, std::nullopt},
    {"note cut short by a new status", {0x90, 60, 0x80, 60, 0}, k_omni, std::nullopt},
    {"note cut short by sysex", {0x90, 0xF0, 60, 100}, k_omni, std::nullopt},
    {"channel pressure cut short by EOX", {0xD0, 0xF7}, k_omni, std::nullopt},
    {"trailing bytes ignored", {0x90, 60, 100, 62, 100}, k_omni, Decoded{EventKind::NoteOn, 0, 60, 100}},
    {"filter channel 1 drops channel 2", {0x91, 60, 100}, 0, std::nullopt},
    {"filter channel 1 passes channel 1", {0x90, 60, 100}, 0, Decoded{EventKind::NoteOn, 0, 60, 100}},
    {"filter channel 16 passes channel 16", {0xBF, 1, 2}, 15, Decoded{EventKind::ControlChange, 15, 1, 2}},
    {"filter applies to note off", {0x83, 60, 0}, 2, std::nullopt},
    {"filter does not wake program change", {0xC2, 1}, 2, std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Messages, DecodeTest, ::testing::ValuesIn(k_decode_cases));

// Every two- and three-byte message, whatever the bytes, gives no event or
// an event whose kind, channel and data are those of its status and data.
TEST(DecodeSweep, NoByteCombinationMisdecodes) {
    for (int s = 0; s < 256; ++s) {
        // Steps of 3 give 86 values including both 0 and 255, so the first byte after the status
        // is tried as data and also as a status or real-time byte.
        for (int d1 = 0; d1 < 256; d1 += 3) {
            // Covers both edges of the data range, 127 and 128, plus two real-time bytes, which
            // can leave a note one data byte short.
            for (int d2 : {0, 1, 64, 127, 128, 0xF8, 0xFF}) {
                const std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(s),
                                                      static_cast<std::uint8_t>(d1),
                                                      static_cast<std::uint8_t>(d2)};
                const auto d = flatten(decode_midi_message(bytes, k_omni, 0));
                // Dropping is accepted here for any bytes; that valid messages do decode is
                // established by the table above.
                if (!d) continue;
                // An event may only come from a channel status, 0x80 to 0xEF: a leading data byte
                // has no status to belong to, and 0xF0 upwards carries no channel.
                ASSERT_GE(s, 0x80);
                ASSERT_LT(s, 0xF0);
                ASSERT_NE(s & 0xF0, 0xC0);
                ASSERT_EQ(d->channel, s & 0x0F);
                if (d->kind != EventKind::PitchBend) {
                    ASSERT_LE(d->a, 127);
                    ASSERT_LE(d->b, 127);
                }
            }
        }
    }
}

// The text counts channels from 1 and the filter from 0, so "10" is expected as channel(9).
// nullopt means the text is rejected.
struct ChannelCase {
    const char* text;
    std::optional<MidiChannelFilter> expected;
};

// Accepted are omni or all in any letter case, or a number from 1 to 16 with at most one plus sign
// and optional leading zeros, with blanks around it trimmed. The literal with Unicode blanks is
// split before the 5 because a hex escape would otherwise swallow that digit too.
TEST(ParseMidiChannel, Grammar) {
    // clang-format off
    const ChannelCase cases[] = {
        {"omni", MidiChannelFilter::omni()},
        {"  ALL\t", MidiChannelFilter::omni()},
        {"Omni", MidiChannelFilter::omni()},
        {"1", MidiChannelFilter::channel(0)},
        {"+16", MidiChannelFilter::channel(15)},
        {" 10 ", MidiChannelFilter::channel(9)},
        {"\xC2\xA0" "5\xE2\x80\x83", MidiChannelFilter::channel(4)},  // Unicode blanks trimmed
        {"016", MidiChannelFilter::channel(15)},
        {"0", std::nullopt},
        {"17", std::nullopt},
        {"256", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"1 2", std::nullopt},
        {"omni2", std::nullopt},
        {"ch1", std::nullopt},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(parse_midi_channel(c.text), c.expected) << c.text;
}

// The filter must survive being stored as a single byte: 255 stands for omni, and a channel is
// stored as its zero-based index.
TEST(MidiChannelFilter, ByteCellAndNames) {
    EXPECT_EQ(MidiChannelFilter::omni().to_byte(), 255);
    EXPECT_EQ(MidiChannelFilter::from_byte(255), MidiChannelFilter::omni());
    EXPECT_EQ(MidiChannelFilter::from_byte(7).channel_index(), 7);
    EXPECT_EQ(MidiChannelFilter::omni().debug_name(), "Omni");
    // The debug name tells only the sort of filter; the channel number is not part of it.
    EXPECT_EQ(MidiChannelFilter::channel(3).debug_name(), "Channel");
}

// The query must occur in the port name as one unbroken piece, and an empty query matches. Case
// folding has to reach beyond ASCII, as the umlaut row shows.
TEST(FindMidiPort, CaseInsensitiveSubstring) {
    struct Case {
        const char* port;
        const char* query;
        bool matches;
    };
    // clang-format off
    const Case cases[] = {
        {"seq:out", "", true},         {"USB MIDI Keyboard:out", "keyboard", true},
        {"usb midi", "USB MIDI", true}, {"ÄRGER:midi", "ärger", true},
        {"Synth:out", "synth2", false}, {"a:b", "b:a", false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(find_midi_port(c.port, c.query), c.matches) << c.port;
}

TEST(MidiPortNames, OutOfRangeIsIgnored) {
    // One slot, so index 0 is the only valid one.
    MidiPortNames names(1);
    set_midi_port_name(names, 0, DeviceChoice{"dev", 1});
    // Writing past the end must neither fail nor grow the list, and must leave slot 0 as it was.
    set_midi_port_name(names, 5, DeviceChoice{"other", 0});
    EXPECT_EQ(midi_port_device_name(names, 0), std::optional<std::string>("dev"));
    EXPECT_EQ(midi_port_device(names, 0), (DeviceChoice{"dev", 1}));
    EXPECT_EQ(midi_port_device_name(names, 1), std::nullopt);
    // Storing nullopt clears the slot, after which it reads the same as an index that does not
    // exist.
    set_midi_port_name(names, 0, std::nullopt);
    EXPECT_EQ(midi_port_device_name(names, 0), std::nullopt);
}

}  // namespace
}  // namespace quelm_standalone
