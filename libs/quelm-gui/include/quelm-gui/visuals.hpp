#pragma once
// Visuals: the toolkit's colours, strokes and widget looks (the theme).

#include <quelm-gui/color.hpp>

#include <optional>

namespace quelm_gui {

struct Stroke {
    float width = 0.0f;
    Color32 color = Color32::transparent;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// How a widget in one interaction state looks.
struct WidgetVisuals {
    Color32 bg_fill;
    Color32 weak_bg_fill;
    Stroke bg_stroke;
    float rounding = 2.0f;
    Stroke fg_stroke;
    float expansion = 0.0f;
};

struct Widgets {
    WidgetVisuals noninteractive;
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;
    WidgetVisuals open;
};

struct Selection {
    Color32 bg_fill;
    Stroke stroke;
};

// The GUI's colour and stroke roles. All colours premultiplied.
struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    Widgets widgets;
    Selection selection;
    Color32 hyperlink_color;
    Color32 faint_bg_color;
    Color32 extreme_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    float window_rounding = 6.0f;
    Color32 window_fill;
    Stroke window_stroke;
    Color32 panel_fill;

    // The toolkit's dark visuals.
    static Visuals dark();
    // The text colour in effect (the override when set).
    Color32 text_color() const;
};

// Layout distances, in points. One documented table of the toolkit's
// defaults: item spacing 8 x 3, button padding 4 x 1, interactive widget
// height 18, body text 14 pt, disabled widgets at 50 % opacity.
struct Spacing {
    float item_spacing_x = 8.0f;
    float item_spacing_y = 3.0f;
    float button_padding_x = 4.0f;
    float button_padding_y = 1.0f;
    float interact_height = 18.0f;
    float body_text_size = 14.0f;
    float disabled_opacity = 0.5f;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

}  // namespace quelm_gui
