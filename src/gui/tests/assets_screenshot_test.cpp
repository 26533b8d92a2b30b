// The widget kit's assets on a real Vulkan device (lavapipe in CI),
// through the editor's offscreen screenshot: every font family drawn and
// told apart by its pixels, turned quads whose corners land where the
// rotation puts them, and the real pot and toggle images over the real
// panel, with the link ring showing through the layers. Scale 1 and 2;
// the images are kept as artefacts.

#include <velmora-gui/fonts.hpp>
#include <velmora-gui/textures.hpp>

#include <quelm-core/editor_context.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/editor_ui.hpp>
#include <quelm-imvex/screenshot.hpp>

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace velmora_gui;
using quelm_gui::Color32;
using quelm_gui::Rect;
using quelm_gui::Vec2;

constexpr float k_pi = 3.14159265f;

quelm_core::EditorContext offline_context() {
    auto cb = std::make_shared<quelm_core::EditorCallbacks>();
    cb->get_param = [](std::uint32_t) { return 0.5; };
    return quelm_core::EditorContext(cb, nullptr);
}

class DrawUi : public quelm_imvex::EditorUi {
public:
    explicit DrawUi(std::function<void(quelm_gui::Ui&)> draw) : draw_(std::move(draw)) {}
    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext&) override {
        install_fonts(root.ctx());
        root.painter().rect_filled(root.max_rect(), 0.0f, Color32::from_rgb(43, 44, 43));
        draw_(root);
    }

private:
    std::function<void(quelm_gui::Ui&)> draw_;
};

struct Shot {
    std::vector<std::uint8_t> px;
    std::uint32_t w = 0, h = 0;
    float scale = 1;
    struct Px {
        int r, g, b;
    };
    Px at(float x, float y) const {
        const auto ix = static_cast<std::uint32_t>(x * scale);
        const auto iy = static_cast<std::uint32_t>(y * scale);
        const std::size_t i = (std::size_t{iy} * w + ix) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // Calls f with the brightest channel of every pixel in a point
    // rectangle.
    template <class F>
    void each_brightness(Rect r, F&& f) const {
        for (auto y = static_cast<std::uint32_t>(r.min.y * scale);
             y < static_cast<std::uint32_t>(r.max.y * scale); ++y) {
            for (auto x = static_cast<std::uint32_t>(r.min.x * scale);
                 x < static_cast<std::uint32_t>(r.max.x * scale); ++x) {
                const std::size_t i = (std::size_t{y} * w + x) * 4;
                f(int{std::max({px[i], px[i + 1], px[i + 2]})});
            }
        }
    }
    // Pixels in a point rectangle brighter than `level` (any channel).
    int lit(Rect r, int level) const {
        int n = 0;
        each_brightness(r, [&](int v) { n += v > level ? 1 : 0; });
        return n;
    }
    // The summed brightness above the panel's of a point rectangle: the
    // ink a text puts down.
    long ink(Rect r) const {
        long sum = 0;
        each_brightness(r, [&](int v) { sum += std::max(0, v - 44); });
        return sum;
    }
    // The rows of a point rectangle, as bytes (to compare two regions).
    std::vector<std::uint8_t> region(Rect r) const {
        std::vector<std::uint8_t> out;
        for (auto y = static_cast<std::uint32_t>(r.min.y * scale);
             y < static_cast<std::uint32_t>(r.max.y * scale); ++y) {
            const std::size_t i =
                (std::size_t{y} * w + static_cast<std::uint32_t>(r.min.x * scale)) * 4;
            const std::size_t n = static_cast<std::size_t>(r.width() * scale) * 4;
            out.insert(out.end(), px.begin() + static_cast<std::ptrdiff_t>(i),
                       px.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        return out;
    }
};

bool near(Shot::Px p, int r, int g, int b, int tolerance) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
           std::abs(p.b - b) <= tolerance;
}

std::filesystem::path artifact_dir() {
    std::filesystem::path dir = VELMORA_GUI_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

void write_png(const std::filesystem::path& path, const Shot& s) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = s.w;
    image.height = s.h;
    image.format = PNG_FORMAT_RGBA;
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, s.px.data(), 0, nullptr), 0);
    png_image_free(&image);
}

