// The widget kit drawn offscreen on a real Vulkan device (lavapipe in CI)
// at scales 1 and 2: knobs, pots, toggles and a meter at several values,
// with pixel probes where the kit fixes geometry and colour (arc angles,
// pointer ends, overlay and meter arcs, meter zones, link rings), and a
// contact sheet of the whole kit at the parameters' defaults.

#include <velmora-gui/fonts.hpp>
#include <velmora-gui/knob.hpp>
#include <velmora-gui/layered_pot.hpp>
#include <velmora-gui/meter.hpp>
#include <velmora-gui/stereo_link.hpp>
#include <velmora-gui/textures.hpp>

#include "test_support.hpp"
#include "widget_test_host.hpp"

#include <quelm-imvex/screenshot.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace velmora_gui_test;
using quelm_gui::Color32;
using quelm_gui::Rect;
using quelm_gui::Vec2;
using quelm_imvex_test::Rgba;

// Continuous parameters of the effect, a percent one, and enum/bool ones.
constexpr std::uint32_t k_input_gain_l = 0x2D31A9, k_input_gain_r = 0x2D2837;
constexpr std::uint32_t k_threshold_l = 0xB4E548, k_threshold_r = 0xB4C8F2;
constexpr std::uint32_t k_ratio_l = 0xFE2ECF, k_ratio_r = 0xFE1F11;
constexpr std::uint32_t k_attack_l = 0x394BBF;
constexpr std::uint32_t k_release_l = 0x997FD4;
constexpr std::uint32_t k_feed_mix_l = 0x8F62A3, k_feed_mix_r = 0x8F5F7D;
constexpr std::uint32_t k_output_gain_l = 0xFD7AEA, k_output_gain_r = 0xFD7E10;
constexpr std::uint32_t k_knee_mode_l = 0x10C13B, k_knee_mode_r = 0x10A4E5;
constexpr std::uint32_t k_link_input_gain = 0xCE0677;
constexpr std::uint32_t k_link_threshold = 0x16D29C;
constexpr std::uint32_t k_meter_a = gyrastel::k_first_meter_id + 10;
constexpr std::uint32_t k_meter_b = gyrastel::k_first_meter_id + 11;

// The editor's theme roles that the kit reads.
quelm_gui::Visuals editor_visuals() {
    auto v = quelm_gui::Visuals::dark();
    v.override_text_color = Color32::from_rgb(230, 230, 235);
    v.widgets.noninteractive.fg_stroke = {1.0f, Color32::from_rgb(140, 140, 153)};
    v.widgets.noninteractive.bg_fill = Color32::from_rgb(46, 46, 56);
    v.widgets.inactive.fg_stroke = {1.0f, Color32::from_rgb(230, 230, 235)};
    v.widgets.inactive.bg_fill = Color32::from_rgb(64, 64, 77);
    v.widgets.active.fg_stroke = {1.0f, Color32::white};
    v.widgets.active.bg_fill = Color32::from_rgb(77, 153, 242);
    return v;
}

const Rgba k_accent{77, 153, 242, 255};
const Rgba k_track{64, 64, 77, 255};
const Rgba k_white{255, 255, 255, 255};
const Rgba k_orange{255, 91, 0, 255};
const Rgba k_blue{0, 160, 255, 255};
const Rgba k_cyan{0, 220, 255, 255};
const Rgba k_amber{255, 173, 0, 255};

// Where the widgets of the value sheet stand (points).
constexpr float k_knob_row_y = 10;
constexpr float k_knob_step = 80;
constexpr float k_knob_values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float k_pot_y = 170;
constexpr float k_pot_step = 100;
constexpr float k_pot_values[] = {0.0f, 0.5f, 1.0f};
constexpr float k_toggle_y = 280;
constexpr Vec2 k_meter_at{750, 20};
constexpr float k_meter_height = 234;
constexpr Vec2 k_sheet{830, 340};
// The contact sheet: the kit in a tighter frame.
constexpr Vec2 k_contact{640, 330};
constexpr Vec2 k_sheet_meter_at{560, 20};

