#pragma once
// Ui: the immediate-mode drawing and layout surface that widgets use.

#include <quelm-gui/fonts.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/id.hpp>
#include <quelm-gui/input.hpp>
#include <quelm-gui/mesh.hpp>
#include <quelm-gui/shape_cache.hpp>
#include <quelm-gui/visuals.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelm_gui {

class GuiContext;

enum class Align : std::uint8_t { min, center, max };

// Where an anchor sits on a laid-out box (x, y).
struct Align2 {
    Align x = Align::min;
    Align y = Align::min;
    static constexpr Align2 left_top() { return {Align::min, Align::min}; }
    static constexpr Align2 center_center() { return {Align::center, Align::center}; }
    static constexpr Align2 left_center() { return {Align::min, Align::center}; }
    static constexpr Align2 right_center() { return {Align::max, Align::center}; }
    static constexpr Align2 center_top() { return {Align::center, Align::min}; }
};

// A place kept in a painter's drawing order for a shape decided later in
// the same pass (a highlight ring that must sit under the widget's own
// layers). Empty until a painter from Ui::slot_painter draws into it;
// valid for the pass that reserved it only.
struct ShapeSlot {
    std::uint32_t index = 0xffffffffu;
    bool valid() const { return index != 0xffffffffu; }
};

// Draws shapes clipped to a rectangle. Colours premultiplied. A shape with
// a coordinate, size or stroke width that is not finite draws nothing, so
// no NaN or infinite vertex ever reaches the renderer.
class Painter {
public:
    Rect clip_rect() const { return clip_; }
    Painter with_clip_rect(Rect clip) const;

    void rect_filled(Rect rect, float rounding, Color32 fill) const;
    void rect_stroke(Rect rect, float rounding, Stroke stroke) const;
    void circle_filled(Vec2 center, float radius, Color32 fill) const;
    void circle_stroke(Vec2 center, float radius, Stroke stroke) const;
    void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
    // A closed polygon, convex, filled; an optional outline.
    void convex_polygon(const std::vector<Vec2>& points, Color32 fill, Stroke stroke) const;
    void polyline(const std::vector<Vec2>& points, Stroke stroke) const;
    // Text at `pos` anchored by `anchor`; answers the text's rectangle.
    Rect text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font,
              Color32 color) const;
    void image(TextureId texture, Rect rect, Rect uv, Color32 tint) const;
    // A mesh in points; texture id 0 means untextured (colours only).
    void add_mesh(const Mesh& mesh) const;
    // Reserves an empty shape at this point of the drawing order (see
    // ShapeSlot); the slot keeps this painter's clip rectangle.
    ShapeSlot add_placeholder() const;

    // The size `text` takes in `font`.
    Vec2 text_size(std::string_view text, const FontId& font) const;

    // Draws what `draw` (a callable taking this painter) paints, through
    // `cache`: when the cache holds a recording for `key` made under this
    // painter's clip and opacity, the draw list's current clip and texture
    // and the context's current fonts, its triangles are put in place and
    // `draw` is not called; otherwise `draw` runs and what it paints is
    // recorded. `key` must change with everything `draw` reads (positions,
    // values, texts, colours, textures). Reserve no shape slot inside.
    template <class Draw>
    void cached(ShapeCache& cache, std::uint64_t key, Draw&& draw) const {
        if (replay(cache, key)) return;
        const RecordStart start = begin_record();
        draw(*this);
        end_record(cache, key, start);
    }

    Painter(GuiContext* ctx, void* draw_list, Rect clip, float opacity = 1.0f)
        : ctx_(ctx), list_(draw_list), clip_(clip), opacity_(opacity) {}

private:
    // Where the draw list stood when a recording began.
    struct RecordStart {
        std::uint32_t vertices = 0;
        std::uint32_t indices = 0;
        std::uint32_t command = 0;
        std::uint32_t vertex_offset = 0;
        std::uint32_t vertex_index = 0;
        std::uint32_t slots = 0;
        Rect list_clip;
        TextureId list_texture;
    };
    bool replay(ShapeCache& cache, std::uint64_t key) const;
    RecordStart begin_record() const;
    void end_record(ShapeCache& cache, std::uint64_t key, const RecordStart& start) const;

    Color32 fade(Color32 c) const;
    GuiContext* ctx_;
    void* list_;
    Rect clip_;
    float opacity_;  // below 1 inside a disabled region
};

