/*
 * Translates X key codes into physical keys and decides for each key event whether it is a host
 * shortcut, an octave shift, a note or nothing the host uses. Shortcuts are tested before the
 * computer keyboard's switch, so they work while note playing is off, and before the note keys, so
 * Ctrl+K toggles instead of playing K. Notes leave through the event queue; the switches flip
 * shared state or post a request.
 */
#include "host_keyboard.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace quelm_standalone {

KeyCode key_code_from_x_keycode(std::uint32_t x_keycode) noexcept {
    // Kernel key codes + 8, as X servers on evdev (and Xvfb) number them.
    static constexpr std::array<std::pair<std::uint32_t, KeyCode>, 22> k_table{{
        {38, KeyCode::key_a},     {25, KeyCode::key_w}, {39, KeyCode::key_s}, {26, KeyCode::key_e},
        {40, KeyCode::key_d},     {41, KeyCode::key_f}, {28, KeyCode::key_t}, {42, KeyCode::key_g},
        {29, KeyCode::key_y},     {43, KeyCode::key_h}, {30, KeyCode::key_u}, {44, KeyCode::key_j},
        {45, KeyCode::key_k},     {32, KeyCode::key_o}, {46, KeyCode::key_l}, {33, KeyCode::key_p},
        {47, KeyCode::semicolon}, {52, KeyCode::key_z}, {53, KeyCode::key_x}, {31, KeyCode::key_i},
        {65, KeyCode::space},     {0, KeyCode::other},
    }};
    for (const auto& [x, code] : k_table) {
        if (x == x_keycode && x != 0) return code;
    }
    return KeyCode::other;
}

// White keys lie on the home row and black keys on the row above. Semitones 12 to 16 reach into
// the next octave, so K at octave 0 gives the same note as A at octave 1: 60.
std::optional<std::uint8_t> note_key_semitone(KeyCode code) noexcept {
    switch (code) {
        case KeyCode::key_a:
            return 0;
        case KeyCode::key_w:
            return 1;
        case KeyCode::key_s:
            return 2;
        case KeyCode::key_e:
            return 3;
        case KeyCode::key_d:
            return 4;
        case KeyCode::key_f:
            return 5;
        case KeyCode::key_t:
            return 6;
        case KeyCode::key_g:
            return 7;
        case KeyCode::key_y:
            return 8;
        case KeyCode::key_h:
            return 9;
        case KeyCode::key_u:
            return 10;
        case KeyCode::key_j:
            return 11;
        case KeyCode::key_k:
            return 12;
        case KeyCode::key_o:
            return 13;
        case KeyCode::key_l:
            return 14;
        case KeyCode::key_p:
            return 15;
        case KeyCode::semicolon:
            return 16;
        default:
            return std::nullopt;
    }
}

void HostKeyboard::say(std::string_view line) const {
    if (s_.status) s_.status(line);
}

namespace {
const char* on_off(bool on) {
    return on ? "ON" : "OFF";
}
}  // namespace

bool HostKeyboard::on_key(const PhysicalKey& key) {
    // Repeats end here, so a held key neither flips a switch again and again nor retriggers its
    // note.
    if (key.down && key.repeat) return true;
    if (key.code == KeyCode::key_s && key.ctrl && key.down) {
        const auto& action = key.shift ? s_.save_as : s_.save;
        if (action) action();
        return true;
    }
    if (key.code == KeyCode::space && key.down) {
        // fetch_xor returns the value from before the flip, so the new state is before ^ 1.
        const std::uint8_t before = s_.transport->playing.fetch_xor(1);
        say(fmt::format("transport: {}\n", (before ^ 1) != 0 ? "playing" : "stopped"));
        return true;
    }
    if (key.code == KeyCode::key_i && key.ctrl && s_.takes_input && s_.input) {
        if (key.down) {
            // A missing mic_active counts as off. The flag is only read here; the change itself is
            // left to whoever serves the request.
            const bool wanted = !(s_.input->mic_active && s_.input->mic_active->load() != 0);
            request_mic_enabled(s_.input->requests, wanted);
            say(fmt::format("mic: {} (request)\n", on_off(wanted)));
        }
        return true;
    }
    if (key.code == KeyCode::key_k && key.ctrl) {
        if (key.down) {
            *s_.computer_keyboard = *s_.computer_keyboard != 0 ? 0 : 1;
            say(fmt::format("computer keyboard: {} (request)\n",
                            on_off(*s_.computer_keyboard != 0)));
        }
        return true;
    }
    if (key.code == KeyCode::key_o && key.ctrl) {
        if (key.down) {
            const std::uint8_t now = s_.output_enabled->fetch_xor(1) ^ 1;
            say(fmt::format("output: {} (request)\n", on_off(now != 0)));
        }
        return true;
    }
    if (*s_.computer_keyboard == 0) return false;
    if (key.code == KeyCode::key_z || key.code == KeyCode::key_x) {
        if (key.down) {
            const int step = key.code == KeyCode::key_z ? -1 : 1;
            const int next = octave_ + step;
            // At the limit the octave stays, yet the key still counts as used.
            if (next >= -k_octave_limit && next <= k_octave_limit) {
                octave_ = static_cast<std::int8_t>(next);
            }
        }
        return true;
    }
    const auto semitone = note_key_semitone(key.code);
    if (!semitone) return false;
    // D at octave 1 gives 48 + 12 + 4 = 64. With the present constants notes run from 12 to 100;
    // the range check below keeps the cast to eight bits valid if the base or the octave limit is
    // changed.
    const int note = k_base_note + 12 * octave_ + *semitone;
    if (note < 0 || note > 127) return true;
    QueuedEvent ev;
    if (key.down) {
        ev.body =
            quelm_core::EventBody::note_on(0, static_cast<std::uint8_t>(note), k_note_on_velocity);
    } else {
        ev.body = quelm_core::EventBody::note_off(0, static_cast<std::uint8_t>(note), 0);
    }
    s_.event_queue->push(ev);
    return true;
}

}  // namespace quelm_standalone
