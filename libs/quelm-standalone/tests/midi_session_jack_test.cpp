// MIDI input through a real JACK server: the tests' own client offers a MIDI
// output port, the program lists it, connects to it by name and receives
// its notes as events.

#include <quelm-standalone/midi_session.hpp>

#include "input_jack_peer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quelm_standalone {
namespace {

using namespace std::chrono_literals;
using testing::JackPeer;

// Connections and port lists change on other threads, so the tests poll here instead of asserting
// once. The result is false only after a final check past the limit has failed too.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Changes ASCII letters only and leaves digits, dashes and other bytes as they are: "notes-1"
// becomes "NOTES-1". The argument is a copy, so the caller's string stays untouched.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// These tests run on the server the environment names, which may hold ports of other clients. That
// is why they use unique client names and look for their own port instead of comparing the whole
// listing.
class MidiJack : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::jack_available()) GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set";
    }

    // Pops everything that arrives until `count` events came (or a limit).
    static std::vector<QueuedEvent> collect(EventQueue& queue, std::size_t count,
                                            std::chrono::milliseconds limit = 2000ms) {
        std::vector<QueuedEvent> events;
        const auto end = std::chrono::steady_clock::now() + limit;
        // Reaching the count or the limit ends the wait. The result can be shorter than `count`
        // after a timeout, or longer when surplus events came, so callers must compare the size
        // themselves.
        while (events.size() < count && std::chrono::steady_clock::now() < end) {
            while (auto e = queue.pop()) events.push_back(*e);
            std::this_thread::sleep_for(5ms);
        }
        // A short grace period catches anything that should not have come.
        std::this_thread::sleep_for(60ms);
        while (auto e = queue.pop()) events.push_back(*e);
        return events;
    }

    // A new connection takes effect at a later cycle of the server than the
    // one in which it was made: sends `bytes` until one arrives, then
    // empties the queue.
    static bool prime(JackPeer& peer, EventQueue& queue, const std::vector<std::uint8_t>& bytes) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            // Repeated on each pass, because messages sent before the connection takes effect are
            // lost. The bytes must pass the channel filter in force, or nothing arrives and the
            // result is false after five seconds.
            peer.send_midi(bytes);
            std::this_thread::sleep_for(50ms);
            if (queue.pop()) {
                // Earlier copies of the message may still be on their way; waiting before the
                // queue is emptied keeps them out of the caller's event counts.
                std::this_thread::sleep_for(50ms);
                while (queue.pop()) {
                }
                return true;
            }
        }
        return false;
    }
};

TEST_F(MidiJack, ListsTheTestPortInTheListingFormat) {
    JackPeer peer(testing::unique_client_name("io-list"), true);
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(wait_until(
        [&] {
            for (const auto& n : midi_input_names()) {
                if (n == peer.midi_port_name()) return true;
            }
            return false;
        },
        3s));

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    list_midi_inputs(out);
    // The listing was written through the same stream, so it has to go back to the start before it
    // can be read.
    std::rewind(out);
    std::string text;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    std::fclose(out);

    ASSERT_EQ(text.rfind("MIDI inputs\n", 0), 0u) << text;
    // The line break and blanks before the name and the line break after it force a match of the
    // whole line; a longer port name that merely begins the same way does not count.
    EXPECT_NE(text.find("\n  " + peer.midi_port_name() + "\n"), std::string::npos) << text;
    // Every further line is two blanks and a name; the program's own
    // clients never show.
    std::size_t pos = text.find('\n') + 1;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        // This must be fatal: with no line break found, end + 1 would wrap round to 0 and the loop
        // would start over without end.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.rfind("  ", 0), 0u) << line;
        EXPECT_EQ(line.find("quelm-standalone"), std::string::npos) << line;
        pos = end + 1;
    }
}