enum class Sense : std::uint8_t { hover, click, drag, click_and_drag };

// What the pointer did to an allocated rectangle in this pass.
struct Response {
    Id id;
    Rect rect;
    bool hovered = false;
    bool clicked = false;  // primary pressed and released over it
    bool secondary_clicked = false;
    bool double_clicked = false;
    bool pressed = false;  // primary went down over it in this pass
    bool is_pointer_button_down_on = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_released = false;  // a drag (drag_started earlier) ended in this pass
    // Pointer movement while dragged: this pass's movement, except on the
    // pass where a click-and-drag drag starts (the pointer travelled past
    // the drag threshold), where it is all the movement since the press, so
    // nothing moved before the threshold is lost.
    Vec2 drag_delta;
    // The primary button's successive click count of a click (2 for the
    // second click of a double-click); 0 when not clicked.
    std::uint32_t click_count = 0;
    // Where the pointer is while this widget is pressed, dragged or
    // clicked; empty otherwise or when the pointer is gone.
    std::optional<Vec2> interact_pointer_pos;
    bool changed = false;
};

// The font and colour a combo box shows its chosen text in.
struct ComboText {
    FontId font;
    Color32 color;
};

// The pointer, keys and text of the current pass.
// A number edited by dragging or by typing. A click without a drag opens
// a text field with the formatted value; Enter (or leaving the field)
// applies `parse`'s answer when it has one, Escape cancels.
struct DragValueOptions {
    double min = 0.0;
    double max = 1.0;
    double speed = 1.0;  // value change per point dragged
    float width = 60.0f;
    float text_size = 14.0f;
    std::function<std::string(double)> format;                     // empty: "{:.2f}"
    std::function<std::optional<double>(std::string_view)> parse;  // empty: typing is off
};

struct InputState {
    std::optional<Vec2> pointer_pos;
    Vec2 pointer_delta;
    bool down[k_pointer_button_count] = {};
    bool pressed[k_pointer_button_count] = {};
    bool released[k_pointer_button_count] = {};
    Vec2 scroll_delta;  // points
    Modifiers modifiers;
    double time = 0.0;
    float stable_dt = 1.0f / 60.0f;
    std::vector<Event> events;  // the events applied in this pass
    Rect screen_rect;
    bool key_pressed(Key key) const;
    bool any_down() const {
        for (const bool d : down) {
            if (d) return true;
        }
        return false;
    }
};

// A region of the pass: a maximum rectangle, a clip rectangle, a cursor
// that lays items out top-down or left-to-right, and its own copy of the
// visuals.
class Ui {
public:
    GuiContext& ctx() const { return *ctx_; }
    Id id() const { return id_; }
    Rect max_rect() const { return max_rect_; }
    Rect clip_rect() const { return clip_rect_; }
    void set_clip_rect(Rect clip) { clip_rect_ = clip; }
    // The rectangle still free for layout.
    Rect available_rect() const;
    Vec2 cursor() const { return cursor_; }
    Rect min_rect() const { return used_; }

    const Visuals& visuals() const { return visuals_; }
    Visuals& visuals_mut() { return visuals_; }
    const Spacing& spacing() const;

    Painter painter() const;
    const InputState& input() const;

    // Reserves a rectangle of `size` at the cursor and advances it.
    Rect allocate_space(Vec2 size);
    Response allocate_rect(Rect rect, Sense sense);
    Response allocate_response(Vec2 size, Sense sense);
    // Senses the pointer over `rect` (clipped). Where rectangles overlap the
    // one placed last (drawn on top) wins the hover and the press, judged
    // against the rectangles of the previous pass. Sense::drag starts a drag
    // at the press; Sense::click_and_drag starts one once the pointer has
    // travelled past the drag threshold and otherwise reports a click.
    Response interact(Rect rect, Id id, Sense sense);
    // Whether the pointer is over `rect` and inside the clip.
    bool rect_contains_pointer(Rect rect) const;

