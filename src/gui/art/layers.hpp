#pragma once
// The images of the widget kit, each drawn in the points at which the
// editor shows it: pot layers around the pot's centre (88.2 points across
// for a 209-pixel layer), toggle images around the toggle's centre (49
// points for 98 pixels), the panel background from its top-left corner
// (760.5 x 642.5 points for 1521 x 1285 pixels).

#include "canvas.hpp"
#include "text.hpp"

#include <string>

namespace velmora_art {

// The pot's geometry in points (around its centre).
inline constexpr double k_pot_ring_clear_inner = 29.5;  // layers stay inside (link ring)
inline constexpr double k_pot_tick_inner = 36.5;
inline constexpr double k_pot_tick_outer = 42.0;
inline constexpr double k_pot_skirt_radius = 29.5;
inline constexpr double k_pot_body_radius = 26.0;
inline constexpr double k_pot_cap_radius = 21.0;
inline constexpr double k_pot_pointer_inner = 8.0;
inline constexpr double k_pot_pointer_outer = 24.0;
inline constexpr double k_pot_pointer_half_width = 1.5;
inline constexpr double k_pot_colour_field_radius = 27.0;

// A canvas of w x h pixels showing `size_x` x `size_y` points centred on
// the point origin.
Canvas centred_canvas(int w, int h, double size_x, double size_y);

Canvas pot_ticks();           // layer 1
Canvas pot_shadow();          // layer 2
Canvas pot_skirt();           // layer 3
Canvas pot_body();            // layer 4
Canvas pot_cap();             // layer 5
Canvas pot_index_notch();     // layer 8
Canvas pot_pointer_colour();  // rotating layer A
Canvas pot_pointer_mask();    // rotating layer B

enum class LeverPose : std::uint8_t { up, end_on, down };
Canvas toggle(LeverPose pose);

// The panel half; `caption_face` and `legend_face` print its texts.
Canvas panel_background(const TextFace& caption_face, const TextFace& legend_face);

}  // namespace velmora_art
