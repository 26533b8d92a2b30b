// One channel half of the control panel: a matte anodised plate of
// (43, 44, 43) with a faint brushed grain, a seam at its edges, four
// screws, engraved rings around the pots, the printed captions, toggle
// legends and row titles, the unlit LED wells of the gain ladder and the
// outlines of the clip indicators. The same image serves both halves, so
// it names no side.

#include "art_math.hpp"
#include "layers.hpp"

#include <array>
#include <string_view>

namespace velmora_art {

namespace {

constexpr double k_width = 760.5;
constexpr double k_height = 642.5;
constexpr int k_base_r = 43, k_base_g = 44, k_base_b = 43;

struct Pot {
    double x, y;
    std::string_view caption;
};
constexpr std::array<Pot, 16> k_pots = {{
    {78.25, 95, "Input Gain"},
    {238.25, 95, "Filter Freq / Note"},
    {398.25, 95, "RMS Time"},
    {499.5, 95, "Feed Mix"},
    {78.25, 240, "Threshold"},
    {238.25, 240, "Ratio"},
    {398.25, 240, "Soft Knee"},
    {558.25, 240, "Auto Knee Smooth"},
    {78.25, 385, "Attack"},
    {238.25, 385, "Release"},
    {398.25, 385, "Auto Attack"},
    {499.5, 385, "Auto Release"},
    {78.25, 530, "Output Gain"},
    {238.25, 530, "Warm Gain"},
    {398.25, 530, "Diff Mix"},
    {558.25, 530, "Wet Gain"},
}};

struct Toggle {
    double x, y;
    std::string_view name;
    std::string_view top, middle, bottom;  // middle empty: two positions
};
constexpr std::array<Toggle, 14> k_toggles = {{
    {162, 95, "Filter Function", "Multiband", "DynEq", "Sidechain"},
    {314.5, 95, "Filter Response", "Highpass", "Bandpass", "Lowpass"},
    {158.25, 190, "Detector", "Magnitude", "Peak", "Rms"},
    {318.25, 190, "Polarity", "Positive", "", "Negative"},
    {158.25, 267.5, "Direction", "Upward", "", "Downward"},
    {318.25, 267.5, "Action", "Expand", "", "Compress"},
    {474.5, 240, "Knee Mode", "Hard", "Soft", "Auto"},
    {154.5, 385.1, "Attack Mode", "x10", "Active", "Bypass"},
    {314.5, 385.1, "Release Mode", "x10", "Active", "Bypass"},
    {158.25, 480, "Out Gain", "+60dB", "Auto",
     "\xE2\x80\x93"
     "60dB"},
    {318.25, 480, "Warm", "Warm", "Blend", "Clean"},
    {158.25, 557.5, "Stereo", "Stereo", "50%", "Mono"},
    {318.25, 557.5, "Blend", "50%", "25%", "10%"},
    {474.5, 530, "Diff Mode", "Dry", "Mix", "Wet"},
}};

struct RowTitle {
    double baseline;
    std::string_view text;
};
constexpr std::array<RowTitle, 4> k_rows = {{
    {24, "INPUT"},
    {172, "DYNAMICS"},
    {326, "ENVELOPE"},
    {466, "OUTPUT"},
}};

// The gain ladder's wells (the lit segments are drawn over them).
constexpr double k_led_top = 318.06;
constexpr double k_led_size = 8.9;
constexpr double k_led_reduction_left = 334.05;
constexpr double k_led_boost_left = 352.45;
constexpr double k_led_pitch = 12.7;
constexpr double k_led_divider_x = 347.7;

struct Triangle {
    double bx, by, ax, ay;
};
constexpr std::array<Triangle, 4> k_clip_triangles = {{
    {22.38, 72.63, 22.38, 85.12},
    {22.38, 110.63, 22.38, 98.12},
    {22.38, 506.3, 22.38, 518.8},
    {22.38, 544.3, 22.38, 531.8},
}};

constexpr std::array<std::array<double, 2>, 4> k_screws = {{
    {{11, 11}},
    {{k_width - 11, 11}},
    {{11, k_height - 11}},
    {{k_width - 11, k_height - 11}},
}};

constexpr Rgba k_print = {214 / 255.0, 214 / 255.0, 206 / 255.0, 1.0};
constexpr Rgba k_print_dim = {168 / 255.0, 168 / 255.0, 160 / 255.0, 1.0};
constexpr Rgba k_print_faint = {128 / 255.0, 128 / 255.0, 122 / 255.0, 1.0};

Rgba base(double v_r, double v_g, double v_b) {
    return Rgba{clamp01(v_r), clamp01(v_g), clamp01(v_b), 1.0};
}

// Which side of a toggle has more room for a legend: its nearest pot on
// each side decides.
bool legend_room_right(const Toggle& t) {
    double left = 1e9;
    double right = 1e9;
    for (const Pot& p : k_pots) {
        if (std::fabs(p.y - t.y) > 60) continue;
        if (p.x < t.x) left = std::fmin(left, t.x - p.x);
        if (p.x > t.x) right = std::fmin(right, p.x - t.x);
    }
    return right >= left;
}

double point_in_triangle_edge_distance(double x, double y, const Triangle& t) {
    // Signed distance-like measure: the minimum over the three edges of the
    // distance to the edge line, positive inside.
    const double px[3] = {t.bx - 5, t.bx + 5, t.ax};
    const double py[3] = {t.by, t.by, t.ay};
    double cx = (px[0] + px[1] + px[2]) / 3;
    double cy = (py[0] + py[1] + py[2]) / 3;
    double m = 1e9;
    for (int i = 0; i < 3; ++i) {
        const double ex = px[(i + 1) % 3] - px[i];
        const double ey = py[(i + 1) % 3] - py[i];
        const double len = std::sqrt(ex * ex + ey * ey);
        double nx = -ey / len;
        double ny = ex / len;
        if ((cx - px[i]) * nx + (cy - py[i]) * ny < 0) {
            nx = -nx;
            ny = -ny;
        }
        m = std::fmin(m, (x - px[i]) * nx + (y - py[i]) * ny);
    }
    return m;
}

}  // namespace

Canvas panel_background(const TextFace& caption_face, const TextFace& legend_face) {
    Canvas c(1521, 1285, Frame{0, 0, k_width / 1521, k_height / 1285});
    const double px_per_pt = 1521 / k_width;

    // The plate: the base colour with a grain far below one byte step on
    // average, brushed horizontally, and a darker vignette-free seam.
    for (int y = 0; y < c.height(); ++y) {
        const double row = (hash01(static_cast<std::uint64_t>(y), 7, 0xb4u) - 0.5) * 0.0045;
        for (int x = 0; x < c.width(); ++x) {
            const double grain =
                (value_noise(x * 0.08, static_cast<std::uint64_t>(y), 0x9a1) - 0.5) * 0.006 + row;
            c.set(
                x, y,
                base(k_base_r / 255.0 + grain, k_base_g / 255.0 + grain, k_base_b / 255.0 + grain));
        }
    }
    // Seam: a light top and left edge, a dark bottom and right edge.
    c.paint(0, 0, k_width, k_height, 2, [](double x, double y) {
        if (x < 0.9 || y < 0.9) return Rgba{1, 1, 1, 0.07};
        if (x > k_width - 1.1 || y > k_height - 1.1) return Rgba{0, 0, 0, 0.35};
        return Rgba{};
    });

    // Engraved tracks around the pots, where a meter arc runs.
    for (const Pot& p : k_pots) {
        c.paint(p.x - 36, p.y - 36, p.x + 36, p.y + 36, 4, [&p](double x, double y) {
            const double dx = x - p.x;
            const double dy = y - p.y;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double groove = 1.0 - smoothstep(0.75, 1.05, std::fabs(r - 33.75));
            if (groove <= 0) return Rgba{};
            // The lower lip catches the light (the groove is cut in).
            const double lip = smoothstep(33.9, 34.7, r) * (dy > 0 ? dy / r : 0.0);
            const Rgba dark{0, 0, 0, 0.22 * groove};
            return over(Rgba{0.09 * lip, 0.09 * lip, 0.09 * lip, 0.09 * lip}, dark);
        });
    }

    // Screws: a countersink shadow, a satin head with a cross slot.
    for (const auto& s : k_screws) {
        const double sx = s[0];
        const double sy = s[1];
        c.paint(sx - 6, sy - 6, sx + 6, sy + 6, 4, [sx, sy](double x, double y) {
            const double dx = x - sx;
            const double dy = y - sy;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > 5.2) return Rgba{};
            if (r > 4.3) return Rgba{0, 0, 0, 0.45 * (1.0 - smoothstep(4.6, 5.2, r))};
            const double lit = r > 0 ? -dy / r : 0.0;
            double v = 0.36 + 0.10 * lit * (r / 4.3) - 0.12 * (r / 4.3) * (r / 4.3);
            v -= 0.08 * smoothstep(3.9, 4.3, r);
            const bool slot = (std::fabs(dx) < 0.5 && std::fabs(dy) < 2.6) ||
                              (std::fabs(dy) < 0.5 && std::fabs(dx) < 2.6);
            if (slot) v = 0.10 + 0.05 * (dy > 0 ? 1.0 : 0.0);
            return base(v, v, v * 1.03);
        });
    }