TEST_F(MidiJack, SubstringConnectsAndTheChannelFilterHolds) {
    JackPeer peer(testing::unique_client_name("io-notes"), true);
    ASSERT_TRUE(peer.ok());

    // The wanted name built below drops the first three characters of the client name, so the
    // match has to begin inside the name and not at its start.
    StandaloneOptions options;
    // Part of the port name, in other letter case: the substring rule.
    options.midi_inputs = {upper(peer.name().substr(3)) + ":MIDI"};
    auto queue = std::make_shared<EventQueue>();
    MidiSession session = start_midi(options, 1, queue);
    ASSERT_EQ(session.ports(), 1u);
    // start_midi may return before the connection exists, so the device name is polled until it
    // appears.
    ASSERT_TRUE(wait_until(
        [&] { return midi_port_device_name(*session.port_names(), 0) == peer.midi_port_name(); },
        5s));
    // A control change, not a note: a stray copy would fail the NoteOn check below instead of
    // passing for a test note.
    ASSERT_TRUE(prime(peer, *queue, {0xB0, 1, 1}));

    struct FilterCase {
        std::uint8_t filter;  // 255 = omni
    };
    // Seventeen cases in all: omni first, then each single channel from 0 to 15.
    std::vector<FilterCase> cases{{MidiChannelFilter::k_omni_byte}};
    for (std::uint8_t ch = 0; ch < 16; ++ch) cases.push_back({ch});

    for (const FilterCase& c : cases) {
        // The filter is changed on the running session, before this case's notes are sent; the
        // connection stays as it is.
        session.channel_filter()->store(c.filter);
        for (std::uint8_t ch = 0; ch < 16; ++ch) {
            // Channel and note are tied together, so a mixed-up event shows: channel 5 sends 0x95
            // with note 45, and the receiving side checks that the note is 40 plus the channel.
            ASSERT_TRUE(peer.send_midi(
                {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(40 + ch), 100}));
        }
        // With filter 3, sixteen notes go out and one may come back, note 43 on channel 3. The
        // grace period in collect() lets the size check catch any that slipped through.
        const std::size_t expected = c.filter == MidiChannelFilter::k_omni_byte ? 16 : 1;
        const auto events = collect(*queue, expected);
        ASSERT_EQ(events.size(), expected) << "filter " << int(c.filter);
        std::set<int> channels;
        for (const auto& e : events) {
            ASSERT_EQ(e.body.kind(), quelm_core::EventKind::NoteOn);
            EXPECT_EQ(e.body.note().note, 40 + e.body.note().channel);
            EXPECT_EQ(e.body.note().velocity, 100);
            EXPECT_EQ(e.port, 0);
            channels.insert(e.body.note().channel);
        }
        if (c.filter != MidiChannelFilter::k_omni_byte) {
            EXPECT_EQ(channels, std::set<int>{c.filter});
        }
    }

    // A velocity-0 note on arrives as a note off; a program change not at all.
    session.channel_filter()->store(MidiChannelFilter::k_omni_byte);
    // Sent ahead of the note, so that the note's arrival as the only event shows that the program
    // change was dropped and is not merely late.
    ASSERT_TRUE(peer.send_midi({0xC0, 5}));
    ASSERT_TRUE(peer.send_midi({0x92, 60, 0}));
    const auto events = collect(*queue, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].body.kind(), quelm_core::EventKind::NoteOff);
    EXPECT_EQ(events[0].body.note().channel, 2);
    EXPECT_EQ(events[0].body.note().note, 60);
}

