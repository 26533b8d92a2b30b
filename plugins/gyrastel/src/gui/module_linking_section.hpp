#pragma once

#include "gui/panel_context.hpp"

#include <quelm-gui/ui.hpp>
#include <velmora-gui/stereo_link.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gyrastel {

// The column's layout numbers, for the panel and its probes.
struct ModuleLinkingLayout {
    static constexpr float k_title_height = 18.0f;
    static constexpr float k_after_title = 3.0f;
    static constexpr float k_button_gap = 3.0f;
    static constexpr float k_after_buttons = 4.0f;
    static constexpr float k_separator_room = 6.0f;
    static constexpr float k_after_separator = 2.0f;
    static constexpr float k_scroll_reserve = 8.0f;
    static constexpr float k_scroll_min = 52.0f;
    static constexpr float k_cell_gap_x = 6.0f;
    static constexpr float k_cell_gap_y = 3.0f;
    static constexpr float k_row_height = 18.0f;
    static constexpr float k_check_box = 14.0f;
    static constexpr float k_check_text_gap = 4.0f;
    static constexpr float k_toggle_space = 2.0f;
    static constexpr float k_header_size = 10.5f;
    static constexpr float k_row_name_size = 11.0f;
    static constexpr std::uint8_t k_header_rgb[3] = {130, 180, 230};
};

// The header of a link group: "-- {GROUP} --" with ASCII letters upper-cased,
// except "-- Feedback Delay --", which keeps its case.
// [any-thread] & !realtime
std::string link_group_header(std::string_view group);

// The link mode buttons' pattern: the link ids that are on, in table
// order, kept in the GUI context's temporary memory under the link memory
// key (another type than the sync state's). Empty when none is stored.
// [main-thread]
std::vector<std::uint32_t> stored_link_pattern(quelm_gui::GuiContext& gui);

// What the grid drew in the last frame: one entry per grid row (group
// headers and pairs), its rectangle in the scrolled region and, for pairs,
// the two boxes.
struct LinkGridRow {
    bool header = false;
    std::size_t table_row = 0;  // for pairs
    quelm_gui::Rect rect;
    quelm_gui::Rect left_box;
    quelm_gui::Rect right_box;
};
// [main-thread]
std::vector<LinkGridRow> last_link_grid(quelm_gui::GuiContext& gui);
// The three mode buttons' rectangles of the last frame (Linked, Adjustable,
// Unlinked).
// [main-thread]
std::array<quelm_gui::Rect, 3> last_mode_buttons(quelm_gui::GuiContext& gui);

// The link mode buttons over `mode` (the local copy): a click rewrites the
// link switches for the chosen mode and changes `mode`; answers whether one
// was clicked.
// [main-thread]
bool link_mode_buttons(quelm_gui::Ui& ui, const PanelContext& ctx,
                       std::span<const velmora_gui::LinkRow> table, velmora_gui::LinkMode& mode);

// The module linking column: the first column of the body, inside a group
// frame 190 wide headed "MODULE LINKING": the global link mode and the
// grid of the 41 link switches. `rect` is the frame's inner area (178 x
// 272); the column lays itself out in `ui`, whose maximum rectangle it is.
// [main-thread]
void module_linking_section(quelm_gui::Ui& ui, quelm_gui::Rect rect, const PanelContext& ctx);

}  // namespace gyrastel
