// The host window's keyboard: shortcuts, the computer keyboard's notes and
// octave shift, repeats, and the status lines, as sequences of key events
// against the real event queue, transport cell and microphone control.

#include "host_keyboard.hpp"

#include <quelm-standalone/input_control.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qs = quelm_standalone;
using qs::KeyCode;

namespace {

// Feeds sequences of key events to a real HostKeyboard and compares what comes out: the answer to
// each event, the notes in the event queue, the status lines and the final octave. Most sequences
// are rows of one table, and each row runs on a fixture of its own, so octave, transport and
// switches start afresh. The fixture keeps a share of the cells it gives the keyboard, which lets
// a test set or read them from outside. Smaller tests then cover the cells behind the shortcuts,
// an effect without input and the X keycode mapping.
struct Step {
    KeyCode code;
    bool down = true;
    bool ctrl = false;
    bool shift = false;
    bool repeat = false;
    bool handled = true;  // what the keyboard must answer
};

Step down(KeyCode c, bool handled = true) {
    return {c, true, false, false, false, handled};
}
Step up(KeyCode c, bool handled = true) {
    return {c, false, false, false, false, handled};
}
// With `d` false this is the key's release while Ctrl is still held.
Step ctrl(KeyCode c, bool d = true, bool handled = true) {
    return {c, d, true, false, false, handled};
}
// A repeat is a further down event with no release before it; the keyboard must answer it as
// handled even though it does nothing.
Step repeat(KeyCode c) {
    return {c, true, false, false, true, true};
}

struct Note {
    bool on;
    int note;
    friend bool operator==(const Note&, const Note&) = default;
};

struct Case {
    const char* name;
    bool keyboard_on;
    std::vector<Step> steps;
    std::vector<Note> notes;
    std::vector<std::string> lines;
    // Rows that leave this out expect the octave to end where it began, at 0.
    int octave = 0;
};

struct KeyboardFixture {
    std::shared_ptr<qs::TransportState> transport = std::make_shared<qs::TransportState>();
    std::shared_ptr<qs::EventQueue> queue = std::make_shared<qs::EventQueue>();
    // Output starts on, so the first Ctrl+O switches it off.
    std::shared_ptr<std::atomic<std::uint8_t>> output =
        std::make_shared<std::atomic<std::uint8_t>>(1);
    std::shared_ptr<std::uint8_t> keys = std::make_shared<std::uint8_t>(0);
    std::vector<std::string> lines;
    int saves = 0;
    int save_ases = 0;

    // The callbacks capture `this`, so the fixture has to outlive the keyboard and stay in place.
    // The tests declare it first, which destroys the keyboard before it.
    qs::HostKeyboard make(bool takes_input) {
        qs::HostKeyServices s;
        s.transport = transport;
        s.event_queue = queue;
        s.output_enabled = output;
        s.computer_keyboard = keys;
        qs::StandaloneOptions options;
        options.input_enabled = qs::OnOff::off;
        s.input = qs::start_input_capture(options, 48000.0, 2, "Keyboard Test", nullptr);
        s.takes_input = takes_input;
        s.save = [this] { ++saves; };
        s.save_as = [this] { ++save_ases; };
        s.status = [this](std::string_view l) { lines.emplace_back(l); };
        return qs::HostKeyboard(std::move(s));
    }

