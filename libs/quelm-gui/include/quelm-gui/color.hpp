#pragma once
// Color: an 8-bit sRGB colour with premultiplied alpha.

#include <cstdint>

namespace quelm_gui {

// An 8-bit sRGB colour with PREMULTIPLIED alpha: every channel is already
// multiplied by alpha, so (r, g, b) <= a holds for every valid colour and
// blending is one multiply-add. Build colours from unmultiplied bytes with
// from_rgba_unmultiplied.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {r, g, b, 255};
    }
    static constexpr Color32 from_gray(std::uint8_t v) { return {v, v, v, 255}; }
    // Premultiplies in sRGB byte space (rounded), as the GPU blends.
    static Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                          std::uint8_t a);
    // Already-premultiplied bytes, taken as they are.
    static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                     std::uint8_t a) {
        return {r, g, b, a};
    }
    // Multiplies all four channels by `factor` in linear premultiplied
    // space (the colour becomes that much more transparent).
    Color32 linear_multiply(float factor) const;
    // Unmultiplied bytes (r, g, b, a); a fully transparent colour gives 0s.
    void to_unmultiplied(std::uint8_t out[4]) const;

    static const Color32 transparent;
    static const Color32 white;
    static const Color32 black;

    friend bool operator==(const Color32&, const Color32&) = default;
};

inline constexpr Color32 Color32::transparent{0, 0, 0, 0};
inline constexpr Color32 Color32::white{255, 255, 255, 255};
inline constexpr Color32 Color32::black{0, 0, 0, 255};

// sRGB byte <-> linear [0, 1].
float linear_from_srgb_byte(std::uint8_t v);
std::uint8_t srgb_byte_from_linear(float linear);

}  // namespace quelm_gui