const std::uint32_t k_knob_ids[] = {k_output_gain_r, k_threshold_l, k_ratio_l, k_attack_l,
                                    k_release_l};
const std::uint32_t k_pot_ids[] = {k_output_gain_l, k_feed_mix_l, k_threshold_r};

Vec2 knob_centre(int i) {
    return {10 + k_knob_step * static_cast<float>(i) + 35, k_knob_row_y + 33};
}
Vec2 pot_centre(int i) {
    return {60 + k_pot_step * static_cast<float>(i), k_pot_y};
}

// Knobs at five values, two with meter overlays (above and below), a linked
// pair with its rings lit, pots at three values and one with a meter arc,
// toggles in every position, and a meter.
class ValueSheet final : public quelm_imvex::EditorUi {
public:
    ValueSheet() = default;
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& ctx) override {
        auto& gui = root.ctx();
        velmora_gui::install_fonts(gui);
        const auto tex = velmora_gui::UiTextures::load(gui, "velmora:test_bg",
                                                       velmora_gui::panel_background_png());
        root.painter().rect_filled(Rect{{0, 150}, {600, 340}}, 0, Color32::from_rgb(43, 44, 43));
        velmora_gui::StereoLinkRegistry::begin_frame(root);
        const auto knob_at = [&](Vec2 top_left, std::uint32_t id,
                                 std::optional<std::uint32_t> meter, std::optional<float> overlay,
                                 const velmora_gui::StereoLink* l) {
            auto cell = root.child_ui(Rect::from_min_size(top_left, {70, 86}),
                                      quelm_gui::Id::from_text("cell").with(id));
            velmora_gui::Knob::show(cell, ctx, id, meter, std::nullopt, overlay, "Label", l);
        };
        for (int i = 0; i < 5; ++i) {
            knob_at({10 + k_knob_step * static_cast<float>(i), k_knob_row_y}, k_knob_ids[i],
                    std::nullopt, std::nullopt, nullptr);
        }
        // Overlays: position 0.9 above a value of 0.25; 0.1 below 0.75.
        knob_at({410, k_knob_row_y}, k_feed_mix_r, k_meter_a, 0.9f, nullptr);
        knob_at({490, k_knob_row_y}, k_ratio_r, k_meter_a, 0.1f, nullptr);
        // A linked pair (Input Gain R beside its left side at index 0): the
        // highlight of the left rings both.
        knob_at({570, k_knob_row_y}, k_input_gain_r, std::nullopt, std::nullopt, &link_);
        knob_at({650, k_knob_row_y}, k_input_gain_l, std::nullopt, std::nullopt, &link_);
        for (int i = 0; i < 3; ++i) {
            velmora_gui::LayeredPot::show(root, ctx, *tex, pot_centre(i), k_pot_ids[i],
                                          std::nullopt, false, nullptr);
        }
        velmora_gui::LayeredPot::show(root, ctx, *tex, pot_centre(3), k_threshold_l, k_meter_b,
                                      true, nullptr);
        velmora_gui::LayeredPot::show(root, ctx, *tex, pot_centre(4), k_knee_mode_r, std::nullopt,
                                      false, &link_);
        const std::uint32_t toggles[] = {k_link_input_gain, k_link_threshold, k_knee_mode_l,
                                         k_knee_mode_r};
        for (int i = 0; i < 4; ++i) {
            velmora_gui::Toggle::show(root, ctx, *tex,
                                      {60 + 80.0f * static_cast<float>(i), k_toggle_y}, toggles[i],
                                      i < 2 ? 2 : 3, &link_);
        }
        auto meter_ui = root.child_ui(Rect::from_min_size(k_meter_at, {60, 300}),
                                      quelm_gui::Id::from_text("meter"));
        velmora_gui::Meter::show(meter_ui, ctx, meter_ids(), k_meter_height, "In", "L", "R");
        link_.set_hovered(root, k_input_gain_l);
        velmora_gui::StereoLinkRegistry::paint_highlights(root);
    }
    static velmora_gui::MeterIds meter_ids() {
        const auto m = [](std::uint32_t i) { return gyrastel::k_first_meter_id + 20 + i; };
        return {m(0), m(1), m(2), m(3), m(4), m(5), m(6), m(7)};
    }