std::optional<Shot> capture(std::uint32_t w, std::uint32_t h, float scale, const char* artefact,
                            std::function<void(quelm_gui::Ui&)> draw) {
    auto ui = quelm_imvex::make_editor_ui<DrawUi>(std::move(draw));
    auto image = quelm_imvex::capture_screenshot(offline_context(), w, h, scale,
                                                 default_font_bytes(), std::nullopt, *ui);
    if (!image) return std::nullopt;
    Shot s{std::move(image->pixels), image->width, image->height, scale};
    write_png(artifact_dir() / artefact, s);
    return s;
}

class AssetsScreenshot : public ::testing::TestWithParam<float> {
protected:
    std::string name(const char* what) const {
        return std::string(what) + "_scale" + std::to_string(static_cast<int>(GetParam())) + ".png";
    }
};

// ---------------------------------------------------------------------------
// Fonts

constexpr const char* k_sample = "Threshold -30 dB  Ratio 3.98";
constexpr float k_line = 22.0f;
constexpr float k_sample_x = 190.0f;
constexpr float k_sample_size = 15.0f;

Rect sample_rect(std::size_t line) {
    const float top = 8.0f + k_line * static_cast<float>(line);
    return {{k_sample_x, top}, {k_sample_x + 300, top + k_line}};
}

TEST_P(AssetsScreenshot, DrawsEveryFontFamilyInItsFace) {
    const float scale = GetParam();
    const auto shot =
        capture(500, 8 + 22 * 14, scale, name("fonts").c_str(), [](quelm_gui::Ui& ui) {
            const quelm_gui::Painter p = ui.painter();
            for (std::size_t i = 0; i < k_font_families.size(); ++i) {
                const float y = sample_rect(i).min.y;
                const std::string family(k_font_families[i].family);
                p.text({10, y + 3}, quelm_gui::Align2::left_top(), family,
                       {11.0f, quelm_gui::FontFamily::proportional()}, Color32::from_gray(150));
                p.text({k_sample_x, y}, quelm_gui::Align2::left_top(), k_sample,
                       {k_sample_size, quelm_gui::FontFamily::named(family)}, Color32::white);
            }
            // The generic family: Roboto Condensed Regular first.
            const float y = sample_rect(13).min.y;
            p.text({10, y + 3}, quelm_gui::Align2::left_top(), "(proportional)",
                   {11.0f, quelm_gui::FontFamily::proportional()}, Color32::from_gray(150));
            p.text({k_sample_x, y}, quelm_gui::Align2::left_top(), k_sample,
                   {k_sample_size, quelm_gui::FontFamily::proportional()}, Color32::white);
        });
    ASSERT_TRUE(shot) << "no Vulkan device";
    const auto index_of = [](std::string_view family) {
        for (std::size_t i = 0; i < k_font_families.size(); ++i)
            if (k_font_families[i].family == family) return i;
        return std::size_t{99};
    };
    const auto ink = [&](std::string_view family) {
        return shot->ink(sample_rect(index_of(family)));
    };
    // The same drawing, up to the renderer's dithering (a step or two).
    const auto same = [&](std::size_t a, std::size_t b) {
        const auto ra = shot->region(sample_rect(a));
        const auto rb = shot->region(sample_rect(b));
        for (std::size_t i = 0; i < ra.size(); ++i) {
            if (std::abs(int{ra[i]} - int{rb[i]}) > 3) return false;
        }
        return true;
    };
    const float area = scale * scale;
    for (std::size_t i = 0; i <= 13; ++i) {
        EXPECT_GT(shot->lit(sample_rect(i), 100), static_cast<int>(250 * area)) << "line " << i;
    }
    // Heavier faces put down more ink; the condensed faces less than
    // their wide counterparts.
    EXPECT_GT(ink("Roboto Bold"), ink("Roboto Regular") * 11 / 10);
    EXPECT_GT(ink("Roboto Regular"), ink("Roboto Light") * 11 / 10);
    EXPECT_GT(ink("Roboto Condensed Medium"), ink("Roboto Condensed Regular") * 21 / 20);
    EXPECT_LT(ink("Roboto Condensed Regular"), ink("Roboto Regular"));
    // Every alias draws exactly its face; different faces differ.
    for (std::size_t i = 0; i < k_font_families.size(); ++i) {
        const std::size_t canonical = index_of(k_font_families[i].font);
        EXPECT_TRUE(same(i, canonical)) << k_font_families[i].family;
    }
    EXPECT_FALSE(same(index_of("Roboto Light"), index_of("Roboto Bold")));
    EXPECT_FALSE(same(index_of("Roboto Regular"), index_of("Roboto Condensed Regular")));
    // The proportional family is Roboto Condensed Regular.
    EXPECT_TRUE(same(13, index_of("Roboto Condensed Regular")));
}

