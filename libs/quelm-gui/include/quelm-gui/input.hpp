#pragma once
// Input: modifiers, pointer buttons, keys and the raw input of one GUI pass.

#include <quelm-gui/geometry.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelm_gui {

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;  // always false on this platform
    bool command = false;  // = ctrl here

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { primary, secondary, middle, extra1, extra2 };
inline constexpr int k_pointer_button_count = 5;

// The keys the GUI knows. Digits and letters, plus the named keys a host
// window passes on.
enum class Key : std::uint16_t {
    num0 = 0,
    num1,
    num2,
    num3,
    num4,
    num5,
    num6,
    num7,
    num8,
    num9,
    a,
    b,
    c,
    d,
    e,
    f,
    g,
    h,
    i,
    j,
    k,
    l,
    m,
    n,
    o,
    p,
    q,
    r,
    s,
    t,
    u,
    v,
    w,
    x,
    y,
    z,
    enter,
    tab,
    arrow_down,
    arrow_left,
    arrow_right,
    arrow_up,
    end,
    home,
    page_down,
    page_up,
    backspace,
    del,
    escape,
    space,
    insert,
    count_
};

namespace events {
struct PointerMoved {
    Vec2 pos;
};
struct PointerButtonEvent {
    Vec2 pos;
    PointerButton button = PointerButton::primary;
    bool pressed = false;
    Modifiers modifiers;
};
struct PointerGone {};
// Scroll distance in points (positive y scrolls content down/towards the user).
struct Wheel {
    Vec2 delta;
    Modifiers modifiers;
};
struct Text {
    std::string text;
};
struct KeyEvent {
    Key key = Key::a;
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers;
};
}  // namespace events

using Event = std::variant<events::PointerMoved, events::PointerButtonEvent, events::PointerGone,
                           events::Wheel, events::Text, events::KeyEvent>;

// Everything a GUI pass is fed. The toolkit applies the events in order;
// when one would change a button or key that already changed in this pass
// (a press and release within one tick), it and the rest wait for the next
// pass and a repaint is requested, so no click is ever lost.
struct RawInput {
    Rect screen_rect;            // in points
    std::optional<double> time;  // seconds since a fixed start
    float predicted_dt = 1.0f / 60.0f;
    Modifiers modifiers;
    bool focused = true;
    std::vector<Event> events;
    std::optional<float> native_pixels_per_point;  // physical px per logical px
};

}  // namespace quelm_gui