    // Empties the queue in order and checks on the way what each note shares: channel 0, port 0,
    // velocity 102 for a note-on and 0 for a note-off. It reads the body as a note before looking
    // at the kind, so it relies on nothing but notes being queued.
    std::vector<Note> drain() {
        std::vector<Note> out;
        while (auto e = queue->pop()) {
            const auto& n = e->body.note();
            EXPECT_EQ(n.channel, 0);
            EXPECT_EQ(e->port, 0);
            const bool on = e->body.kind() == quelm_core::EventKind::NoteOn;
            EXPECT_EQ(n.velocity, on ? 102 : 0);
            out.push_back({on, n.note});
        }
        return out;
    }
};

TEST(HostKeyboard, SequencesGiveTheirNotesOctavesAndLines) {
    // A note is 48 plus 12 per octave plus the key's place in the row, where A is 0 and the
    // semicolon 16. At octave -3 A gives 48 - 36 = 12; at +3 the semicolon gives 48 + 36 + 16 =
    // 100. In the +3 row three Z presses go down to -3, six of the nine X presses climb to +3 and
    // the last three change nothing. Octave shifts write no status line, and while the keyboard is
    // off the letters are answered as not handled, yet Space and the Ctrl shortcuts still work.
    const std::vector<Case> cases = {
        {"held key plays once",
         true,
         {down(KeyCode::key_a), repeat(KeyCode::key_a), repeat(KeyCode::key_a), up(KeyCode::key_a)},
         {{true, 48}, {false, 48}},
         {}},
        {"note-off uses the octave at release",
         true,
         {down(KeyCode::key_a), down(KeyCode::key_x), up(KeyCode::key_a)},
         {{true, 48}, {false, 60}},
         {},
         1},
        {"octave clamps at -3",
         true,
         {down(KeyCode::key_z), down(KeyCode::key_z), down(KeyCode::key_z), down(KeyCode::key_z),
          down(KeyCode::key_a)},
         {{true, 12}},
         {},
         -3},
        {"octave clamps at +3",
         true,
         {down(KeyCode::key_z), down(KeyCode::key_z), down(KeyCode::key_z), down(KeyCode::key_x),
          down(KeyCode::key_x), down(KeyCode::key_x), down(KeyCode::key_x), down(KeyCode::key_x),
          down(KeyCode::key_x), down(KeyCode::key_x), down(KeyCode::key_x), down(KeyCode::key_x),
          down(KeyCode::semicolon)},
         {{true, 100}},
         {},
         3},
        {"every note key in order",
         true,
         {down(KeyCode::key_a), down(KeyCode::key_w), down(KeyCode::key_s), down(KeyCode::key_e),
          down(KeyCode::key_d), down(KeyCode::key_f), down(KeyCode::key_t), down(KeyCode::key_g),
          down(KeyCode::key_y), down(KeyCode::key_h), down(KeyCode::key_u), down(KeyCode::key_j),
          down(KeyCode::key_k), down(KeyCode::key_o), down(KeyCode::key_l), down(KeyCode::key_p),
          down(KeyCode::semicolon)},
         {{true, 48},
          {true, 49},
          {true, 50},
          {true, 51},
          {true, 52},
          {true, 53},
          {true, 54},
          {true, 55},
          {true, 56},
          {true, 57},
          {true, 58},
          {true, 59},
          {true, 60},
          {true, 61},
          {true, 62},
          {true, 63},
          {true, 64}},
         {}},
        {"keyboard off leaves letters to the editor",
         false,
         {down(KeyCode::key_a, false), down(KeyCode::key_z, false), down(KeyCode::key_x, false),
          up(KeyCode::key_a, false), down(KeyCode::other, false), down(KeyCode::space),
          ctrl(KeyCode::key_k), ctrl(KeyCode::key_k, false), down(KeyCode::key_a)},
         {{true, 48}},
         {"transport: playing\n", "computer keyboard: ON (request)\n"}},
        {"K plays, Ctrl+K switches off",
         true,
         {down(KeyCode::key_k), up(KeyCode::key_k), ctrl(KeyCode::key_k),
          ctrl(KeyCode::key_k, false), down(KeyCode::key_a, false)},
         {{true, 60}, {false, 60}},
         {"computer keyboard: OFF (request)\n"}},
        {"release of S after Ctrl+S is a note-off",
         true,
         {ctrl(KeyCode::key_s), up(KeyCode::key_s)},
         {{false, 50}},
         {}},
        {"modifiers do not stop notes",
         true,
         {ctrl(KeyCode::key_a), {KeyCode::key_d, true, false, true}},
         {{true, 48}, {true, 52}},
         {}},
        {"space and shift+space toggle the transport",
         false,
         {down(KeyCode::space), up(KeyCode::space, false), {KeyCode::space, true, false, true}},
         {},
         {"transport: playing\n", "transport: stopped\n"}},
        {"ctrl+space toggles too, a repeat does not",
         true,
         {{KeyCode::space, true, true}, repeat(KeyCode::space)},
         {},
         {"transport: playing\n"}},
        {"output toggles on down, up is handled",
         false,
         {ctrl(KeyCode::key_o), ctrl(KeyCode::key_o, false), ctrl(KeyCode::key_o)},
         {},
         {"output: OFF (request)\n", "output: ON (request)\n"}},
        {"O without ctrl is a note", true, {down(KeyCode::key_o)}, {{true, 61}}, {}},
        {"microphone request asks for the opposite of its state",
         false,
         {ctrl(KeyCode::key_i), ctrl(KeyCode::key_i, false)},
         {},
         {"mic: ON (request)\n"}},
        {"I alone is not a note key", true, {down(KeyCode::key_i, false)}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardFixture f;
        *f.keys = c.keyboard_on ? 1 : 0;
        qs::HostKeyboard kb = f.make(true);
        for (const Step& s : c.steps) {
            // The event takes repeat before ctrl and shift, while Step keeps it after them, so the
            // fields are passed one by one and not in Step's order.
            EXPECT_EQ(kb.on_key({s.code, s.down, s.repeat, s.ctrl, s.shift}), s.handled)
                << static_cast<int>(s.code) << (s.down ? " down" : " up");
        }
        // The queue is read only after the last step, so this checks the order of the notes over
        // the whole sequence.
        EXPECT_EQ(f.drain(), c.notes);
        EXPECT_EQ(f.lines, c.lines);
        EXPECT_EQ(kb.octave(), c.octave);
    }
}

TEST(HostKeyboard, ShortcutsReachTheirServices) {
    KeyboardFixture f;
    qs::HostKeyboard kb = f.make(true);
    // The flags are down, repeat, ctrl, shift: this is Ctrl+S, and the next line, with shift
    // added, is Ctrl+Shift+S. Each must reach its own callback once.
    EXPECT_TRUE(kb.on_key({KeyCode::key_s, true, false, true, false}));
    EXPECT_TRUE(kb.on_key({KeyCode::key_s, true, false, true, true}));
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.save_ases, 1);
    // Neither save started the transport, so the 1 read below comes from the space key alone.
    EXPECT_EQ(f.transport->playing.load(), 0);
    EXPECT_TRUE(kb.on_key({KeyCode::space, true, false, false, false}));
    EXPECT_EQ(f.transport->playing.load(), 1);
    EXPECT_TRUE(kb.on_key({KeyCode::key_o, true, false, true, false}));
    EXPECT_EQ(f.output->load(), 0);
    EXPECT_TRUE(kb.on_key({KeyCode::key_k, true, false, true, false}));
    // The keyboard starts off in this fixture, so Ctrl+K turns it on.
    EXPECT_EQ(*f.keys, 1);
}

TEST(HostKeyboard, MicrophoneShortcutNeedsAnInputPlugin) {
    KeyboardFixture f;
    qs::HostKeyboard kb = f.make(false);
    // Without an input the shortcut is answered as not handled and writes no line, so the key
    // stays free for others.
    EXPECT_FALSE(kb.on_key({KeyCode::key_i, true, false, true, false}));
    EXPECT_TRUE(f.lines.empty());
}

TEST(HostKeyboard, EvdevKeyCodesNameThePhysicalKeys) {
    // An X keycode is the evdev code plus 8: the A position is evdev 30, so 38. The codes name
    // positions and not letters, so the keyboard layout has no effect. 24 is a real key (the Q
    // position) that has no role here and gives `other`, as 0 and 255 do.
    const std::pair<std::uint32_t, KeyCode> cases[] = {
        {38, KeyCode::key_a},  {25, KeyCode::key_w}, {39, KeyCode::key_s}, {47, KeyCode::semicolon},
        {52, KeyCode::key_z},  {53, KeyCode::key_x}, {31, KeyCode::key_i}, {65, KeyCode::space},
        {32, KeyCode::key_o},  {33, KeyCode::key_p}, {0, KeyCode::other},  {24, KeyCode::other},
        {255, KeyCode::other},
    };
    for (const auto& [x, code] : cases) EXPECT_EQ(qs::key_code_from_x_keycode(x), code) << x;
}

}  // namespace