private:
    velmora_gui::TableStereoLink link_ = test_link();
};

float db(double v) {
    return static_cast<float>(std::pow(10.0, v / 20.0));
}

void set_values(TestHost& host) {
    for (int i = 0; i < 5; ++i) host.set(k_knob_ids[i], k_knob_values[i]);
    host.set(k_feed_mix_r, 0.25);
    host.set(k_ratio_r, 0.75);
    for (int i = 0; i < 3; ++i) host.set(k_pot_ids[i], k_pot_values[i]);
    host.set(k_threshold_l, 0.2);  // the metered pot; its meter reads -10 dB (0.6 or so)
    host.meters[k_meter_b] = -10.0f;
    host.set(k_knee_mode_r, 0.5);
    host.set(k_link_input_gain, 1.0);
    host.set(k_link_threshold, 0.0);
    host.set(k_knee_mode_l, 0.0);
    host.meters[k_meter_a] = 0.5f;
    // Meter: left bar -3 dB outer / -20 dB inner; right bar silent.
    const auto ids = ValueSheet::meter_ids();
    host.meters[ids.outer_level_l] = db(-3);
    host.meters[ids.outer_hold_l] = db(-2);
    host.meters[ids.inner_level_l] = db(-8);
    host.meters[ids.inner_hold_l] = db(-5);
}

struct ScaleCase {
    float scale;
    const char* artefact;
};

