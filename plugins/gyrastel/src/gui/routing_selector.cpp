/*
 * Draws the two rows of choices for the stereo mode and the filter input, and writes a click
 * straight to the host as one edit. routing_selector reads the current parameters once, then
 * passes each option to choice with its selected state and the normalized value it stands for. No
 * state is kept here, so the rows show whatever the parameters hold in that frame.
 */
#include "gui/routing_selector.hpp"

#include "gui/edit_gesture.hpp"
#include "gui/row_layout.hpp"
#include "gui/text_styles.hpp"

namespace gyrastel {

namespace {

constexpr float k_space_after_title = 4.0f;
constexpr float k_space_between_rows = 2.0f;
constexpr float k_mode_gap = 4.0f;
constexpr float k_input_gap = 3.0f;
constexpr float k_mono_text_size = 10.0f;

// A label or selectable of the row, sized by its text in `font`.
quelm_gui::Vec2 item_size(const quelm_gui::Ui& ui, std::string_view text,
                          const quelm_gui::FontId& font) {
    // Only the width comes from the text; the height is the row's own, so RowLayout's centring
    // adds no offset.
    return {ui.painter().text_size(text, font).x, ui.spacing().interact_height};
}
quelm_gui::Vec2 item_size(const quelm_gui::Ui& ui, std::string_view text, float size) {
    return item_size(ui, text, {size, quelm_gui::FontFamily::proportional()});
}

// A selectable whose click is one edit gesture writing `normalized`.
void choice(RowLayout& row, const quelm_gui::Ui& ui, const PanelContext& ctx, std::string_view text,
            bool selected, std::uint32_t id, double normalized) {
    quelm_gui::Ui cell = row.item(item_size(ui, text, ui.spacing().body_text_size));
    // A click on the option already selected writes its value again.
    if (cell.selectable(selected, text).clicked) edit_once(ctx.editor, id, normalized);
}

}  // namespace

void routing_selector(quelm_gui::Ui& ui, const PanelContext& ctx) {
    const bool mono = ctx.mono_bus();
    const bool sum_diff = ctx.params.routing_mode.index() == 1;
    const bool external = ctx.params.sidechain_feed_source.index() == 1;
    const std::uint32_t routing_id = ctx.params.routing_mode.info().id;
    const std::uint32_t feed_id = ctx.params.sidechain_feed_source.info().id;
    const float body = ui.spacing().body_text_size;
    const float row_h = ui.spacing().interact_height;

    section_title(ui, "ROUTING & SCH", ctx.theme);
    ui.add_space(k_space_after_title);

    ui.enabled_scope(!mono, [&](quelm_gui::Ui& scope) {
        const quelm_gui::Rect r = scope.allocate_space({scope.available_rect().width(), row_h});
        RowLayout row(scope, r.min, row_h, k_mode_gap);
        row.item(item_size(scope, "Mode:", body)).label("Mode:");
        // On a mono bus neither option is marked, whatever the parameter holds, and "(Mono)"
        // follows them. The stored mode is not touched, so it shows again once the bus is stereo.
        choice(row, scope, ctx, "Stereo", !mono && !sum_diff, routing_id, 0.0);
        choice(row, scope, ctx, "Sum/Diff", !mono && sum_diff, routing_id, 1.0);
        if (mono) {
            const quelm_gui::FontId italics = italic_font(k_mono_text_size);
            row.item(item_size(scope, "(Mono)", italics))
                .label_styled("(Mono)", italics, ctx.theme.weak_text);
        }
    });
    ui.add_space(k_space_between_rows);

    // This row lies outside the disabled scope, so the filter input can still be chosen on a mono
    // bus.
    const quelm_gui::Rect r = ui.allocate_space({ui.available_rect().width(), row_h});
    RowLayout row(ui, r.min, row_h, k_input_gap);
    row.item(item_size(ui, "Flt in:", body)).label("Flt in:");
    choice(row, ui, ctx, "Wet/FeedB", !external, feed_id, 0.0);
    choice(row, ui, ctx, "Ext/SideCh", external, feed_id, 1.0);
}

}  // namespace gyrastel