// ---------------------------------------------------------------------------
// Turned quads and the real widget images

// A 2 x 2 texture: red top left, green top right, blue bottom right,
// yellow bottom left.
quelm_gui::TextureId quadrant_texture(quelm_gui::GuiContext& ctx) {
    const quelm_gui::Id key = quelm_gui::Id::from_text("test:quadrants");
    if (const auto* h = ctx.temp<quelm_gui::TextureHandle>(key)) return h->id();
    const std::uint8_t px[16] = {255, 0, 0, 255, 0, 200, 0, 255, 255, 220, 0, 255, 0, 0, 255, 255};
    auto handle =
        ctx.load_texture("test:quadrants", quelm_gui::ColorImage::from_rgba_unmultiplied(2, 2, px),
                         {quelm_gui::TextureFilter::nearest, quelm_gui::TextureFilter::nearest});
    ctx.insert_temp(key, handle);
    return handle.id();
}

struct QuadCase {
    Vec2 centre;
    float angle = 0;
};
constexpr Vec2 k_quad_size{60, 40};
constexpr QuadCase k_quads[] = {
    {{60, 50}, 0.0f}, {{170, 50}, k_pi / 2}, {{280, 50}, k_pi / 6}, {{390, 50}, k_pi}};

constexpr Rect k_panel_rect{{20, 110}, {350, 310}};  // the panel's (0,0)..(330,200) pt
constexpr Vec2 k_pot{20 + 78.25f, 110 + 95};
constexpr float k_pot_value = 0.7f;  // turned 60 degrees clockwise
constexpr Vec2 k_toggle_up{20 + 162, 110 + 95};
constexpr Vec2 k_toggle_middle{20 + 314.5f, 110 + 95};
constexpr Vec2 k_pots_row[] = {{440, 205}, {540, 205}};
constexpr Color32 k_ring = Color32::from_rgb(0, 220, 255);

void draw_pot(const quelm_gui::Painter& p, const UiTextures& t, Vec2 c, float value) {
    const float a = value * 5.235988f - 2.617994f;
    // The link ring goes under every layer, as the pot registers it.
    p.circle_stroke(c, 31.25f, {1.5f, k_ring});
    paint_rotated_quad(p, c, {88.2f, 88.2f}, 0, t.pot_l1.id(), Color32::white);
    paint_rotated_quad(p, c, {88.2f, 88.2f}, 0, t.pot_l2.id(), Color32::white);
    paint_rotated_quad(p, c, {62.5f, 62.5f}, 0, t.pot_l3.id(), Color32::white);
    paint_rotated_quad(p, c, {57.5f, 57.5f}, 0, t.pot_l4.id(), Color32::white);
    paint_rotated_quad(p, c, {45.2f, 45.2f}, 0, t.pot_l5.id(), Color32::white);
    paint_rotated_quad(p, c, {88.2f, 88.2f}, a, t.pot_l8.id(), Color32::white);
}

