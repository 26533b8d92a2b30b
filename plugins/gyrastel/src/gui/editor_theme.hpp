#pragma once
// The editor's theme table: the toolkit roles the panels draw with, the
// layout distances the design leaves to the toolkit, and the editor's own
// fills and indicator colours. Panels take every colour from here.

#include <quelm-gui/color.hpp>
#include <quelm-gui/visuals.hpp>

#include <cstdint>

namespace gyrastel {

struct EditorTheme {
    // The toolkit's dark theme with the editor's roles: text (230, 230,
    // 235); non-interactive widgets stroke 1.0 (140, 140, 153) on (46, 46,
    // 56); inactive 1.0 (230, 230, 235) on (64, 64, 77); hovered 1.5 white
    // on (77, 77, 92); active 1.0 white on the accent (77, 153, 242);
    // selection stroke 1.0 accent over 40 % of the accent (linear,
    // premultiplied); faint background (46, 46, 56), extreme (20, 20, 26),
    // window (46, 46, 56), panel (31, 31, 36). Weak fills keep the dark
    // theme's.
    quelm_gui::Visuals visuals;

    // The toolkit defaults the design does not give, in one place:
    //   item spacing 8 x 3, button padding 4 x 1, interactive height 18,
    //   body text 12.5 pt, disabled regions at 50 % opacity.
    quelm_gui::Spacing spacing;
    // Weak text (hints, "(Mono)", "---"): the non-interactive foreground.
    quelm_gui::Color32 weak_text;
    // Outlines of group frames, separators and grids: the non-interactive
    // background stroke of the dark theme, (60, 60, 60).
    quelm_gui::Stroke outline;

    // Root panels.
    quelm_gui::Color32 header_fill;   // (20, 20, 26)
    quelm_gui::Color32 central_fill;  // (26, 26, 26)
    quelm_gui::Color32 body_fill;     // (43, 44, 43), also the read-out boxes
    // Header labels and drop-down texts, and the title.
    quelm_gui::Color32 header_text;  // (191, 191, 200)
    float header_text_size = 11.0f;  // 11
    float title_text_size = 14.0f;   // 14
    // Section titles ("ROUTING & SCH", ...), in the family named here when
    // the fonts hold it.
    const char* section_title_family = "Roboto Bold";
    float section_title_size = 11.0f;

    // Gain-reduction ladder and clip indicators.
    quelm_gui::Color32 led_reduction;  // (0, 160, 255)
    quelm_gui::Color32 led_boost;      // (255, 91, 0)
    quelm_gui::Color32 led_divider;    // premultiplied (150, 150, 150, 150)
    std::uint8_t led_glow_alpha = 38;  // unmultiplied
    quelm_gui::Color32 clip_arrow;     // (255, 173, 0)
};

// The one theme of the editor.
// [any-thread]
const EditorTheme& editor_theme();

}  // namespace gyrastel
