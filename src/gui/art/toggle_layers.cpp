// The toggle: a chrome hex nut on a threaded bushing with a bat-handle
// lever, seen from above: tilted up, tilted down, or pointing at the
// viewer (the middle of three positions, a ball end). The light falls
// from the top left; the lever's reflections stay with the light, not with
// the lever.

#include "art_math.hpp"
#include "layers.hpp"

namespace velmora_art {

namespace {

constexpr int k_ss = 4;

constexpr double k_nut_circumradius = 9.2;
constexpr double k_bushing_radius = 5.6;
constexpr double k_lever_reach = 21.5;  // from the centre to the tip
constexpr double k_ball_radius = 5.0;

// Light from the top left, in screen directions.
constexpr double k_light_x = -0.38;
constexpr double k_light_y = -0.925;

double gauss(double t, double centre, double width) {
    const double u = (t - centre) / width;
    return exp_d(-u * u);
}

Rgba chrome(double v, double alpha = 1.0) {
    v = clamp01(v);
    return Rgba{v * alpha, v * alpha, clamp01(v * 1.035 + 0.01) * alpha, alpha};
}

// The hex nut: its distance measure (the largest projection on the three
// face normals) and which face is nearest.
struct HexHit {
    double q;
    double nx;
    double ny;
};
HexHit hex(double x, double y) {
    HexHit best{-1e9, 0, 0};
    for (int i = 0; i < 6; ++i) {
        const double a = (30.0 + 60.0 * i) * k_pi / 180.0;
        const double nx = cos_d(a);
        const double ny = sin_d(a);
        const double q = x * nx + y * ny;
        if (q > best.q) best = {q, nx, ny};
    }
    return best;
}

Rgba nut_and_bushing(double x, double y) {
    const double inradius = k_nut_circumradius * 0.8660254037844386;
    const HexHit h = hex(x, y);
    const double r = std::sqrt(x * x + y * y);
    if (r <= k_bushing_radius) {
        // Threaded bushing: fine rings that alternate light and dark, the
        // whole lit from the top left, a dark bore in the middle.
        const double thread = cos_d(k_two_pi * r / 0.62);
        const double lit = r > 0 ? -(x * k_light_x + y * k_light_y) / r : 0.0;
        double v = 0.36 + 0.16 * thread * lit + 0.10 * lit;
        v -= 0.18 * smoothstep(k_bushing_radius - 0.5, k_bushing_radius, r);
        if (r < 3.2) v = 0.07 + 0.05 * smoothstep(2.6, 3.2, r);
        return chrome(v);
    }
    if (h.q > inradius) return Rgba{};
    const double bevel = smoothstep(inradius - 1.5, inradius - 1.1, h.q);
    // Top face: a chrome reflection with a soft horizon across it.
    const double horizon = 0.3 * x + y;
    double top = 0.74 - 0.34 * smoothstep(-2.5, 2.5, horizon) + 0.1 * gauss(horizon, -4.0, 2.0);
    // Bevel faces: brightness by how much each faces the light.
    const double facing = -(h.nx * k_light_x + h.ny * k_light_y);
    const double side = 0.42 + 0.40 * facing;
    double v = lerp(top, side, bevel);
    v -= 0.25 * smoothstep(inradius - 0.35, inradius, h.q);
    // A shadow ring where the bushing stands on the nut.
    v -= 0.22 * (1.0 - smoothstep(k_bushing_radius, k_bushing_radius + 1.2, r));
    return chrome(v);
}

// The lever's outline along its axis: v = 0 at the pivot, growing to the
// tip; u across it. Answers the half width at v, or a negative number
// outside the lever's length.
double lever_half_width(double v) {
    const double body_end = k_lever_reach - 2.9;
    if (v < -1.0) return -1.0;
    if (v <= body_end) {
        const double t = clamp01(v / body_end);
        return 1.65 + 1.25 * t * t;
    }
    const double d = v - body_end;
    const double tip = 2.9;
    return d > tip ? -1.0 : std::sqrt(tip * tip - d * d);
}

Rgba lever(double x, double y, double direction /* -1 up, +1 down */) {
    const double u = x;
    const double v = y * direction;
    const double w = lever_half_width(v);
    if (w <= 0 || std::fabs(u) > w) return Rgba{};
    const double t = u / w;  // -1 .. 1 across the round lever
    // Chrome cylinder: a bright streak towards the light, a second weaker
    // reflection on the far side, dark edges.
    double val = 0.16 + 0.82 * gauss(t, -0.38, 0.24) + 0.30 * gauss(t, 0.58, 0.18);
    val *= 0.55 + 0.45 * std::sqrt(clamp01(1.0 - t * t));
    // The end that rises towards the light (the upper lever) shines more.
    val += (direction < 0 ? 0.10 : -0.04) * clamp01(v / k_lever_reach);
    // The rounded tip: darker towards its rim.
    const double body_end = k_lever_reach - 2.9;
    if (v > body_end) {
        const double d = v - body_end;
        const double rr = std::sqrt(d * d + u * u) / 2.9;
        val *= 1.0 - 0.35 * smoothstep(0.6, 1.0, rr);
    }
    return chrome(val);
}

Rgba lever_shadow(double x, double y, double direction) {
    const double sx = x - 1.3;
    const double sy = y - 2.0;
    const double v = sy * direction;
    const double w = lever_half_width(v);
    if (w <= 0) return Rgba{};
    const double a = 0.42 * (1.0 - smoothstep(w - 0.6, w + 1.4, std::fabs(sx)));
    return Rgba{0, 0, 0, a};
}

Rgba ball(double x, double y) {
    const double r2 = x * x + y * y;
    const double rr = k_ball_radius * k_ball_radius;
    if (r2 > rr) return Rgba{};
    const double nx = x / k_ball_radius;
    const double ny = y / k_ball_radius;
    const double nz = std::sqrt(clamp01(1.0 - r2 / rr));
    // Half vector between the view (0, 0, 1) and a light high at the top left.
    const double hx = k_light_x * 0.55;
    const double hy = k_light_y * 0.55;
    const double hz = 1.0;
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    const double specular = clamp01((nx * hx + ny * hy + nz * hz) / hl);
    double s = specular;
    for (int i = 0; i < 6; ++i) s *= s;  // specular^64: a tight highlight
    // Environment: a bright sky above the horizon, dark ground below.
    const double env = 0.62 - 0.42 * smoothstep(-0.25, 0.35, ny) + 0.12 * smoothstep(0.5, 0.95, ny);
    double v = env * (0.55 + 0.45 * nz) + 0.9 * s;
    v -= 0.15 * smoothstep(0.85, 1.0, std::sqrt(r2 / rr));
    return chrome(v);
}

Rgba soft_disc_shadow(double x, double y, double ox, double oy, double radius, double soft,
                      double alpha) {
    const double dx = x - ox;
    const double dy = y - oy;
    const double d = std::sqrt(dx * dx + dy * dy);
    return Rgba{0, 0, 0, alpha * (1.0 - smoothstep(radius - soft, radius + soft, d))};
}

}  // namespace

Canvas toggle(LeverPose pose) {
    Canvas c = centred_canvas(98, 98, 49.0, 49.0);
    // Shadows first: the nut's on the panel, then the lever's.
    c.paint_all(k_ss, [](double x, double y) {
        return soft_disc_shadow(x, y, 0.9, 1.5, k_nut_circumradius, 1.8, 0.5);
    });
    c.paint_all(k_ss, [](double x, double y) { return nut_and_bushing(x, y); });
    if (pose == LeverPose::end_on) {
        c.paint_all(k_ss, [](double x, double y) {
            return soft_disc_shadow(x, y, 0.9, 1.4, k_ball_radius, 1.0, 0.55);
        });
        c.paint_all(k_ss, [](double x, double y) { return ball(x, y); });
    } else {
        const double dir = pose == LeverPose::up ? -1.0 : 1.0;
        c.paint_all(k_ss, [dir](double x, double y) { return lever_shadow(x, y, dir); });
        c.paint_all(k_ss, [dir](double x, double y) { return lever(x, y, dir); });
        // The pivot collar where the lever leaves the bushing.
        c.paint_all(k_ss, [](double x, double y) {
            const double r = std::sqrt(x * x + y * y);
            if (r > 2.7) return Rgba{};
            const double lit = r > 0 ? -(x * k_light_x + y * k_light_y) / r : 0.0;
            return chrome(0.45 + 0.25 * lit * (r / 2.7) - 0.2 * smoothstep(2.2, 2.7, r));
        });
    }
    return c;
}

}  // namespace velmora_art