class WidgetScreenshot : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WidgetScreenshot, ShowsEachWidgetAtItsValuesWhereTheKitPutsThem) {
    const auto c = GetParam();
    TestHost host;
    set_values(host);
    auto ui = quelm_imvex::make_editor_ui<ValueSheet>();
    const auto w = static_cast<std::uint32_t>(k_sheet.x);
    const auto h = static_cast<std::uint32_t>(k_sheet.y);
    const auto image = quelm_imvex::capture_screenshot(*host.ctx, w, h, c.scale, std::nullopt,
                                                       editor_visuals(), *ui);
    ASSERT_TRUE(image.has_value()) << "no Vulkan device";
    const auto pw = image->width;
    EXPECT_TRUE(quelm_imvex_test::write_png(quelm_imvex_test::artifact_dir() / c.artefact,
                                            image->pixels, pw, image->height));
    const auto at = [&](Vec2 p) {
        return quelm_imvex_test::pixel(image->pixels, pw, static_cast<std::uint32_t>(p.x * c.scale),
                                       static_cast<std::uint32_t>(p.y * c.scale));
    };
    const auto polar = [](Vec2 centre, float r, double a) {
        return Vec2{centre.x + r * static_cast<float>(std::cos(a)),
                    centre.y + r * static_cast<float>(std::sin(a))};
    };
    const double start = 0.75 * std::numbers::pi;
    const double sweep = 1.5 * std::numbers::pi;
    const auto expect_near = [&](Vec2 p, Rgba want, const char* what, int tol = 24) {
        const Rgba got = at(p);
        EXPECT_TRUE(quelm_imvex_test::near(got, want, tol))
            << what << " at (" << p.x << ", " << p.y << "): " << got.r << "," << got.g << ","
            << got.b << " want " << want.r << "," << want.g << "," << want.b;
    };
    // The brightest pixel within a point of p (thin anti-aliased lines).
    const auto expect_brightest_near = [&](Vec2 p, Rgba want, const char* what) {
        Rgba best;
        for (float dy = -1; dy <= 1; dy += 0.5f) {
            for (float dx = -1; dx <= 1; dx += 0.5f) {
                const Rgba q = at({p.x + dx, p.y + dy});
                if (q.r + q.g + q.b > best.r + best.g + best.b) best = q;
            }
        }
        EXPECT_TRUE(quelm_imvex_test::near(best, want, 24))
            << what << " near (" << p.x << ", " << p.y << "): " << best.r << "," << best.g << ","
            << best.b;
    };
    // Knobs: the value arc in the accent from the start to the value, the
    // track beyond it, and the pointer along the value's angle.
    for (int i = 0; i < 5; ++i) {
        const auto v = static_cast<float>(host.value(k_knob_ids[i]));  // as the set stores it
        const Vec2 ctr = knob_centre(i);
        if (v > 0.1f) expect_near(polar(ctr, 25, start + 0.5 * v * sweep), k_accent, "value arc");
        if (v < 0.9f) {
            expect_near(polar(ctr, 25, start + (v + 0.5 * (1 - v)) * sweep), k_track, "track");
        }
        expect_brightest_near(polar(ctr, 9, start + v * sweep), k_white, "pointer");
    }
    // Overlays: orange from 0.25 up to 0.9, blue from 0.1 up to 0.75.
    expect_near(polar({445, 43}, 29, start + 0.6 * sweep), k_orange, "overlay above");
    expect_near(polar({525, 43}, 29, start + 0.4 * sweep), k_blue, "overlay below");
    // The lit link rings (radius 31) of the linked pair, and none elsewhere.
    expect_near(polar({605, 43}, 31, 1.5 * std::numbers::pi), k_cyan, "partner ring", 40);
    expect_near(polar({685, 43}, 31, 1.5 * std::numbers::pi), k_cyan, "own ring", 40);
    EXPECT_FALSE(
        quelm_imvex_test::near(at(polar(knob_centre(1), 31, 1.5 * std::numbers::pi)), k_cyan, 60))
        << "an unlinked knob has no ring";
    // The metered pot: the arc at radius 33.75 between its value and the
    // meter's position through the parameter's range, orange above.
    const Vec2 pot = pot_centre(3);
    const double value = host.value(k_threshold_l);
    double p = 0;
    for (const auto& info : host.params->param_infos()) {
        if (info.id == k_threshold_l) p = info.range.normalize(-10.0);
    }
    ASSERT_GT(p, value + 0.1);
    const double arc_mid = ((value + p) / 2 * 300.0 - 240.0) * std::numbers::pi / 180.0;
    expect_near(polar(pot, 33.75f, arc_mid), k_orange, "pot meter arc", 40);
    // Its read-out (the meter's "-10") in (255, 221, 153) centred 40.5
    // points above the centre, on the box, and nothing of it further up.
    const auto s_ = [&](float v) { return static_cast<std::uint32_t>(v * c.scale); };
    // Anti-aliased glyphs at scale 1 rarely reach the full colour: count
    // the pixels whose hue is the read-out's (warm, far from the grey box).
    const auto warm = [&](float x0, float y0, float x1, float y1) {
        int n = 0;
        for (auto y = s_(y0); y < s_(y1); ++y) {
            for (auto x = s_(x0); x < s_(x1); ++x) {
                const Rgba q = quelm_imvex_test::pixel(image->pixels, pw, x, y);
                n += q.r > 110 && q.r - q.b > 45 && q.g - q.b > 25;
            }
        }
        return n;
    };
    EXPECT_GT(warm(pot.x - 15, pot.y - 46, pot.x + 15, pot.y - 35),
              static_cast<int>(4 * c.scale * c.scale));
    EXPECT_EQ(warm(pot.x - 15, pot.y - 62, pot.x + 15, pot.y - 48), 0);
    // The meter: left inner column to -8 dB in blue, amber and orange, the
    // right bar silent over the dark well.
    const float top = k_meter_at.y + 26;
    const float bottom = top + k_meter_height;
    const float col = k_meter_at.x + 21.5f + 6;
    const auto y_of = [&](double d) {
        return bottom - k_meter_height * static_cast<float>(d + 60) / 60;
    };
    expect_near({col, y_of(-30)}, k_blue, "inner low zone", 8);
    expect_near({col, y_of(-9)}, k_amber, "inner middle zone", 8);
    expect_near({col, y_of(-4)}, Rgba{26, 26, 26, 255}, "above the inner level", 8);
    expect_near({k_meter_at.x + 21.5f + 0.75f, y_of(-4.5)}, k_orange, "outer level edge", 60);
    expect_near({k_meter_at.x + 38.5f + 6, y_of(-30)}, Rgba{26, 26, 26, 255}, "silent well", 8);
}

