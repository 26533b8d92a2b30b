// The whole editor drawn offscreen on a real Vulkan device (lavapipe) at
// the defaults and in a busy state (the left feedback delay synced to a
// pitch, the right to the host's tempo, modulation sources chosen, links
// mixed, the right module a soft-knee upward expander), kept as PNG
// artefacts, with pixel probes on the sections' layout numbers, the link
// grid's boxes, the gain graphs' curves (points of the curve computed
// from the same settings) and their live dots.

#include "editor_rig.hpp"
#include "editor_shot.hpp"
#include "gui/editor_theme.hpp"
#include "gui/feedback_delay_section.hpp"
#include "gui/gain_graph.hpp"
#include "gui/module_linking_section.hpp"
#include "gui/section_rows.hpp"
#include "test_support.hpp"

#include <gyrastel/editor.hpp>
#include <gyrastel/link_table.hpp>
#include <quelm-imvex/screenshot.hpp>
#include <velmora-dsp/tempo_division.hpp>
#include <velmora-gui/fonts.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace quelm_imvex_test;
using gyrastel::Side;
using gyrastel_test::EditorRig;

constexpr float k_delay_left = 1129.0f + 6.0f;  // the feedback delay column's inner left
constexpr float k_section_top = 682.5f + 6.0f;
constexpr float k_routing_left = 1513.0f - 190.0f + 6.0f;  // the routing column's inner left
// The two gain graphs' rectangles: after the 2-point lead and seven meters.
constexpr float k_graph_a_left = 8.0f + 2.0f + 7.0f * 56.5f;
constexpr float k_graph_b_left = k_graph_a_left + 259.0f + 2.0f;
constexpr float k_graph_top = 682.5f;
constexpr float k_graph_height = 284.0f;

Rgba rgb(quelm_gui::Color32 c) {
    return {c.r, c.g, c.b, 255};
}

// A premultiplied colour over an opaque background, as the renderer blends
// (one, one - source alpha): a channel above its alpha (the selection
// fill's blue) adds all of itself.
Rgba over(quelm_gui::Color32 c, Rgba bg) {
    const auto ch = [&](int v, int b) {
        return static_cast<int>(std::lround(std::min(255.0, v + b * (255 - c.a) / 255.0)));
    };
    return {ch(c.r, bg.r), ch(c.g, bg.g), ch(c.b, bg.b), 255};
}

struct Busy {
    bool busy;
    std::uint32_t zoom;
    const char* artefact;
};

void set(EditorRig& rig, std::uint32_t id, double v) {
    rig.params->set_normalized(id, v);
}

std::size_t division(std::string_view label) {
    for (std::size_t i = 0; i < velmora_dsp::k_tempo_division_count; ++i) {
        if (velmora_dsp::k_tempo_division_labels[i] == label) return i;
    }
    return 0;
}

void make_busy(EditorRig& rig) {
    auto& p = *rig.params;
    const auto& l = p.side(Side::Left);
    const auto& r = p.side(Side::Right);
    set(rig, gyrastel::k_stereo_link_mode_id, 0.5);
    const auto table = gyrastel::link_table();
    for (std::size_t i = 0; i < table.size(); ++i) set(rig, table[i].link, i % 3 == 0 ? 1.0 : 0.0);
    // Feedback: left Crest on a pitch (A4), right Envelope on the tempo.
    set(rig, l.feedback_delay_mode.info().id, 0.4);
    set(rig, l.feedback_delay_sync_mode.info().id, 1.0);
    set(rig, l.feedback_delay_pitch.info().id, 39.0 / 144.0);
    set(rig, l.feedback_auto_mod_pct.info().id, 0.75);
    set(rig, r.feedback_delay_mode.info().id, 1.0);
    set(rig, r.feedback_delay_sync_mode.info().id, 0.5);
    set(rig, r.feedback_delay_sync.info().id, 1.0);
    set(rig, r.feedback_delay_division.info().id, static_cast<double>(division("1/4")) / 148.0);
    set(rig, r.feedback_pitch_amount.info().id, 0.3);
    set(rig, l.filter_freq_mod_mode.info().id, 0.6);
    set(rig, r.filter_freq_mod_mode.info().id, 0.8);
    set(rig, l.filter_freq_mod_pct.info().id, 0.3);
    // Right module: a soft-knee upward expander at -40 dB.
    set(rig, r.upward_downward.info().id, 0.0);
    set(rig, r.expand_compress.info().id, 0.0);
    r.threshold_db.set_plain(-40.0);
    l.threshold_db.set_plain(-30.0);
    rig.meters = {{0x1000040, 4.0f},
                  {0x1000041, 2.0f},  // ratio divisors
                  {0x1000042, 6.0f},
                  {0x1000043, 12.0f},  // knee widths
                  {0x100004e, 3.0f},
                  {0x100004f, 0.0f},  // post gains
                  {0x100003c, -13.0f},
                  {0x100003d, -27.0f},  // detector levels
                  {0x1000050, -6.0f},
                  {0x1000051, -2.0f},  // live gains
                  {0x1000044, -5.0f},
                  {0x1000045, 5.0f},  // static gains
                  {0x1000058, static_cast<float>(1000.0 / 440.0)},
                  {0x1000059, 450.0f}};
}