    // LED wells: recessed dark glass, a shadow on the upper and left
    // inside edges, a highlight on the lower outside edge.
    for (int i = 0; i < 30; ++i) {
        const bool boost = i >= 20;
        const double left = boost ? k_led_boost_left + k_led_pitch * (i - 20)
                                  : k_led_reduction_left - k_led_pitch * i;
        const double top = k_led_top;
        const double right = left + k_led_size;
        const double bottom = top + k_led_size;
        c.paint(left - 1.5, top - 1.5, right + 1.5, bottom + 1.5, 4, [=](double x, double y) {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (!inside) {
                if (y >= bottom && y < bottom + 0.8 && x >= left - 0.4 && x < right + 0.4)
                    return Rgba{0.13, 0.13, 0.13, 0.13};
                return Rgba{};
            }
            const double edge = std::fmin(x - left, y - top);
            const double shade = 1.0 - smoothstep(0.0, 1.4, edge);
            Rgba glass = boost ? Rgba::bytes(34, 24, 18) : Rgba::bytes(16, 25, 34);
            return over(Rgba{0, 0, 0, 0.5 * shade}, glass);
        });
    }
    // Ladder scale: the dB of a few segments above the wells.
    const double scale_baseline = k_led_top - 3.2;
    const auto reduction_centre = [](int i) {
        return k_led_reduction_left - k_led_pitch * i + k_led_size / 2;
    };
    const auto boost_centre = [](int k) {
        return k_led_boost_left + k_led_pitch * k + k_led_size / 2;
    };
    for (const auto& [x, label] : std::array<std::pair<double, std::string_view>, 7>{{
             {reduction_centre(15), "30"},
             {reduction_centre(10), "20"},
             {reduction_centre(5), "10"},
             {k_led_divider_x, "0"},
             {boost_centre(4), "10"},
             {boost_centre(9), "20"},
             {reduction_centre(19) - 12, "dB"},
         }}) {
        legend_face.draw(c, x, scale_baseline, TextAlign::center, label, 6.0 * px_per_pt, 0.3,
                         k_print_faint);
    }
    legend_face.draw(c, reduction_centre(19) - 12, k_led_top + 8.0, TextAlign::center, "GR",
                     6.0 * px_per_pt, 0.3, k_print_faint);