TEST_P(AssetsScreenshot, TurnsQuadsAndDrawsThePotAndToggleImages) {
    const float scale = GetParam();
    const auto shot =
        capture(640, 330, scale, name("rotated_quads").c_str(), [](quelm_gui::Ui& ui) {
            const quelm_gui::Painter p = ui.painter();
            const quelm_gui::TextureId quadrants = quadrant_texture(ui.ctx());
            for (const QuadCase& q : k_quads) {
                paint_rotated_quad(p, q.centre, k_quad_size, q.angle, quadrants, Color32::white);
            }
            const auto t = UiTextures::load(ui.ctx(), "gyrastel:bg", panel_background_png());
            p.image(t->background.id(), k_panel_rect,
                    Rect{{0, 0}, {330.0f / 760.5f, 200.0f / 642.5f}}, Color32::white);
            draw_pot(p, *t, k_pot, k_pot_value);
            paint_rotated_quad(p, k_toggle_up, {49, 49}, 0, t->toggle_top.id(), Color32::white);
            paint_rotated_quad(p, k_toggle_middle, {49, 49}, 0, t->toggle_middle.id(),
                               Color32::white);
            draw_pot(p, *t, k_pots_row[0], 0.0f);
            draw_pot(p, *t, k_pots_row[1], 1.0f);
            paint_rotated_quad(p, {600, 205}, {49, 49}, 0, t->toggle_bottom.id(), Color32::white);
        });
    ASSERT_TRUE(shot) << "no Vulkan device";

    // Each quadrant's centre, (±15, ±10) in the unturned quad, lands at
    // centre + R(angle) · offset.
    struct Quadrant {
        float x, y;
        int r, g, b;
    };
    const Quadrant quadrants[] = {
        {-15, -10, 255, 0, 0}, {15, -10, 0, 200, 0}, {15, 10, 0, 0, 255}, {-15, 10, 255, 220, 0}};
    for (const QuadCase& q : k_quads) {
        for (const Quadrant& k : quadrants) {
            const float c = std::cos(q.angle);
            const float s = std::sin(q.angle);
            const Shot::Px px =
                shot->at(q.centre.x + k.x * c - k.y * s, q.centre.y + k.x * s + k.y * c);
            EXPECT_TRUE(near(px, k.r, k.g, k.b, 12))
                << "angle " << q.angle << " quadrant " << k.x << "," << k.y << ": " << px.r << ","
                << px.g << "," << px.b;
        }
    }
    // Outside the turned quad: the panel colour.
    EXPECT_TRUE(near(shot->at(170 + 25, 50), 43, 44, 43, 3));  // beyond the 40-point side
    EXPECT_TRUE(near(shot->at(60, 50 + 23), 43, 44, 43, 3));

    // The pot over the panel: the link ring shows where no layer covers it
    // (left and right of the pot), the index notch sits where the value
    // turned it, the cap is neutral satin metal, the read-out place is the
    // panel colour.
    for (const float angle : {0.0f, 0.5f * k_pi, k_pi, 1.5f * k_pi}) {
        // The most cyan pixel across the line's width: a layer over it
        // would darken or grey it.
        Shot::Px best{0, 0, 0};
        for (const float r : {30.75f, 31.25f, 31.75f}) {
            const Shot::Px px =
                shot->at(k_pot.x + r * std::sin(angle), k_pot.y - r * std::cos(angle));
            if (px.b - px.r > best.b - best.r) best = px;
        }
        EXPECT_TRUE(best.g - best.r > 110 && best.b - best.r > 140)
            << "ring at " << angle << ": " << best.r << "," << best.g << "," << best.b;
    }
    const float turned = k_pot_value * 5.235988f - 2.617994f;
    const Shot::Px notch =
        shot->at(k_pot.x + 27.9f * std::sin(turned), k_pot.y - 27.9f * std::cos(turned));
    EXPECT_GT(std::min({notch.r, notch.g, notch.b}), 150) << notch.r;
    const Shot::Px upright = shot->at(k_pot.x, k_pot.y - 27.9f);
    EXPECT_LT(std::max({upright.r, upright.g, upright.b}), 120);
    const Shot::Px cap = shot->at(k_pot.x + 6, k_pot.y + 6);
    EXPECT_LT(std::abs(cap.r - cap.b), 12);
    EXPECT_GT(cap.g, 60);
    EXPECT_LT(cap.g, 200);
    EXPECT_TRUE(near(shot->at(k_pot.x, k_pot.y - 44.5f), 43, 44, 43, 3));
    // The pots at the ends of travel: notch at -150 and +150 degrees.
    for (const auto& [centre, value] :
         {std::pair{k_pots_row[0], 0.0f}, std::pair{k_pots_row[1], 1.0f}}) {
        const float a = value * 5.235988f - 2.617994f;
        const Shot::Px n = shot->at(centre.x + 27.9f * std::sin(a), centre.y - 27.9f * std::cos(a));
        EXPECT_GT(std::min({n.r, n.g, n.b}), 150) << value;
    }
    // Toggles: the upper lever is chrome above the nut, the end-on one
    // leaves the space above clear; both show the ring band clear.
    EXPECT_GT(shot->lit(Rect{{k_toggle_up.x - 3, k_toggle_up.y - 16},
                             {k_toggle_up.x + 3, k_toggle_up.y - 14}},
                        150),
              0);
    EXPECT_TRUE(near(shot->at(k_toggle_middle.x, k_toggle_middle.y - 15), 43, 44, 43, 4));
    EXPECT_TRUE(near(shot->at(k_toggle_up.x + 20, k_toggle_up.y), 43, 44, 43, 4));
}

INSTANTIATE_TEST_SUITE_P(Scales, AssetsScreenshot, ::testing::Values(1.0f, 2.0f));

}  // namespace