    // A child region with its own rectangle, clipped to clip ∩ rect.
    Ui child_ui(Rect max_rect, Id salt) const;
    // Lays `contents` out left to right in a child at the cursor.
    void horizontal(const std::function<void(Ui&)>& contents);
    // A row `height` points high at the cursor, left to right, each item
    // centred vertically in it (items taller than the row start at its top).
    void horizontal_centered(float height, const std::function<void(Ui&)>& contents);

    // A painter that draws into `slot` (reserved in this pass by
    // Painter::add_placeholder), clipped to the slot's rectangle; what it
    // draws replaces anything drawn into the slot before. An invalid or
    // stale slot gives a painter that draws nothing.
    Painter slot_painter(ShapeSlot slot) const;

    // Text laid out at the cursor with the body font.
    Response label(std::string_view text);
    // Text at the cursor in a chosen font and colour.
    Response label_styled(std::string_view text, const FontId& font, Color32 color);

    // Panels of the root UI: a strip across the top of `height` points and
    // the area below it.
    struct Frame {
        float inner_margin = 0.0f;
        Color32 fill = Color32::transparent;
        Stroke stroke;
    };
    void top_panel(Id id, float height, const Frame& frame,
                   const std::function<void(Ui&)>& contents);
    void central_panel(const Frame& frame, const std::function<void(Ui&)>& contents);
    // A framed group at the cursor.
    void frame(const Frame& frame, const std::function<void(Ui&)>& contents);

    // Stock widgets at the cursor, drawn in the toolkit's look under the
    // visuals. Whether any part of `rect` can show (inside the clip).
    bool is_rect_visible(Rect rect) const;
    void add_space(float amount);
    // A horizontal (top-down layout) or vertical rule with 6 points of room.
    void separator();
    Response button(std::string_view text);
    Response selectable(bool selected, std::string_view text);
    // The same with its text in `text_color` (a strong entry of a list).
    Response selectable(bool selected, std::string_view text, Color32 text_color);
    // A checkbox with its text; `changed` (and `value` flipped) when clicked.
    Response checkbox(bool& value, std::string_view text);
    // Makes this region (and a popup around it) at least `width` points wide.
    void set_min_width(float width);
    // A combo box `width` points wide showing `shown`; while its list is
    // open, `contents` fills it (selectables close it when clicked).
    // A dragged or typed number (see DragValueOptions); `changed` when
    // `value` changed in this pass.
    Response drag_value(Id id, double& value, const DragValueOptions& options);
    // With `shown_text`, the box shows `shown` in that font and colour
    // (left-aligned, vertically centred) instead of the body text; the
    // list keeps the body text.
    Response combo_box(Id id, float width, std::string_view shown,
                       const std::function<void(Ui&)>& contents,
                       const ComboText* shown_text = nullptr);
    // A popup opened by a secondary click on `response`'s rectangle;
    // `contents` fills it while it is open.
    void context_menu(const Response& response, Id popup, const std::function<void(Ui&)>& contents);
    // Closes the popup whose contents are running.
    void close_popup();
    // Text next to the pointer while `response` is hovered.
    void tooltip(const Response& response, std::string_view text);
    // `contents` dimmed by the disabled opacity and not interactive when
    // `enabled` is false.
    void enabled_scope(bool enabled, const std::function<void(Ui&)>& contents);
    bool enabled() const { return enabled_; }

    enum class Direction : std::uint8_t { top_down, left_to_right };
    Ui(GuiContext* ctx, Id id, Rect max_rect, Rect clip, Visuals visuals, Direction dir);

private:
    GuiContext* ctx_;
    Id id_;
    Rect max_rect_;
    Rect clip_rect_;
    Visuals visuals_;
    Direction dir_;
    Vec2 cursor_;
    Rect used_;
    std::uint64_t child_counter_ = 0;
    bool enabled_ = true;
    float row_height_ = 0.0f;  // > 0: items centred vertically in a row this high

    Response stock_item_response(Id id) const;
    void note_extent(Vec2 corner) const;
    void advance_past_stock_item();
    // A clickable stock item at the cursor: draw(label) draws it and says
    // whether it was clicked. (Defined where it is used.)
    template <class Draw>
    Response stock_click(std::string_view text, Draw&& draw);
};

}  // namespace quelm_gui
