#pragma once
// The row pattern the feedback delay and filter modulation sections share:
// a title, three-cell rows (the left module's control, a centre label, the
// right module's control) placed down the section with the section's own
// item spacing, drop-downs of a parameter's entries with the link menu,
// and the six-valued modulation-source modes both sections edit.

#include "gui/panel_context.hpp"

#include <gyrastel/gyrastel_modes.hpp>
#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace gyrastel {

// The widths of a three-cell row in a section `width` points wide.
struct SectionWidths {
    float side = 0.0f;    // min((W - 46) / 2, 62)
    float centre = 0.0f;  // max(W - 2 side, 40)
};
// [any-thread]
SectionWidths section_widths(float width) noexcept;

inline constexpr float k_section_cell_height = 20.0f;
inline constexpr float k_section_item_spacing = 1.0f;
inline constexpr float k_section_title_size = 11.0f;
inline constexpr float k_row_label_size = 10.5f;
inline constexpr float k_dropdown_text_size = 10.0f;
inline constexpr float k_dropdown_height = 18.0f;
inline constexpr float k_slider_text_size = 10.0f;

// A six-valued mode parameter (Off, Manual, Crest, Peak, RMS, Envelope)
// from its normalized value: round(5 v) half away from zero, saturated;
// 6 or more (and NaN) reads Off.
// [any-thread]
ModMode mod_mode_from_normalized(double normalized) noexcept;

// Lays a section out top-down from the top of `ui`'s region: every item is
// followed by the section's item spacing of 1; spaces add without it.
class SectionLayout {
public:
    SectionLayout(quelm_gui::Ui& ui, const PanelContext& ctx);

    float width() const { return width_; }
    const SectionWidths& widths() const { return widths_; }
    quelm_gui::Ui& ui() { return ui_; }
    const PanelContext& ctx() const { return ctx_; }

    void space(float amount) { y_ += amount; }
    // The title row ("WET FEEDBACK DELAY"), the toolkit's interactive
    // height, in the title family at size 11.
    void title(std::string_view text);
    // A full-width region `height` high at the cursor; the cursor passes it.
    quelm_gui::Ui row(float height);
    // A three-cell row: `left` and `right` fill the side cells (contents
    // left to right, vertically centred), the centre holds `label` with
    // `tip`.
    void three_cells(std::string_view label, std::string_view tip,
                     const std::function<void(quelm_gui::Ui&)>& left,
                     const std::function<void(quelm_gui::Ui&)>& right);
    // Reserves everything laid out so far in `ui` (the group frame around
    // the section measures it).
    void finish();

    // The rectangles of the last three-cell row (for tests and readers).
    quelm_gui::Rect last_row() const { return last_row_; }
    float cursor_y() const { return y_; }

private:
    quelm_gui::Ui& ui_;
    const PanelContext& ctx_;
    float y_;
    float width_;
    SectionWidths widths_;
    std::uint64_t rows_ = 0;
    quelm_gui::Rect last_row_;
};

// One entry of a drop-down.
struct DropdownEntry {
    std::string_view label;
    double normalized = 0.0;  // written by a click, one edit gesture
};

// What a drop-down shows and how it decides the selected entry.
struct DropdownSpec {
    std::string_view salt;  // "fdbk_mode_l_combo"
    std::uint32_t param_id = 0;
    std::string_view shown;
    bool shown_strong = false;
    // Entry i is shown selected when this holds for it.
    std::function<bool(std::size_t)> selected;
    // Entry i is drawn strong (common divisions).
    std::function<bool(std::size_t)> strong;
    // A click on entry i: the default writes entries[i].normalized to
    // param_id in one gesture.
    std::function<void(std::size_t)> on_click;
};

// A drop-down in `cell`, the side width wide, with its parameter's link
// menu; answers the box's response.
// [main-thread]
quelm_gui::Response section_dropdown(quelm_gui::Ui& cell, const PanelContext& ctx, float width,
                                     std::span<const DropdownEntry> entries,
                                     const DropdownSpec& spec);

// Where a drop-down sat in the last frame: its box and, while its list was
// open, every entry's rectangle (for tests driving real pointer input).
struct DropdownRecord {
    quelm_gui::Rect box;
    std::vector<quelm_gui::Rect> entries;
    double time = -1.0;  // the input time of the pass that drew it
};
// [main-thread]
DropdownRecord last_dropdown(quelm_gui::GuiContext& gui, std::string_view salt);

// The six mode entries (i / 5) of a modulation-source drop-down, selected
// within 0.08 of the normalized value (single precision).
// [main-thread]
quelm_gui::Response mod_mode_dropdown(quelm_gui::Ui& cell, const PanelContext& ctx, float width,
                                      std::string_view salt, std::uint32_t param_id,
                                      double normalized);

// A percentage slider of the side width over a display range.
// [main-thread]
void section_slider(quelm_gui::Ui& cell, const PanelContext& ctx, float width, std::uint32_t id,
                    float min, float max);

// The strong text colour (the active widgets' foreground).
// [any-thread]
quelm_gui::Color32 strong_text(const EditorTheme& theme) noexcept;

}  // namespace gyrastel
