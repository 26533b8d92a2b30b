/*
 * Lays out parameter sections as stacked rows with a left cell, a centred label and a right cell,
 * and supplies the drop-downs and sliders that go into the cells. SectionLayout keeps its own y
 * position: title and three_cells each take a row from it, and finish, called last, reserves the
 * whole height in the parent region. The drop-downs write through edit_once unless the caller
 * supplies a click handler, and leave their rectangles in the GUI context for last_dropdown.
 */
#include "gui/section_rows.hpp"

#include "gui/edit_gesture.hpp"
#include "gui/row_layout.hpp"
#include "gui/text_styles.hpp"

#include <quelm-params/saturating_round.hpp>
#include <velmora-gui/stereo_link.hpp>

#include <algorithm>
#include <cmath>

namespace gyrastel {

namespace {

constexpr float k_side_max = 62.0f;
constexpr float k_centre_reserve = 46.0f;
constexpr float k_centre_min = 40.0f;
constexpr float k_title_height = 18.0f;  // the toolkit's interactive height
constexpr std::size_t k_mod_mode_count = 6;
constexpr float k_mod_mode_tolerance = 0.08f;

// Kept apart from the combo box's own id, which is made from the salt alone.
quelm_gui::Id record_id(std::string_view salt) {
    return quelm_gui::Id::from_text("gyrastel:dropdown_record").with(salt);
}

}  // namespace

DropdownRecord last_dropdown(quelm_gui::GuiContext& gui, std::string_view salt) {
    const DropdownRecord* r = gui.temp<DropdownRecord>(record_id(salt));
    return r ? *r : DropdownRecord{};
}

SectionWidths section_widths(float width) noexcept {
    SectionWidths w;
    // A width of 178 gives sides of 62 and a centre of 54. Below 170 the sides give way first: 150
    // gives 52 each, and the centre stays at 46.
    w.side = std::min((width - k_centre_reserve) / 2.0f, k_side_max);
    w.centre = std::max(width - 2.0f * w.side, k_centre_min);
    return w;
}

ModMode mod_mode_from_normalized(double normalized) noexcept {
    // The six modes lie 0.2 apart, so 0.4 gives index 2. A value of 1.2 gives 6, which is past the
    // last mode and reads as Off.
    const auto i = quelm_params::round_saturate<std::uint32_t>(5.0 * normalized);
    return i < k_mod_mode_count ? static_cast<ModMode>(i) : ModMode::Off;
}

quelm_gui::Color32 strong_text(const EditorTheme& theme) noexcept {
    return theme.visuals.widgets.active.fg_stroke.color;
}

SectionLayout::SectionLayout(quelm_gui::Ui& ui, const PanelContext& ctx)
    : ui_(ui),
      ctx_(ctx),
      y_(ui.cursor().y),
      width_(ui.max_rect().width()),
      widths_(section_widths(width_)) {}

// Moves only the layout's own y; the parent's cursor stays put until finish. The id counts the
// rows taken so far, so leaving out a row in one frame changes the ids of those after it.
quelm_gui::Ui SectionLayout::row(float height) {
    const quelm_gui::Rect r{{ui_.max_rect().min.x, y_},
                            {ui_.max_rect().min.x + width_, y_ + height}};
    y_ = r.max.y + k_section_item_spacing;
    return ui_.child_ui(r, ui_.id().with("section_row").with(++rows_));
}

void SectionLayout::title(std::string_view text) {
    quelm_gui::Ui r = row(k_title_height);
    const quelm_gui::FontId font{k_section_title_size, section_title_family(r, ctx_.theme)};
    RowLayout line(r, r.max_rect().min, k_title_height, 0.0f);
    quelm_gui::Ui cell = line.item(r.painter().text_size(text, font));
    cell.label_styled(text, font, ctx_.theme.visuals.text_color());
}

void SectionLayout::three_cells(std::string_view label, std::string_view tip,
                                const std::function<void(quelm_gui::Ui&)>& left,
                                const std::function<void(quelm_gui::Ui&)>& right) {
    quelm_gui::Ui r = row(k_section_cell_height);
    const quelm_gui::Rect area = r.max_rect();
    last_row_ = area;
    const float item_top = area.min.y + (k_section_cell_height - k_dropdown_height) * 0.5f;
    const auto side_cell = [&](float x, std::uint64_t salt) {
        const quelm_gui::Rect c =
            quelm_gui::Rect::from_min_size({x, item_top}, {widths_.side, k_dropdown_height});
        quelm_gui::Ui cell = r.child_ui(c, r.id().with(salt));
        // Clipped to the whole row rather than the cell, so a widget that slightly overruns its
        // cell is not cut at the edge.
        cell.set_clip_rect(r.clip_rect().intersect(area));
        return cell;
    };
    quelm_gui::Ui l = side_cell(area.min.x, 1);
    left(l);

    const quelm_gui::Rect centre = quelm_gui::Rect::from_min_size(
        {area.min.x + widths_.side, area.min.y}, {widths_.centre, k_section_cell_height});
    const quelm_gui::FontId font{k_row_label_size, quelm_gui::FontFamily::proportional()};
    // The label is clipped to the centre, so a long one cannot run into the side cells.
    r.painter()
        .with_clip_rect(r.clip_rect().intersect(centre))
        .text(centre.center(), quelm_gui::Align2::center_center(), label, font,
              strong_text(ctx_.theme));
    // Hover only, for the tooltip; the label takes no clicks.
    const quelm_gui::Response hover =
        r.interact(centre, r.id().with(label), quelm_gui::Sense::hover);
    r.tooltip(hover, tip);

    quelm_gui::Ui rt = side_cell(centre.max.x, 2);
    right(rt);
}

void SectionLayout::finish() {
    const quelm_gui::Vec2 c = ui_.cursor();
    // Takes off the spacing that row added after the last row. With no rows at all the result
    // would be negative, hence the clamp.
    ui_.allocate_space({width_, std::max(y_ - k_section_item_spacing - c.y, 0.0f)});
}

quelm_gui::Response section_dropdown(quelm_gui::Ui& cell, const PanelContext& ctx, float width,
                                     std::span<const DropdownEntry> entries,
                                     const DropdownSpec& spec) {
    DropdownRecord& record = cell.ctx().temp_or_insert(record_id(spec.salt), DropdownRecord{});
    // Emptied on each call, so rectangles from an earlier open list do not linger when the list is
    // not drawn this frame.
    record.entries.clear();
    record.time = cell.input().time;
    // The shown text in the drop-down style: size 10, strong for common
    // divisions.
    const quelm_gui::ComboText shown{
        {k_dropdown_text_size, quelm_gui::FontFamily::proportional()},
        spec.shown_strong ? strong_text(ctx.theme) : ctx.theme.visuals.text_color()};
    const quelm_gui::Response r = cell.combo_box(
        quelm_gui::Id::from_text(spec.salt), width, spec.shown,
        [&](quelm_gui::Ui& list) {
            record.entries.reserve(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // `selected` and `strong` are optional; an entry without them is drawn plain and
                // unmarked.
                const bool selected = spec.selected && spec.selected(i);
                const bool strong = spec.strong && spec.strong(i);
                const quelm_gui::Response e =
                    strong ? list.selectable(selected, entries[i].label, strong_text(ctx.theme))
                           : list.selectable(selected, entries[i].label);
                record.entries.push_back(e.rect);
                if (e.clicked) {
                    // A handler replaces the default edit, so it has to write the parameter itself
                    // if that is wanted.
                    if (spec.on_click) {
                        spec.on_click(i);
                    } else {
                        edit_once(ctx.editor, spec.param_id, entries[i].normalized);
                    }
                }
            }
        },
        &shown);
    record.box = r.rect;
    // The menu is tied to `param_id` even when a handler takes the clicks, so the id must be set
    // in either case.
    velmora_gui::attach_link_menu(cell, r, ctx.editor, ctx.links, spec.param_id);
    return r;
}

quelm_gui::Response mod_mode_dropdown(quelm_gui::Ui& cell, const PanelContext& ctx, float width,
                                      std::string_view salt, std::uint32_t param_id,
                                      double normalized) {
    static constexpr DropdownEntry k_entries[k_mod_mode_count] = {
        {k_feedback_delay_mode_labels[0], 0.0}, {k_feedback_delay_mode_labels[1], 0.2},
        {k_feedback_delay_mode_labels[2], 0.4}, {k_feedback_delay_mode_labels[3], 0.6},
        {k_feedback_delay_mode_labels[4], 0.8}, {k_feedback_delay_mode_labels[5], 1.0}};
    const auto current = static_cast<float>(normalized);
    DropdownSpec spec;
    spec.salt = salt;
    spec.param_id = param_id;
    spec.shown = k_feedback_delay_mode_labels[static_cast<std::size_t>(
        mod_mode_from_normalized(normalized))];
    // Captures `current` by reference, which is fine because section_dropdown runs before this
    // function returns.
    spec.selected = [&](std::size_t i) {
        // The tolerance is under half the 0.2 step, so at most one entry is marked. A value of
        // 0.45 marks entry 2, while 0.3 is 0.1 away from both neighbours and marks none, though
        // the box still shows the nearest mode's label.
        return std::fabs(current - static_cast<float>(i) / 5.0f) < k_mod_mode_tolerance;
    };
    return section_dropdown(cell, ctx, width, k_entries, spec);
}

void section_slider(quelm_gui::Ui& cell, const PanelContext& ctx, float width, std::uint32_t id,
                    float min, float max) {
    velmora_gui::ParamSlider::show(cell, ctx.editor, ctx.links, id, min, max, width,
                                   k_slider_text_size);
}

}  // namespace gyrastel
