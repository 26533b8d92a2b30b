#pragma once
// The host window's keyboard: its shortcuts (preset save, transport,
// microphone, computer keyboard, output) and the computer keyboard, which
// plays notes from the letter rows. Toolkit-free: the window turns its key
// events into PhysicalKey and asks here whether the host used them; keys
// it did not use go on to the editor.

#include <quelm-standalone/event_queue.hpp>
#include <quelm-standalone/input_control.hpp>
#include <quelm-standalone/transport_state.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace quelm_standalone {

// The keys the host knows by their physical place (the W3C UI Events
// "code" values, named after the US layout); everything else is `other`.
enum class KeyCode : std::uint8_t {
    other,
    key_a,
    key_w,
    key_s,
    key_e,
    key_d,
    key_f,
    key_t,
    key_g,
    key_y,
    key_h,
    key_u,
    key_j,
    key_k,
    key_o,
    key_l,
    key_p,
    semicolon,
    key_z,
    key_x,
    key_i,
    space,
};

// The W3C code of an X server's evdev key code (the X key code is the
// kernel's plus 8); `other` for keys the host does not use.
KeyCode key_code_from_x_keycode(std::uint32_t x_keycode) noexcept;

struct PhysicalKey {
    KeyCode code = KeyCode::other;
    bool down = true;
    bool repeat = false;  // a down event of a key already held
    bool ctrl = false;
    bool shift = false;
};

// What the keyboard acts on; the window shares these with the menus and the
// audio side.
struct HostKeyServices {
    std::shared_ptr<TransportState> transport;
    std::shared_ptr<EventQueue> event_queue;
    std::shared_ptr<std::atomic<std::uint8_t>> output_enabled;  // 1 = audible
    // 1 while the computer keyboard plays notes; main thread only (the
    // Settings menu flips it too).
    std::shared_ptr<std::uint8_t> computer_keyboard;
    std::optional<InputControl> input;  // the microphone's requests and state
    bool takes_input = false;
    // The preset menu's save and save-as.
    std::function<void()> save;
    std::function<void()> save_as;
    // Status lines ("transport: playing\n" ...), already filtered by the
    // verbose flag by whoever installs it.
    std::function<void(std::string_view)> status;
};

// The semitone of a note key above the octave's C, none for other keys.
std::optional<std::uint8_t> note_key_semitone(KeyCode code) noexcept;

class HostKeyboard {
public:
    explicit HostKeyboard(HostKeyServices services) : s_(std::move(services)) {}

    // Whether the host used the key (a handled key does not reach the
    // editor).
    // [main-thread]
    bool on_key(const PhysicalKey& key);

    std::int8_t octave() const noexcept { return octave_; }
    const HostKeyServices& services() const noexcept { return s_; }

    static constexpr std::uint8_t k_base_note = 48;
    static constexpr std::uint8_t k_note_on_velocity = 102;
    static constexpr std::int8_t k_octave_limit = 3;

private:
    void say(std::string_view line) const;

    HostKeyServices s_;
    std::int8_t octave_ = 0;
};

}  // namespace quelm_standalone
