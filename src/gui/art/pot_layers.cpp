// The layered pot: a dark knurled skirt, a satin body with a lit chamfer
// and a spun, slightly concave aluminium cap, under an amber pointer line
// and a cream index notch. Light falls from the top of the panel; the
// layers that do not turn carry the lighting, so it stays put as the pot
// turns, as it does on a real panel.

#include "art_math.hpp"
#include "layers.hpp"

namespace velmora_art {

namespace {

constexpr int k_ss = 4;  // samples per pixel per axis (16 per pixel)

// Polar angle measured clockwise from straight up (screen y points down).
double angle_from_up(double x, double y) {
    return atan2_d(x, -y);
}

// Distance from (x, y) to the segment from radius r0 to r1 along the
// direction `theta` (clockwise from up).
double radial_segment_distance(double x, double y, double theta, double r0, double r1) {
    const double dx = sin_d(theta);
    const double dy = -cos_d(theta);
    const double s = clamp(x * dx + y * dy, r0, r1);
    const double ex = x - dx * s;
    const double ey = y - dy * s;
    return std::sqrt(ex * ex + ey * ey);
}

double bump(double v, double centre, double half_width) {
    const double t = (v - centre) / half_width;
    return t * t >= 1.0 ? 0.0 : (1.0 - t * t) * (1.0 - t * t);
}

// A point of a round layer: its radius, its angle from up, and how much
// a surface tilted outwards there faces the light (1 at the top, -1 at
// the bottom).
struct Polar {
    double r, phi, facing_light;
};
Polar polar(double x, double y) {
    const double phi = angle_from_up(x, y);
    return {std::sqrt(x * x + y * y), phi, cos_d(phi)};
}

Rgba grey(double v, double alpha = 1.0, double blue = 1.02) {
    return Rgba{clamp01(v) * alpha, clamp01(v) * alpha, clamp01(v * blue) * alpha, alpha};
}

}  // namespace

Canvas centred_canvas(int w, int h, double size_x, double size_y) {
    return Canvas(w, h, Frame{-size_x / 2, -size_y / 2, size_x / w, size_y / h});
}

Canvas pot_ticks() {
    Canvas c = centred_canvas(209, 209, 88.2, 88.2);
    c.paint_all(k_ss, [](double x, double y) {
        // Ticks every 15 degrees over the 300 degrees of travel, every
        // second one long; none straight up, where the value read-out
        // always covers the scale.
        for (int k = 0; k <= 20; ++k) {
            if (k == 10) continue;
            const double theta = (-150.0 + 15.0 * k) * k_pi / 180.0;
            const bool major = k % 2 == 0;
            const double r0 = major ? k_pot_tick_inner : k_pot_tick_inner + 1.4;
            const double r1 = major ? k_pot_tick_outer : k_pot_tick_outer - 1.6;
            const double half = major ? 0.62 : 0.45;
            if (radial_segment_distance(x, y, theta, r0, r1) <= half) {
                return major ? Rgba::bytes(214, 214, 206) : Rgba::bytes(150, 150, 144);
            }
        }
        return Rgba{};
    });
    return c;
}

Canvas pot_shadow() {
    Canvas c = centred_canvas(209, 209, 88.2, 88.2);
    c.paint_all(k_ss, [](double x, double y) {
        const double r = std::sqrt(x * x + y * y);
        const double dy = y - 1.2;
        const double d = std::sqrt(x * x + dy * dy);
        // A soft contact shadow just below the skirt, gone before the
        // link ring's radius so the ring shows clean.
        const double a = 0.40 * (1.0 - smoothstep(27.2, 30.2, d)) *
                         (1.0 - smoothstep(k_pot_ring_clear_inner - 0.2, 30.3, r));
        return Rgba{0, 0, 0, a};
    });
    return c;
}

Canvas pot_skirt() {
    Canvas c = centred_canvas(148, 148, 62.5, 62.5);
    c.paint_all(k_ss, [](double x, double y) {
        const auto [r, phi, facing_light] = polar(x, y);
        if (r > k_pot_skirt_radius) return Rgba{};  // 1 at the top, -1 at the bottom
        double v = 50.0 / 255.0;
        // Knurling: 72 ridges whose flanks catch the light on the sides.
        const double ridge = sin_d(72.0 * phi);
        const double knurl = smoothstep(25.2, 26.4, r) * (1.0 - smoothstep(28.6, 29.3, r));
        v += knurl * (0.075 * ridge * sin_d(phi) + 0.035 * cos_d(72.0 * phi) * 0.5);
        // The outer chamfer, lit from the top.
        const double chamfer = smoothstep(28.0, 28.9, r);
        v += chamfer * 0.11 * facing_light;
        // A dark hairline where the skirt meets the panel.
        v -= 0.06 * smoothstep(29.0, 29.5, r);
        return grey(v);
    });
    return c;
}

Canvas pot_body() {
    Canvas c = centred_canvas(136, 137, 57.5, 57.5);
    c.paint_all(k_ss, [](double x, double y) {
        const auto [r, phi, facing_light] = polar(x, y);
        if (r > k_pot_body_radius) return Rgba{};
        double v;
        if (r > 23.6) {
            // Chamfer: (120, 120, 125) where it faces the light, (55, 55,
            // 58) on the far side.
            v = (87.5 + 32.5 * facing_light) / 255.0;
            v += 0.05 * bump(r, 24.1, 0.5) * (facing_light > 0 ? facing_light : 0.0);
        } else {
            // The flat top: satin, a little lighter towards the light.
            v = (78.0 - 10.0 * (y / 23.6)) / 255.0;
            v += 0.07 * bump(r, 23.35, 0.35) * (0.5 + 0.5 * facing_light);
        }
        v -= 0.05 * smoothstep(25.5, 26.0, r);
        return grey(v, 1.0, 1.04);
    });
    return c;
}

Canvas pot_cap() {
    Canvas c = centred_canvas(107, 107, 45.2, 45.2);
    c.paint_all(k_ss, [](double x, double y) {
        const auto [r, phi, facing_light] = polar(x, y);
        if (r > k_pot_cap_radius) return Rgba{};
        double v = 112.0 / 255.0;
        // Spun finish: fine concentric rings of slightly different sheen.
        v += 0.035 * (value_noise(r * 7.0, 1, 0xca9) - 0.5) +
             0.02 * (value_noise(r * 23.0, 2, 0xca9) - 0.5);
        // The spun sheen: a bright band along the axis towards the light.
        const double c2 = facing_light * facing_light;
        const double band = c2 * c2 * c2;
        v += 0.16 * band * smoothstep(1.0, 6.0, r) * (1.0 - smoothstep(17.0, 19.5, r)) *
             (facing_light > 0 ? 1.0 : 0.55);
        // Concave: the far half faces the light, the near half away.
        v -= 0.06 * facing_light * (r / k_pot_cap_radius);
        // The rim: a raised lip with a bright edge towards the light.
        const double lip = smoothstep(19.1, 19.8, r);
        v = lerp(v, (104.0 + 40.0 * facing_light) / 255.0, lip);
        v += 0.10 * bump(r, 19.9, 0.35) * (facing_light > 0 ? facing_light : 0.0);
        v -= 0.07 * smoothstep(20.5, 21.0, r);
        return grey(v, 1.0, 1.03);
    });
    return c;
}

Canvas pot_index_notch() {
    Canvas c = centred_canvas(209, 209, 88.2, 88.2);
    c.paint_all(k_ss, [](double x, double y) {
        const double d = radial_segment_distance(x, y, 0.0, 27.1, 28.7);
        if (d <= 0.75) return Rgba::bytes(240, 236, 222);
        if (d <= 1.05) return Rgba::bytes(20, 20, 20, 0.5);  // a fine dark edge for contrast
        return Rgba{};
    });
    return c;
}

Canvas pot_pointer_colour() {
    Canvas c = centred_canvas(209, 209, 88.2, 88.2);
    c.paint_all(k_ss, [](double x, double y) {
        const double r = std::sqrt(x * x + y * y);
        if (r > k_pot_colour_field_radius) return Rgba{};
        // Amber, brightest towards the light; the glint stays where the
        // light is while the pointer turns through it.
        const double t = clamp01((y + k_pot_colour_field_radius) / (2 * k_pot_colour_field_radius));
        Rgba top = Rgba::bytes(255, 208, 120);
        Rgba mid = Rgba::bytes(255, 163, 26);
        Rgba low = Rgba::bytes(214, 112, 8);
        const auto mix = [](Rgba a, Rgba b, double k) {
            return Rgba{lerp(a.r, b.r, k), lerp(a.g, b.g, k), lerp(a.b, b.b, k), 1.0};
        };
        Rgba col = t < 0.3 ? mix(top, mid, smoothstep(0.0, 0.3, t))
                           : mix(mid, low, smoothstep(0.3, 1.0, t));
        return col;
    });
    return c;
}

Canvas pot_pointer_mask() {
    Canvas c = centred_canvas(209, 209, 88.2, 88.2);
    c.paint_all(k_ss, [](double x, double y) {
        const double d =
            radial_segment_distance(x, y, 0.0, k_pot_pointer_inner + k_pot_pointer_half_width,
                                    k_pot_pointer_outer - k_pot_pointer_half_width);
        return d <= k_pot_pointer_half_width ? Rgba{1, 1, 1, 1} : Rgba{};
    });
    return c;
}

}  // namespace velmora_art
