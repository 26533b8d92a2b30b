/*
 * Converts colours between straight and premultiplied alpha, and between sRGB bytes and linear
 * light. Results are rounded and kept within 0..255. Only the scaling by a factor passes through
 * linear light; the two alpha conversions work on the sRGB bytes as they are.
 */
#include <quelm-gui/color.hpp>

#include <array>
#include <cmath>

namespace quelm_gui {

namespace {

// Rounds to nearest instead of truncating: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
std::uint8_t mul_div_255(unsigned v, unsigned a) {
    return static_cast<std::uint8_t>((v * a + 127u) / 255u);
}

// Built on first use and kept, so decoding a byte costs a lookup and not a pow call.
const std::array<float, 256>& linear_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double s = i / 255.0;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

}  // namespace

float linear_from_srgb_byte(std::uint8_t v) {
    return linear_table()[v];
}

std::uint8_t srgb_byte_from_linear(float linear) {
    if (!(linear > 0.0f)) return 0;  // also NaN
    if (linear >= 1.0f) return 255;
    const double l = linear;
    const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(s * 255.0));
}

Color32 Color32::from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    return {mul_div_255(r, a), mul_div_255(g, a), mul_div_255(b, a), a};
}

Color32 Color32::linear_multiply(float factor) const {
    // Linear premultiplied: the colour channels as stored, decoded from sRGB.
    const auto ch = [factor](std::uint8_t v) {
        return srgb_byte_from_linear(linear_from_srgb_byte(v) * factor);
    };
    const float alpha = (static_cast<float>(a) / 255.0f) * factor;
    const auto a8 =
        static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(alpha, 0.0f), 1.0f) * 255.0f));
    return {ch(r), ch(g), ch(b), a8};
}

void Color32::to_unmultiplied(std::uint8_t out[4]) const {
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // A premultiplied channel may exceed its alpha, and the division then overshoots: 100 at alpha
    // 50 gives 510, which is clamped to 255, so such a colour does not survive the round trip.
    const auto un = [this](std::uint8_t v) {
        const unsigned x = (unsigned{v} * 255u + a / 2u) / a;
        return static_cast<std::uint8_t>(x > 255u ? 255u : x);
    };
    out[0] = un(r);
    out[1] = un(g);
    out[2] = un(b);
    out[3] = a;
}

}  // namespace quelm_gui
