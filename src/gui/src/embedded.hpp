/*
 * Declares the program's embedded fonts and PNG images for the GUI sources, with one macro turning
 * a name into a byte array, its size and a span accessor, and undefines that macro at the end so
 * it does not reach the including file.
 */
#pragma once
// Private: the files the build embeds (see CMakeLists.txt), each as its
// bytes and their count.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora_gui::embedded {

// The array is declared without a bound, so sizeof cannot measure it here; the span takes its
// length from the separate size constant.
#define VELMORA_EMBEDDED(name)                            \
    extern const std::uint8_t name[];                     \
    extern const std::size_t name##_size;                 \
    inline std::span<const std::uint8_t> name##_bytes() { \
        return {name, name##_size};                       \
    }

VELMORA_EMBEDDED(font_roboto_light)
VELMORA_EMBEDDED(font_roboto_regular)
VELMORA_EMBEDDED(font_roboto_bold)
VELMORA_EMBEDDED(font_roboto_condensed_regular)
VELMORA_EMBEDDED(font_roboto_condensed_medium)
VELMORA_EMBEDDED(png_pot_l1)
VELMORA_EMBEDDED(png_pot_l2)
VELMORA_EMBEDDED(png_pot_l3)
VELMORA_EMBEDDED(png_pot_l4)
VELMORA_EMBEDDED(png_pot_l5)
VELMORA_EMBEDDED(png_pot_l8)
VELMORA_EMBEDDED(png_toggle_top)
VELMORA_EMBEDDED(png_toggle_middle)
VELMORA_EMBEDDED(png_toggle_bottom)
VELMORA_EMBEDDED(png_rotating_a)
VELMORA_EMBEDDED(png_rotating_b)
VELMORA_EMBEDDED(png_panel_background)

#undef VELMORA_EMBEDDED

}  // namespace velmora_gui::embedded
