/*
 * Draws a fixed scene whose colours and positions the screenshot tests probe. The first pass in a
 * context installs the fonts and uploads the checker texture, keeping both a flag and the texture
 * handle in that context's temporary storage; later passes find them there and only paint. A test
 * can add its own drawing and read how many passes have run.
 */
#pragma once

// A small known editor UI for the drawing tests: filled rectangles (one
// opaque, one translucent to show premultiplied blending), a 2 x 2 checker
// texture, and text in two font families.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>
#include <quelm-imvex/editor_ui.hpp>
#include <quelm-imvex/font.hpp>

#include "test_support.hpp"

#include <functional>

namespace quelm_imvex_test {

// Positions are in points, before scaling. The screenshot probes repeat them as plain numbers, so
// moving a shape means changing those too.
inline constexpr quelm_gui::Rect k_red_rect{{10, 10}, {60, 40}};
inline constexpr quelm_gui::Rect k_green_rect{{70, 10}, {120, 40}};
inline constexpr quelm_gui::Rect k_texture_rect{{130, 10}, {170, 50}};
inline constexpr quelm_gui::Vec2 k_text_pos{10, 60};
inline constexpr quelm_gui::Vec2 k_mono_pos{10, 95};
inline constexpr float k_text_size = 24.0f;

class TestUi : public quelm_imvex::EditorUi {
public:
    // Empty unless a test sets it.
    std::function<void(quelm_gui::Ui&)> extra;  // more contents for a test
    int passes = 0;

    void ui(quelm_gui::Ui& root, const quelm_core::EditorContext&) override {
        using namespace quelm_gui;
        // Counted before anything is drawn, so the added contents see 3 during the third pass.
        ++passes;
        GuiContext& ctx = root.ctx();
        // Install a second family once per context, as a widget kit does.
        const Id fonts_flag = Id::from_text("test:fonts");
        if (!ctx.temp<bool>(fonts_flag)) {
            FontDefinitions defs = quelm_imvex::editor_font_definitions(test_font_bytes());
            // The second family uses the built-in font, so the two text lines do not share a
            // typeface.
            defs.families[FontFamily::named("mono")] = {k_builtin_font_name};
            ctx.set_fonts(defs);
            ctx.insert_temp(fonts_flag, true);
        }
        const Id tex_id = Id::from_text("test:checker");
        if (!ctx.temp<TextureHandle>(tex_id)) {
            // Four RGBA pixels, row by row: blue, white, then white, blue.
            const std::uint8_t px[16] = {0,   0,   255, 255, 255, 255, 255, 255,
                                         255, 255, 255, 255, 0,   0,   255, 255};
            // Each pixel is stretched over 20 x 20 points; linear filtering would blur the cells
            // into each other.
            TextureOptions nearest{TextureFilter::nearest, TextureFilter::nearest};
            ctx.insert_temp(
                tex_id,
                ctx.load_texture("checker", ColorImage::from_rgba_unmultiplied(2, 2, px), nearest));
        }
        const Painter p = root.painter();
        p.rect_filled(k_red_rect, 0.0f, Color32::from_rgb(255, 0, 0));
        // Given with straight alpha; premultiplied it is (0, 128, 0, 128), the value the blending
        // probe reckons with.
        p.rect_filled(k_green_rect, 0.0f, Color32::from_rgba_unmultiplied(0, 255, 0, 128));
        p.image(ctx.temp<TextureHandle>(tex_id)->id(), k_texture_rect, Rect{{0, 0}, {1, 1}},
                Color32::white);
        p.text(k_text_pos, Align2::left_top(), "Hello",
               FontId{k_text_size, FontFamily::proportional()}, Color32::white);
        p.text(k_mono_pos, Align2::left_top(), "Hello",
               FontId{k_text_size, FontFamily::named("mono")}, Color32::from_rgb(255, 255, 0));
        // Runs last, so it paints over the fixed scene.
        if (extra) extra(root);
    }
};

}  // namespace quelm_imvex_test