INSTANTIATE_TEST_SUITE_P(Scales, WidgetScreenshot,
                         ::testing::Values(ScaleCase{1.0f, "widget_kit_values_scale1.png"},
                                           ScaleCase{2.0f, "widget_kit_values_scale2.png"}));

// The whole kit at the parameters' defaults, for a person to look at.
class DefaultsSheet final : public quelm_imvex::EditorUi {
public:
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext& ctx) override {
        auto& gui = root.ctx();
        velmora_gui::install_fonts(gui);
        const auto tex = velmora_gui::UiTextures::load(gui, "velmora:test_bg",
                                                       velmora_gui::panel_background_png());
        root.painter().rect_filled(Rect{{0, 0}, k_contact}, 0, Color32::from_rgb(43, 44, 43));
        velmora_gui::StereoLinkRegistry::begin_frame(root);
        root.horizontal([&](quelm_gui::Ui& row) {
            row.add_space(10);
            for (const auto& [id, label] : {std::pair{k_input_gain_l, "Input"},
                                            {k_threshold_l, "Threshold"},
                                            {k_ratio_l, "Ratio"},
                                            {k_attack_l, "Attack"},
                                            {k_release_l, "Release"},
                                            {k_output_gain_l, "Output"}}) {
                velmora_gui::Knob::show(row, ctx, id, std::nullopt, std::nullopt, std::nullopt,
                                        label, &link_);
            }
        });
        const std::uint32_t pots[] = {k_input_gain_r, k_threshold_r, k_ratio_r, k_feed_mix_l,
                                      k_feed_mix_r};
        for (int i = 0; i < 5; ++i) {
            velmora_gui::LayeredPot::show(root, ctx, *tex,
                                          {60 + 100.0f * static_cast<float>(i), 170}, pots[i],
                                          std::nullopt, false, &link_);
        }
        const std::uint32_t toggles[] = {k_link_input_gain, k_link_threshold, k_knee_mode_l};
        for (int i = 0; i < 3; ++i) {
            velmora_gui::Toggle::show(root, ctx, *tex, {60 + 80.0f * static_cast<float>(i), 285},
                                      toggles[i], i < 2 ? 2 : 3, &link_);
        }
        auto meter_ui = root.child_ui(Rect::from_min_size(k_sheet_meter_at, {60, 300}),
                                      quelm_gui::Id::from_text("meter"));
        velmora_gui::Meter::show(meter_ui, ctx, ValueSheet::meter_ids(), k_meter_height, "Input",
                                 "L", "R");
        velmora_gui::StereoLinkRegistry::paint_highlights(root);
    }

private:
    velmora_gui::TableStereoLink link_ = test_link();
};

TEST(WidgetScreenshot, ContactSheetOfTheKitAtTheDefaults) {
    TestHost host;
    auto ui = quelm_imvex::make_editor_ui<DefaultsSheet>();
    const auto image = quelm_imvex::capture_screenshot(
        *host.ctx, static_cast<std::uint32_t>(k_contact.x), static_cast<std::uint32_t>(k_contact.y),
        2.0f, std::nullopt, editor_visuals(), *ui);
    ASSERT_TRUE(image.has_value()) << "no Vulkan device";
    EXPECT_TRUE(quelm_imvex_test::write_png(
        quelm_imvex_test::artifact_dir() / "widget_kit_contact_sheet.png", image->pixels,
        image->width, image->height));
    // Input Gain at its default (0 dB, the middle): the pointer stands upright.
    const auto at = [&](float x, float y) {
        return quelm_imvex_test::pixel(image->pixels, image->width,
                                       static_cast<std::uint32_t>(x * 2),
                                       static_cast<std::uint32_t>(y * 2));
    };
    EXPECT_TRUE(quelm_imvex_test::near(at(45, 33 - 9), k_white, 24));
}

}  // namespace