class SectionScreenshot : public ::testing::TestWithParam<Busy> {};

TEST_P(SectionScreenshot, SectionsSitAtTheirLayoutNumbersAndCurvesFollowTheSettings) {
    const Busy c = GetParam();
    EditorRig rig;
    rig.params->zoom_percent = c.zoom;
    if (c.busy) make_busy(rig);
    const float z = static_cast<float>(c.zoom) / 100.0f;
    // The rig's own frames give the drop-down and grid positions (the same
    // fonts and layout as the screenshot's passes).
    rig.set_size(static_cast<std::uint32_t>(std::lround(1521 * z)),
                 static_cast<std::uint32_t>(std::lround(975 * z)));
    rig.settle();
    const auto image =
        gyrastel_test::shoot_editor(rig, static_cast<std::uint32_t>(std::lround(1521 * z)),
                                    static_cast<std::uint32_t>(std::lround(975 * z)), c.artefact);
    ASSERT_TRUE(image) << "no Vulkan device";
    const auto at = [&](float x, float y) {
        return pixel(image->pixels, image->width, static_cast<std::uint32_t>(x * z),
                     static_cast<std::uint32_t>(y * z));
    };
    const auto& theme = gyrastel::editor_theme();
    const Rgba body = rgb(theme.body_fill);
    const Rgba box = rgb(theme.visuals.widgets.inactive.bg_fill);

    // Feedback delay rows: the left drop-downs' boxes 1 below each row's
    // top, the section's 1-point gaps between rows in the body fill.
    const auto rows = gyrastel::feedback_delay_layout(k_section_top);
    const float inside = k_delay_left + 42.0f;
    EXPECT_TRUE(near(at(inside, rows.source_top + 10.0f), box, 6));
    EXPECT_TRUE(near(at(inside, rows.sync_top + 10.0f), box, 6));
    EXPECT_TRUE(near(at(inside, rows.source_top - 1.5f), body, 4));
    EXPECT_TRUE(near(at(inside, rows.sync_top + 21.5f), body, 4));
    // The right cell starts after the side (62) and centre (54) widths.
    EXPECT_TRUE(near(at(k_delay_left + 62.0f + 54.0f + 40.0f, rows.sync_top + 10.0f), box, 6));
    EXPECT_TRUE(near(at(k_delay_left + 62.0f + 54.0f - 3.0f, rows.sync_top + 10.0f), body, 4));
    // The division or pitch row only when a side is synced.
    EXPECT_EQ(near(at(inside, rows.bottom_top + 10.0f), box, 6), c.busy);
    EXPECT_EQ(near(at(k_delay_left + 62.0f + 54.0f + 40.0f, rows.bottom_top + 10.0f), box, 6),
              c.busy);

    // The filter modulation's Source drop-downs where the rig's frame put them.
    for (const char* salt : {"flt_mod_mode_l_combo", "flt_mod_mode_r_combo"}) {
        const auto b = gyrastel::last_dropdown(rig.gui, salt).box;
        ASSERT_TRUE(b.is_positive()) << salt;
        EXPECT_TRUE(near(at(b.max.x - 24.0f, b.center().y), box, 6)) << salt;
    }

    // The link grid: group headers in their blue, ticks in linked boxes only.
    const auto grid = gyrastel::last_link_grid(rig.gui);
    ASSERT_EQ(grid.size(), 47u);
    const Rgba header{130, 180, 230, 255};
    const auto count_in = [&](quelm_gui::Rect r, Rgba want, int tol) {
        return count_near(image->pixels, image->width, static_cast<std::uint32_t>(r.min.x * z),
                          static_cast<std::uint32_t>(r.min.y * z),
                          static_cast<std::uint32_t>(r.max.x * z),
                          static_cast<std::uint32_t>(r.max.y * z), want, tol);
    };
    EXPECT_GT(count_in(grid[0].rect, header, 30), 10);
    EXPECT_EQ(count_in(grid[1].rect, header, 30), 0);
    const Rgba tick = rgb(theme.visuals.widgets.inactive.fg_stroke.color);
    const auto table = gyrastel::link_table();
    for (std::size_t g = 1; g < 8; ++g) {
        if (grid[g].header) continue;
        const bool linked = !c.busy || grid[g].table_row % 3 == 0;
        const quelm_gui::Rect square = quelm_gui::Rect::from_min_size(
            {grid[g].left_box.min.x, grid[g].left_box.center().y - 7.0f}, {14.0f, 14.0f});
        EXPECT_EQ(count_in(square, tick, 40) > 3, linked) << table[grid[g].table_row].name;
    }

    // The routing block's selected entries ("Stereo", "Wet/FeedB") are
    // filled with the premultiplied selection fill over the body, its blue
    // (above its alpha) whole; the unselected ones are not.
    const quelm_gui::Color32 selection = theme.visuals.selection.bg_fill;
    const quelm_gui::Rect routing{{k_routing_left, k_section_top},
                                  {k_routing_left + 178.0f, k_section_top + 60.0f}};
    EXPECT_GT(count_in(routing, over(selection, body), 3), static_cast<int>(400.0f * z * z));

    // The gain graphs: points of the curve from the same settings lie on
    // the drawn curve (within a pixel), and the live dots sit where the
    // meters put them.
    const quelm_gui::Color32 stroke = theme.visuals.selection.stroke.color;
    for (const Side m : {Side::Left, Side::Right}) {
        const float left = m == Side::Left ? k_graph_a_left : k_graph_b_left;
        const quelm_gui::Rect plot = gyrastel::gain_graph_plot(
            quelm_gui::Rect::from_min_size({left, k_graph_top}, {259.0f, k_graph_height}));
        const auto& side = rig.params->side(m);
        const auto k = static_cast<std::uint32_t>(m == Side::Left ? 0 : 1);
        const auto meter = [&](std::uint32_t id) {
            const auto it = rig.meters.find(id + k);
            return it == rig.meters.end() ? 0.0 : static_cast<double>(it->second);
        };
        const gyrastel::CurveSettings s{
            static_cast<double>(static_cast<float>(side.threshold_db.value())),
            meter(0x1000040),
            meter(0x1000042),
            meter(0x100004e),
            side.upward_downward.index() == 1,
            side.expand_compress.index() == 1};
        const auto points = gyrastel::transfer_curve_points(plot, s);
        ASSERT_FALSE(points.empty());
        int checked = 0;
        int on_curve = 0;
        for (std::size_t i = 10; i + 10 < points.size(); i += points.size() / 9) {
            const quelm_gui::Vec2 p = points[i];
            // Away from the live dots.
            if (c.busy && std::fabs(p.x - plot.min.x -
                                    220.0f * gyrastel::level_fraction(meter(0x100003c))) < 9.0f) {
                continue;
            }
            ++checked;
            const quelm_gui::Rect around{{p.x - 1.0f / z, p.y - 1.0f / z},
                                         {p.x + 2.0f / z, p.y + 2.0f / z}};
            if (count_in(around, rgb(stroke), 40) > 0) ++on_curve;
        }
        EXPECT_GE(checked, 5);
        EXPECT_EQ(on_curve, checked) << (m == Side::Left ? "module A" : "module B");
        if (c.busy) {
            const double in = meter(0x100003c);
            const float x = gyrastel::plot_point(plot, gyrastel::level_fraction(in), 0.0f).x;
            const float y1 =
                gyrastel::plot_point(
                    plot, 0.0f,
                    gyrastel::level_fraction(gyrastel::saturated_level_db(in + meter(0x1000050))))
                    .y;
            const float y2 =
                gyrastel::plot_point(plot, 0.0f,
                                     gyrastel::level_fraction(gyrastel::saturated_level_db(
                                         in + meter(0x1000044) + meter(0x100004e))))
                    .y;
            const Rgba plot_bg{26, 26, 26, 255};
            const auto& v = theme.visuals;
            const quelm_gui::Color32 text = v.text_color();
            const quelm_gui::Color32 dim{
                static_cast<std::uint8_t>(std::lround(static_cast<float>(text.r) * 0.45f)),
                static_cast<std::uint8_t>(std::lround(static_cast<float>(text.g) * 0.45f)),
                static_cast<std::uint8_t>(std::lround(static_cast<float>(text.b) * 0.45f)),
                static_cast<std::uint8_t>(std::lround(static_cast<float>(text.a) * 0.45f))};
            const auto show = [](Rgba p) {
                return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
            };
            EXPECT_TRUE(near(at(x, y1), over(dim, plot_bg), 8))
                << "dot 1: " << show(at(x, y1)) << " want " << show(over(dim, plot_bg));
            EXPECT_TRUE(near(at(x, y2), over(v.selection.bg_fill, plot_bg), 8))
                << "dot 2: " << show(at(x, y2)) << " want "
                << show(over(v.selection.bg_fill, plot_bg));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(States, SectionScreenshot,
                         ::testing::Values(Busy{false, 100, "gyrastel_sections_defaults_100.png"},
                                           Busy{true, 100, "gyrastel_sections_busy_100.png"},
                                           Busy{true, 150, "gyrastel_sections_busy_150.png"}));

TEST(MonoScreenshot, TheModeRowIsDimmedWithNothingSelectedAndTheItalicHint) {
    // A mono bus at 200 %: "Stereo" and "Sum/Diff" are dimmed and neither is
    // filled as selected; "(Mono)" follows them in the weak colour.
    constexpr float z = 2.0f;
    EditorRig rig;
    rig.params->zoom_percent = 200;
    rig.params->mono_bus.store(1);
    rig.set_size(3042, 1950);
    rig.settle();
    const auto image =
        gyrastel_test::shoot_editor(rig, 3042, 1950, "gyrastel_sections_mono_200.png");
    ASSERT_TRUE(image) << "no Vulkan device";
    const auto& theme = gyrastel::editor_theme();
    const Rgba body = rgb(theme.body_fill);
    const auto count_in = [&](quelm_gui::Rect r, Rgba want, int tol) {
        return count_near(image->pixels, image->width, static_cast<std::uint32_t>(r.min.x * z),
                          static_cast<std::uint32_t>(r.min.y * z),
                          static_cast<std::uint32_t>(r.max.x * z),
                          static_cast<std::uint32_t>(r.max.y * z), want, tol);
    };
    // The mode row: below the title, 18 high; "(Mono)" starts after
    // "Mode:", "Stereo" and "Sum/Diff" with their gaps of 4.
    const quelm_gui::Rect mode_row{{k_routing_left, k_section_top + 14.0f},
                                   {k_routing_left + 178.0f, k_section_top + 36.0f}};
    const quelm_gui::Rect hint{{k_routing_left + 110.0f, mode_row.min.y},
                               {k_routing_left + 178.0f, mode_row.max.y}};
    EXPECT_EQ(count_in(mode_row, over(theme.visuals.selection.bg_fill, body), 3), 0);
    // The hint sits in the dimmed row too: the weak colour at the disabled
    // opacity (premultiplied: every byte halved) over the body.
    const quelm_gui::Color32 w = theme.weak_text;
    const auto half = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(v * 0.5));
    };
    const Rgba ink = over({half(w.r), half(w.g), half(w.b), half(w.a)}, body);
    EXPECT_GT(count_in(hint, ink, 12), static_cast<int>(10.0f * z * z)) << "the hint's ink";
}

}  // namespace