TEST_F(MidiJack, ChannelOptionFiltersFromLaunch) {
    // The option text counts channels from 1 while the expected set counts from 0, so "3" lets
    // channel 2 through. Text that names no channel, such as "17" or "omni2", filters nothing.
    struct Case {
        const char* text;
        std::set<int> channels;
    };
    const Case cases[] = {
        {"3", {2}}, {"omni", {0, 1, 2, 3}}, {"17", {0, 1, 2, 3}}, {"omni2", {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        JackPeer peer(testing::unique_client_name("io-chan"), true);
        ASSERT_TRUE(peer.ok());
        StandaloneOptions options;
        options.midi_inputs = {peer.midi_port_name()};
        options.midi_channel = c.text;
        auto queue = std::make_shared<EventQueue>();
        MidiSession session = start_midi(options, 1, queue);
        ASSERT_TRUE(wait_until(
            [&] { return midi_port_device_name(*session.port_names(), 0).has_value(); }, 5s));
        // Primes on a channel the filter accepts. For "3" that is 0xB0 | 2 = 0xB2; on channel 0
        // every message would be dropped and prime() would time out.
        ASSERT_TRUE(
            prime(peer, *queue, {static_cast<std::uint8_t>(0xB0 | *c.channels.begin()), 1, 1}))
            << c.text;
        for (std::uint8_t ch = 0; ch < 4; ++ch) {
            ASSERT_TRUE(peer.send_midi({static_cast<std::uint8_t>(0xB0 | ch), 7, 99}));
        }
        const auto events = collect(*queue, c.channels.size());
        std::set<int> got;
        for (const auto& e : events) got.insert(e.body.control_change().channel);
        EXPECT_EQ(got, c.channels) << c.text;
        // The set hides repeats, so the number of events is compared as well.
        EXPECT_EQ(events.size(), c.channels.size()) << c.text;
    }
}

TEST_F(MidiJack, ReconnectsWhenTheDeviceReturnsAndFollowsRequests) {
    const std::string name = testing::unique_client_name("io-plug");
    // The extra port's name contains the first port's full name, which sets up the ambiguity that
    // the request below has to resolve.
    auto peer = std::make_unique<JackPeer>(name, true, false, false,
                                           std::vector<std::string>{"midi_out 2"});
    ASSERT_TRUE(peer->ok());
    const std::string port = peer->midi_port_name();
    const std::string port2 = name + ":midi_out 2";

    StandaloneOptions options;
    options.midi_inputs = {port2};
    auto queue = std::make_shared<EventQueue>();
    MidiSession session = start_midi(options, 1, queue);
    // Reads the current device name anew on each call. An empty result compares unequal to any
    // port name, so the waits below simply go on while nothing is connected.
    auto connected = [&] { return midi_port_device_name(*session.port_names(), 0); };
    ASSERT_TRUE(wait_until([&] { return connected() == port2; }, 5s));

    // "…:midi_out" is contained in "…:midi_out 2", but the exact name wins.
    request_midi_port(session.requests(), 0, port);
    ASSERT_TRUE(wait_until([&] { return connected() == port; }, 3s));

    // Unplugged: dropped within about a second; back: reconnected.
    peer.reset();
    ASSERT_TRUE(wait_until([&] { return !connected().has_value(); }, 4s));
    // Comes back under the same client name but without the second port. The session must return
    // to the port requested last, not to the one named in the options at launch.
    peer = std::make_unique<JackPeer>(name, true);
    ASSERT_TRUE(peer->ok());
    ASSERT_TRUE(wait_until([&] { return connected() == port; }, 4s));
    // A matching device name shows only that the session reports a connection; this also shows
    // that messages flow through it.
    EXPECT_TRUE(prime(*peer, *queue, {0x90, 64, 1}));

    // None disconnects and stays disconnected; an unknown port is ignored.
    request_midi_port(session.requests(), 7, port);
    request_midi_port(session.requests(), 0, std::nullopt);
    ASSERT_TRUE(wait_until([&] { return !connected().has_value(); }, 3s));
    // The peer is still running, so a session that looked for its device again would reconnect.
    // The wait is longer than the roughly one second in which device changes are picked up.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(connected().has_value());
}

TEST_F(MidiJack, ExtraDeviceNamesAreIgnoredWithANotice) {
    StandaloneOptions options;
    // Neither name is meant to match a port, so no connection message should join the notice in
    // the captured text.
    options.midi_inputs = {"first-nonexistent", "second-nonexistent"};
    auto queue = std::make_shared<EventQueue>();
    ::testing::internal::CaptureStderr();
    MidiSession session = start_midi(options, 1, queue);
    // Captured as soon as start_midi returns, so the notice has to be written during that call and
    // not later by the session's thread.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Let the thread finish its start before the process may end.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(
        err,
        "(--midi-input: 2 devices given but the plugin has 1 MIDI input port(s); ignoring the "
        "extra device(s))\n");
}

}  // namespace
}  // namespace quelm_standalone