    // Clip indicator outlines: a faint engraved triangle for each.
    for (const Triangle& t : k_clip_triangles) {
        c.paint(t.bx - 7, std::fmin(t.by, t.ay) - 2, t.bx + 7, std::fmax(t.by, t.ay) + 2, 4,
                [&t](double x, double y) {
                    const double d = point_in_triangle_edge_distance(x, y, t);
                    if (d < -0.45) return Rgba{};
                    if (d < 0.45) return Rgba::bytes(92, 92, 88);
                    return Rgba::bytes(33, 34, 33);
                });
    }
    legend_face.draw(c, 22.38, 66.5, TextAlign::center, "CLIP", 6.0 * px_per_pt, 0.4, k_print_dim);
    legend_face.draw(c, 22.38, 500.2, TextAlign::center, "OVER", 6.0 * px_per_pt, 0.4, k_print_dim);

    // Row titles with a small amber mark.
    for (const RowTitle& row : k_rows) {
        c.paint(8, row.baseline - 7.2, 11, row.baseline + 0.2, 4, [&row](double x, double y) {
            if (x >= 8.6 && x < 10.4 && y >= row.baseline - 6.6 && y < row.baseline)
                return Rgba::bytes(224, 150, 0);
            return Rgba{};
        });
        caption_face.draw(c, 14, row.baseline, TextAlign::left, row.text, 9.0 * px_per_pt, 1.6,
                          k_print);
    }

    // Pot captions, centred below each pot.
    for (const Pot& p : k_pots) {
        caption_face.draw(c, p.x, p.y + 47.5, TextAlign::center, p.caption, 8.5 * px_per_pt, 0.5,
                          k_print);
    }

    // Toggle legends: the first position above, the last below, the middle
    // one (three positions) beside it on the side with more room, and the
    // toggle's function on the other side.
    for (const Toggle& t : k_toggles) {
        const double size = 7.0 * px_per_pt;
        legend_face.draw(c, t.x, t.y - 25.0, TextAlign::center, t.top, size, 0.3, k_print_dim);
        legend_face.draw(c, t.x, t.y + 31.5, TextAlign::center, t.bottom, size, 0.3, k_print_dim);
        const bool right = legend_room_right(t);
        const double side = 13.0;
        if (!t.middle.empty()) {
            legend_face.draw(c, right ? t.x + side : t.x - side, t.y + 2.5,
                             right ? TextAlign::left : TextAlign::right, t.middle, size, 0.3,
                             k_print_dim);
        }
        // A toggle in a row of pots is named like them, on their caption
        // line; the stacked pairs between rows are told by their legends.
        for (const Pot& p : k_pots) {
            if (std::fabs(p.y - t.y) < 1.0) {
                caption_face.draw(c, t.x, p.y + 47.5, TextAlign::center, t.name, 8.5 * px_per_pt,
                                  0.5, k_print);
                break;
            }
        }
    }
    return c;
}

}  // namespace velmora_art
