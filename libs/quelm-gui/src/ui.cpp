/*
 * Draws shapes and text into the library's draw lists and lays out nested regions that answer the
 * pointer. A Painter shape method checks its input, opens a ClipScope, fades the colour through a
 * ShapeColor, then calls the matching draw-list function. A Ui places items at a cursor, grows the
 * used rectangle that its parent later reads as its size, and hands out painters for the current
 * window's list. Pointer state outlives a pass in the context's impl object and in the library's
 * active id, both keyed by ids, so an item needs the same id from one pass to the next.
 */
#include "gui_context_impl.hpp"

#include <imgui_internal.h>

#include <cmath>

namespace quelm_gui {

namespace {

// Painters hold their list as an untyped pointer, so this cast is valid only for a pointer that
// began as an ImDrawList.
ImDrawList* dl(void* p) {
    return static_cast<ImDrawList*>(p);
}

// Touching edges count as inside. A NaN coordinate makes a comparison false, so such a rectangle
// is never reported as contained.
bool inside(Rect outer, Rect inner) {
    return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

// How far anti-aliasing feathers a shape's edge, in points (the library's
// fringe of one unit, plus a margin).
constexpr float k_fringe = 1.5f;

// The painter's clip rectangle for the duration of one shape. A shape whose
// bounds (with its anti-aliased fringe) lie inside both the painter's clip
// and the clip the list already has would lose no pixel to either: it is
// drawn under the list's clip as it is, so the many small shapes of a
// clipped widget do not each open and close a draw command.
struct ClipScope {
    // For shapes with no cheap, reliable bounds: the clip is pushed unconditionally.
    ClipScope(void* list, Rect clip) : list_(dl(list)), pushed_(true) {
        list_->PushClipRect(to_im(clip.min), to_im(clip.max), false);
    }
    // Needs a list whose clip stack is not empty, as it reads the top entry. slot_painter() pushes
    // a full-screen clip on its lists for this reason.
    ClipScope(void* list, Rect clip, Rect bounds) : list_(dl(list)) {
        const ImVec4& top = list_->_ClipRectStack.back();
        const Rect current{{top.x, top.y}, {top.z, top.w}};
        // Both tests are needed because the push replaces the list's clip instead of intersecting
        // with it (the false argument). A shape inside the painter's clip but outside the list's
        // current one would be cut by the latter if nothing were pushed.
        pushed_ = !(inside(clip, bounds) && inside(current, bounds));
        if (pushed_) list_->PushClipRect(to_im(clip.min), to_im(clip.max), false);
    }
    ~ClipScope() {
        if (pushed_) list_->PopClipRect();
    }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ImDrawList* list_;
    // Decided once at construction, so that the destructor pops exactly what this scope pushed and
    // the list's clip stack stays balanced.
    bool pushed_ = false;
};

// The corners may come in any order, and equal points give a square around them. A circle at (50,
// 50) with pad 11.5 gives (38.5, 38.5) to (61.5, 61.5).
Rect bounds_of(Vec2 a, Vec2 b, float pad) {
    return Rect{{std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad},
                {std::max(a.x, b.x) + pad, std::max(a.y, b.y) + pad}};
}

bool drawable(Rect clip) {
    return clip.is_positive();
}

bool finite(float v) {
    return std::isfinite(v);
}
bool finite(Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
bool finite(Rect r) {
    return finite(r.min) && finite(r.max);
}
// The width is the one field tested here; the colour's channels are integers.
bool finite(Stroke s) {
    return std::isfinite(s.width);
}

// The library's colour for one shape drawn with `c` (premultiplied), and
// the mark on the vertices the shape adds when the library cannot carry
// `c` exactly, so that the copy-out writes `c` into them as it is.
class ShapeColor {
public:
    // Construct it after the clip is set and just before the draw call: the list's vertex count at
    // this moment marks where the shape's vertices begin.
    ShapeColor(GuiContext* ctx, void* list, Color32 c)
        : ctx_(ctx), list_(dl(list)), begin_(list_->VtxBuffer.Size), color_(c) {}
    // Runs after the draw call, when the vertex buffer has grown by the shape, so the range from
    // begin_ to the current size covers that shape alone. One object must therefore span one
    // colour. Channel splits divide commands and indices but not vertices, so the range also holds
    // inside frame().
    ~ShapeColor() { ctx_->impl().note_raw_color(list_, begin_, list_->VtxBuffer.Size, color_); }
    ShapeColor(const ShapeColor&) = delete;
    ShapeColor& operator=(const ShapeColor&) = delete;
    ImU32 im() const { return to_imgui_color(color_); }

private:
    GuiContext* ctx_;
    ImDrawList* list_;
    int begin_;
    Color32 color_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Painter

Painter Painter::with_clip_rect(Rect clip) const {
    // Intersecting means a derived painter can narrow the clip but not widen it. Opacity carries
    // over unchanged.
    return Painter(ctx_, list_, clip_.intersect(clip), opacity_);
}

Color32 Painter::fade(Color32 c) const {
    // An opacity above one is treated as one, which also keeps the scaled channels below within a
    // byte.
    if (opacity_ >= 1.0f) return c;
    // Premultiplied: every channel scales with the opacity.
    const auto f = [this](std::uint8_t v) {
        // Rounds to nearest, halves upwards: 255 at opacity 0.5 is 127.5 and becomes 128. A
        // channel of 1 at opacity 0.4 becomes 0.
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * opacity_));
    };
    return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

void Painter::rect_filled(Rect rect, float rounding, Color32 fill) const {
    // Non-finite geometry is dropped before it can reach the vertex buffer.
    if (!drawable(clip_) || fill.a == 0 || !finite(rect) || !finite(rounding)) return;
    ClipScope c(list_, clip_, rect.expand(k_fringe));
    const ShapeColor col(ctx_, list_, fade(fill));
    dl(list_)->AddRectFilled(to_im(rect.min), to_im(rect.max), col.im(), rounding);
}

void Painter::rect_stroke(Rect rect, float rounding, Stroke stroke) const {
    // Written as a negated comparison so that a NaN width is refused too; the finite test then
    // catches an infinite one.
    if (!drawable(clip_) || !(stroke.width > 0.0f) || stroke.color.a == 0 || !finite(rect) ||
        !finite(rounding) || !finite(stroke))
        return;
    // Half the stroke lies outside the rectangle, so a width of 2 widens the bounds by 1 + 1.5 =
    // 2.5 points on each side.
    ClipScope c(list_, clip_, rect.expand(stroke.width * 0.5f + k_fringe));
    // The stroke is centred on the rectangle's edge.
    const ShapeColor col(ctx_, list_, fade(stroke.color));
    dl(list_)->AddRect(to_im(rect.min), to_im(rect.max), col.im(), rounding, 0, stroke.width);
}

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) const {
    if (!drawable(clip_) || fill.a == 0 || !(radius > 0.0f) || !finite(center) || !finite(radius))
        return;
    ClipScope c(list_, clip_, bounds_of(center, center, radius + k_fringe));
    const ShapeColor col(ctx_, list_, fade(fill));
    // A segment count of 0 lets the library choose one from the radius.
    dl(list_)->AddCircleFilled(to_im(center), radius, col.im(), 0);
}

void Painter::circle_stroke(Vec2 center, float radius, Stroke stroke) const {
    if (!drawable(clip_) || !(stroke.width > 0.0f) || stroke.color.a == 0 || !(radius > 0.0f) ||
        !finite(center) || !finite(radius) || !finite(stroke))
        return;
    // Radius, outer half of the stroke and fringe add up: radius 10 with width 2 reaches 10 + 1 +
    // 1.5 = 12.5 from the centre.
    ClipScope c(list_, clip_, bounds_of(center, center, radius + stroke.width * 0.5f + k_fringe));
    const ShapeColor col(ctx_, list_, fade(stroke.color));
    dl(list_)->AddCircle(to_im(center), radius, col.im(), 0, stroke.width);
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
    if (!drawable(clip_) || !(stroke.width > 0.0f) || stroke.color.a == 0 || !finite(a) ||
        !finite(b) || !finite(stroke))
        return;
    // A single segment has no joins: it reaches half its width past its line.
    ClipScope c(list_, clip_, bounds_of(a, b, stroke.width * 0.5f + k_fringe));
    const ShapeColor col(ctx_, list_, fade(stroke.color));
    dl(list_)->AddLine(to_im(a), to_im(b), col.im(), stroke.width);
}

// Fill and outline are independent: either is skipped when invisible, but a non-finite stroke
// width or a single bad point drops the whole shape. The points must describe a convex outline, as
// the library's fill relies on it.
void Painter::convex_polygon(const std::vector<Vec2>& points, Color32 fill, Stroke stroke) const {
    if (!drawable(clip_) || points.size() < 3 || !finite(stroke)) return;
    for (const auto& p : points) {
        if (!finite(p)) return;
    }
    // No bounds are given, because the joins of a thick outline can reach further past the points
    // than half its width.
    ClipScope c(list_, clip_);
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.push_back(to_im(p));
    if (fill.a != 0) {
        // Scoped to this block so that the fill's vertex range closes before the outline adds
        // vertices in another colour.
        const ShapeColor col(ctx_, list_, fade(fill));
        dl(list_)->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), col.im());
    }
    if (stroke.width > 0.0f && stroke.color.a != 0) {
        const ShapeColor col(ctx_, list_, fade(stroke.color));
        dl(list_)->AddPolyline(pts.data(), static_cast<int>(pts.size()), col.im(),
                               ImDrawFlags_Closed, stroke.width);
    }
}

void Painter::polyline(const std::vector<Vec2>& points, Stroke stroke) const {
    if (!drawable(clip_) || points.size() < 2 || !(stroke.width > 0.0f) || stroke.color.a == 0 ||
        !finite(stroke))
        return;
    for (const auto& p : points) {
        if (!finite(p)) return;
    }
    // Clipped without a bounds test, for the same reason of joins as in convex_polygon().
    ClipScope c(list_, clip_);
    std::vector<ImVec2> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.push_back(to_im(p));
    const ShapeColor col(ctx_, list_, fade(stroke.color));
    dl(list_)->AddPolyline(pts.data(), static_cast<int>(pts.size()), col.im(), ImDrawFlags_None,
                           stroke.width);
}

namespace {

// How far the top of a slanted line reaches past its upright advance.
float italic_overhang(const ImFont* f, const FontId& font) {
    // The size test guards the division below.
    if (!font.italics || f->FontSize <= 0.0f) return 0.0f;
    // The ascent is scaled from the font's native size to the requested one. An ascent of 16 at
    // native size 20, drawn at size 10, gives 8 times the slant.
    return f->Ascent * (font.size / f->FontSize) * k_italic_slant;
}

// Leans the glyph quads of `list` from `begin` on right about each line's
// baseline: x += (baseline - y) * slant. Text comes as one quad (four
// vertices) per glyph; lines are `line_height` apart from `top`.
void slant_glyphs(ImDrawList* list, int begin, float top, float ascent, float line_height) {
    ImDrawVert* v = list->VtxBuffer.Data;
    const int end = list->VtxBuffer.Size;
    // Steps by whole quads and ignores an incomplete one at the end.
    for (int q = begin; q + 3 < end; q += 4) {
        // Corners 0 and 2 are diagonal, so their mean is the glyph's vertical middle, which tells
        // the line more reliably than an edge that may cross into a neighbouring line.
        const float mid = (v[q].pos.y + v[q + 2].pos.y) * 0.5f;
        const float line = line_height > 0.0f ? std::floor((mid - top) / line_height) : 0.0f;
        // With top 10, line height 20 and ascent 16, a glyph centred at y 35 is on line floor(25 /
        // 20) = 1, with its baseline at 10 + 20 + 16 = 46. Its vertex at y 36 moves right by 10
        // times the slant, and one below the baseline moves left.
        const float baseline = top + line * line_height + ascent;
        for (int i = q; i < q + 4; ++i) v[i].pos.x += (baseline - v[i].pos.y) * k_italic_slant;
    }
}

}  // namespace

Vec2 Painter::text_size(std::string_view text, const FontId& font) const {
    ImFont* f = ctx_->impl().font_for(font);
    // Without a font or text the height is still one line of the requested size, so an empty label
    // keeps its place in a layout.
    if (!f || text.empty()) return {0.0f, font.size};
    const ImVec2 s =
        f->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    return {s.x + italic_overhang(f, font), std::max(s.y, font.size)};
}

Rect Painter::text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font,
                   Color32 color) const {
    const Vec2 size = text_size(text, font);
    Vec2 p = pos;
    // The position names the anchor point of the text box. With x = 100 and a width of 40, the box
    // starts at 80 when centred, at 60 for max, and at 100 otherwise.
    if (anchor.x == Align::center) p.x -= size.x * 0.5f;
    if (anchor.x == Align::max) p.x -= size.x;
    if (anchor.y == Align::center) p.y -= size.y * 0.5f;
    if (anchor.y == Align::max) p.y -= size.y;
    const Rect r = Rect::from_min_size(p, size);
    ImFont* f = ctx_->impl().font_for(font);
    // The rectangle is returned even when nothing is drawn, so callers can still lay out with it.
    if (!f || !drawable(clip_) || color.a == 0 || text.empty() || !finite(r)) return r;
    ClipScope c(list_, clip_, r.expand(k_fringe));
    const ShapeColor col(ctx_, list_, fade(color));
    // Taken before the text is added, so that slanting leaves earlier vertices in the list alone.
    const int begin = dl(list_)->VtxBuffer.Size;
    dl(list_)->AddText(f, font.size, to_im(p), col.im(), text.data(), text.data() + text.size());
    if (font.italics && f->FontSize > 0.0f) {
        const float scale = font.size / f->FontSize;
        // The lean follows drawing because it edits finished vertices. The line height here is the
        // scaled native font size, the distance the library puts between lines.
        slant_glyphs(dl(list_), begin, p.y, f->Ascent * scale, f->FontSize * scale);
    }
    return r;
}

void Painter::image(TextureId texture, Rect rect, Rect uv, Color32 tint) const {
    if (!drawable(clip_) || tint.a == 0 || !finite(rect) || !finite(uv)) return;
    ClipScope c(list_, clip_, rect.expand(k_fringe));
    const ShapeColor col(ctx_, list_, fade(tint));
    dl(list_)->AddImage(to_im_texture(texture), to_im(rect.min), to_im(rect.max), to_im(uv.min),
                        to_im(uv.max), col.im());
}

// All checks come before space is reserved: reserved vertices and indices have to be written in
// full, so leaving halfway would put unwritten ones in the list. One bad vertex or index drops the
// whole mesh.
void Painter::add_mesh(const Mesh& mesh) const {
    if (!drawable(clip_) || mesh.vertices.empty() || mesh.indices.empty()) return;
    for (const auto& v : mesh.vertices) {
        if (!finite(Vec2{v.x, v.y}) || !finite(Vec2{v.u, v.v})) return;
    }
    for (const auto i : mesh.indices) {
        if (i >= mesh.vertices.size()) return;
    }
    ClipScope c(list_, clip_);
    ImDrawList* list = dl(list_);
    const bool textured = mesh.texture.value != 0;
    if (textured) list->PushTextureID(to_im_texture(mesh.texture));
    // An untextured mesh samples the atlas's white pixel, which leaves the vertex colours
    // unchanged; its own texture coordinates are ignored.
    const ImVec2 white = ctx_->impl().white_uv;
    list->PrimReserve(static_cast<int>(mesh.indices.size()),
                      static_cast<int>(mesh.vertices.size()));
    // Read after the reservation, because the library may start a new vertex offset there and
    // restart this count.
    const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (const auto& v : mesh.vertices) {
        // Red sits in the lowest byte and alpha in the highest: 0x80402010 unpacks to r 0x10, g
        // 0x20, b 0x40, a 0x80.
        const Color32 pm{
            static_cast<std::uint8_t>(v.color), static_cast<std::uint8_t>(v.color >> 8),
            static_cast<std::uint8_t>(v.color >> 16), static_cast<std::uint8_t>(v.color >> 24)};
        const ImVec2 uv = textured ? ImVec2(v.u, v.v) : white;
        // The vertices are reserved: the one written next sits at the
        // write pointer.
        const auto at = static_cast<int>(list->_VtxWritePtr - list->VtxBuffer.Data);
        list->PrimWriteVtx(ImVec2(v.x, v.y), uv, to_imgui_color(fade(pm)));
        // Marked vertex by vertex, since each may have its own colour. ShapeColor does not fit
        // here: the reservation has already grown the buffer size it measures by.
        ctx_->impl().note_raw_color(list, at, at + 1, fade(pm));
    }
    for (const auto i : mesh.indices) {
        // Mesh indices count from the mesh's first vertex. If four vertices precede it, index 2
        // becomes 6.
        list->PrimWriteIdx(static_cast<ImDrawIdx>(base + static_cast<ImDrawIdx>(i)));
    }
    if (textured) list->PopTextureID();
}

// Reserves a place in the drawing order that slot_painter() can fill later in the pass. Outside a
// pass the result is a default slot.
ShapeSlot Painter::add_placeholder() const {
    auto& d = ctx_->impl();
    if (!d.in_pass) return {};
    const auto index = static_cast<std::uint32_t>(d.slots.size());
    // The clip and opacity are kept from this moment; whoever fills the slot later draws with
    // these. The list stays null until the slot is first painted.
    d.slots.push_back(SlotState{clip_, opacity_, nullptr});
    ClipScope c(list_, clip_);
    // The library's pointer-sized user data carries the slot's index.
    const auto data = static_cast<std::uintptr_t>(index);
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    dl(list_)->AddCallback(slot_marker_callback, reinterpret_cast<void*>(data));
    return ShapeSlot{index};
}

// ---------------------------------------------------------------------------
// Ui

Ui::Ui(GuiContext* ctx, Id id, Rect max_rect, Rect clip, Visuals visuals, Direction dir)
    : ctx_(ctx),
      id_(id),
      max_rect_(max_rect),
      clip_rect_(clip),
      visuals_(visuals),
      dir_(dir),
      cursor_(max_rect.min),
      used_{max_rect.min, max_rect.min} {}

const Spacing& Ui::spacing() const {
    return ctx_->spacing();
}

const InputState& Ui::input() const {
    return ctx_->impl().input;
}

// Fetches the list on each call because the current window changes, for instance inside a popup. A
// painter kept across such a change would still draw into the earlier window.
Painter Ui::painter() const {
    return Painter(ctx_, ImGui::GetWindowDrawList(), clip_rect_,
                   enabled_ ? 1.0f : ctx_->spacing().disabled_opacity);
}

Rect Ui::available_rect() const {
    // Once the cursor has passed the region's end, the minimum exceeds the maximum, so the size
    // can be negative.
    return Rect{cursor_, max_rect_.max};
}

void Ui::note_extent(Vec2 corner) const {
    // The library sizes auto-resizing windows (popups) by the furthest item
    // they hold; the facade's own items count too.
    if (!ctx_->impl().in_pass || !finite(corner)) return;
    ImGuiWindow* w = ImGui::GetCurrentContext()->CurrentWindow;
    if (!w) return;
    w->DC.CursorMaxPos.x = std::max(w->DC.CursorMaxPos.x, corner.x);
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, corner.y);
}

Painter Ui::slot_painter(ShapeSlot slot) const {
    auto& d = ctx_->impl();
    if (!d.in_pass || !slot.valid() || slot.index >= d.slots.size()) {
        // An empty clip rectangle: the painter draws nothing.
        return Painter(ctx_, ImGui::GetWindowDrawList(), Rect{}, 1.0f);
    }
    SlotState& s = d.slots[slot.index];
    if (!s.list) s.list = d.new_slot_list();
    // A replacement replaces: whatever an earlier painter drew goes.
    s.list->_ResetForNewFrame();
    d.forget_raw_colors(s.list);
    // The reset empties the list's texture and clip stacks. Both need a base entry again before
    // anything is drawn.
    s.list->PushTextureID(ImGui::GetIO().Fonts->TexID);
    s.list->PushClipRectFullScreen();
    return Painter(ctx_, s.list, s.clip, s.opacity);
}

// Places an item, records it in the used area and moves the cursor along the layout direction. The
// spacing goes into the cursor but not into the used area, so a container does not end with a gap.
Rect Ui::allocate_space(Vec2 size) {
    Rect r = Rect::from_min_size(cursor_, size);
    if (row_height_ > 0.0f && size.y < row_height_) {
        // Centres the item across the row: height 16 in a row of 24 starts 4 points down. A taller
        // item starts at the cursor and extends below the row.
        r = Rect::from_min_size({cursor_.x, cursor_.y + (row_height_ - size.y) * 0.5f}, size);
    }
    note_extent(r.max);
    used_.min = {std::min(used_.min.x, r.min.x), std::min(used_.min.y, r.min.y)};
    used_.max = {std::max(used_.max.x, r.max.x), std::max(used_.max.y, r.max.y)};
    if (dir_ == Direction::top_down) {
        cursor_.y = r.max.y + spacing().item_spacing_y;
    } else {
        cursor_.x = r.max.x + spacing().item_spacing_x;
    }
    return r;
}

bool Ui::rect_contains_pointer(Rect rect) const {
    const auto& p = input().pointer_pos;
    // The pointer position may be absent, which counts as not contained.
    return p && rect.contains(*p) && clip_rect_.contains(*p);
}

// Turns the pointer's state into a Response for one item. Hover is settled first, then a press
// makes the item active, and the active item follows the button until release. Call it once per
// item and pass, in drawing order, since the hit list is filled in call order.
Response Ui::interact(Rect rect, Id id, Sense sense) {
    Response r;
    r.id = id;
    r.rect = rect;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* window = g.CurrentWindow;
    auto& d = ctx_->impl();
    const ImGuiID iid = GuiContext::Impl::imgui_id(id);
    const Rect clipped = rect.intersect(clip_rect_);
    const ImRect bb(to_im(clipped.min), to_im(clipped.max));
    // The library drops an active id that no item reports during a frame. Reporting it before the
    // early return keeps it active while the item is clipped away.
    ImGui::KeepAliveID(iid);
    if (!finite(rect) || !clipped.is_positive() || !enabled_) return r;
    ImGui::ItemAdd(bb, iid);
    const ImGuiIO& io = g.IO;
    const bool active = g.ActiveId == iid;
    const bool over = bb.Contains(io.MousePos) &&
                      ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // Recorded for hover-only items too, so a label can cover what was placed before it.
    d.hits.push_back(HitRect{iid, clipped, window});
    // Topmost wins: an item under the pointer is hovered only when no item
    // placed after it in the previous pass covered the pointer too. A new
    // item (absent from the previous pass) may hover at once.
    const std::uint32_t top = d.topmost_in(window);
    const bool on_top = top == 0 || top == iid || !d.was_sensed(iid);
    // An active item stays hovered even when the pointer leaves it, and while any item is active
    // no other one becomes hovered.
    r.hovered = active || (over && on_top && g.ActiveId == 0);
    if (r.hovered && !active) ImGui::SetHoveredID(iid);
    // Hover-only items end here, so they report no presses and no secondary clicks.
    if (sense == Sense::hover) return r;
    const bool drags = sense == Sense::drag || sense == Sense::click_and_drag;
    if (r.hovered && io.MouseClicked[0] && !active) {
        ImGui::SetActiveID(iid, window);
        ImGui::FocusWindow(window);
        r.pressed = true;
        // The library gives the click count only in the frame of the press, so it is kept for the
        // release, where clicks are reported.
        d.press_count = io.MouseClickedCount[0];
        // Clears a drag mark left by an earlier gesture, which would otherwise turn this press
        // into a drag at once.
        if (d.dragging == iid) d.dragging = 0;
        if (sense == Sense::drag) {
            r.drag_started = true;
            d.dragging = iid;
        }
    }
    // Also entered in the pass of the press itself, as the item has just become active.
    if (g.ActiveId == iid) {
        if (ImGui::IsMousePosValid(&io.MousePos)) r.interact_pointer_pos = from_im(io.MousePos);
        if (io.MouseDown[0]) {
            r.is_pointer_button_down_on = true;
            if (sense == Sense::drag) {
                r.dragged = true;
                // Movement that led up to the press is not part of the drag, so its first delta is
                // zero.
                r.drag_delta = r.pressed ? Vec2{} : from_im(io.MouseDelta);
            } else if (sense == Sense::click_and_drag) {
                const float t = io.MouseDragThreshold;
                if (d.dragging == iid) {
                    r.dragged = true;
                    r.drag_delta = from_im(io.MouseDelta);
                } else if (io.MouseDragMaxDistanceSqr[0] >= t * t) {
                    d.dragging = iid;
                    r.drag_started = true;
                    r.dragged = true;
                    // The first delta covers the whole way from the press, so no movement is lost.
                    // With a threshold of 6, moves of 4 and then 5 along a line report nothing and
                    // then 9; later passes report single steps.
                    r.drag_delta = from_im(io.MousePos) - from_im(io.MouseClickedPos[0]);
                }
            }
        } else {
            ImGui::ClearActiveID();
            // Read before the mark is cleared, because it decides between a click and a released
            // drag.
            const bool was_drag = drags && d.dragging == iid;
            if (d.dragging == iid) d.dragging = 0;
            const bool over_now = bb.Contains(io.MousePos);
            // Releasing outside the visible part of the item cancels the click.
            if ((sense == Sense::click || sense == Sense::click_and_drag) && over_now &&
                !was_drag) {
                r.clicked = true;
                r.click_count = d.press_count;
                r.double_clicked = d.press_count == 2;
            }
            r.drag_released = was_drag;
        }
    }
    if (r.hovered && io.MouseReleased[1]) r.secondary_clicked = true;
    return r;
}

Response Ui::allocate_rect(Rect rect, Sense sense) {
    // The id comes from the order of calls: adding or leaving out an item shifts the ids of those
    // after it. Use interact() with an explicit id where the number of items varies.
    ++child_counter_;
    return interact(rect, id_.with(child_counter_), sense);
}

Response Ui::allocate_response(Vec2 size, Sense sense) {
    const Rect r = allocate_space(size);
    return allocate_rect(r, sense);
}

// The child does not move this region's cursor or used area; the caller places it. Children given
// the same salt share ids, so salts should differ among siblings.
Ui Ui::child_ui(Rect max_rect, Id salt) const {
    Ui child(ctx_, id_.with(salt.value), max_rect, clip_rect_.intersect(max_rect), visuals_, dir_);
    child.enabled_ = enabled_;
    return child;
}

void Ui::horizontal_centered(float height, const std::function<void(Ui&)>& contents) {
    const Rect avail = available_rect();
    // A negative or non-finite height becomes 0, which also turns off centring in
    // allocate_space().
    const float h = std::isfinite(height) && height > 0.0f ? height : 0.0f;
    Ui row(ctx_, id_.with("horizontal").with(++child_counter_),
           Rect{avail.min, {avail.max.x, avail.min.y + h}}, clip_rect_, visuals_,
           Direction::left_to_right);
    row.enabled_ = enabled_;
    row.row_height_ = h;
    contents(row);
    const Rect used = row.min_rect();
    // Takes at least the row's height, or more when an item was taller.
    allocate_space({used.width(), std::max(h, used.height())});
}

void Ui::horizontal(const std::function<void(Ui&)>& contents) {
    Ui row(ctx_, id_.with("horizontal").with(++child_counter_), available_rect(), clip_rect_,
           visuals_, Direction::left_to_right);
    contents(row);
    // The size is known only after the contents have run, so the space is claimed afterwards. The
    // row began at this cursor, so the two areas start at the same point.
    const Rect used = row.min_rect();
    allocate_space(used.size());
}

Response Ui::label_styled(std::string_view text, const FontId& font, Color32 color) {
    const Vec2 size = painter().text_size(text, font);
    const Rect r = allocate_space(size);
    painter().text(r.min, Align2::left_top(), text, font, color);
    // The text's space is already claimed; this adds the hover response without moving the cursor
    // again.
    return allocate_rect(r, Sense::hover);
}

Response Ui::label(std::string_view text) {
    const FontId font{spacing().body_text_size, FontFamily::proportional()};
    const Vec2 size = painter().text_size(text, font);
    const Rect r = allocate_space(size);
    painter().text(r.min, Align2::left_top(), text, font, visuals_.text_color());
    return allocate_rect(r, Sense::hover);
}

void Ui::top_panel(Id id, float height, const Frame& frame,
                   const std::function<void(Ui&)>& contents) {
    const Rect avail = available_rect();
    // The height is cut at the region's end: a panel of 40 starting at 700 in a region that ends
    // at 720 gets 20.
    const Rect r{avail.min, {max_rect_.max.x, std::min(avail.min.y + height, max_rect_.max.y)}};
    Ui panel(ctx_, id, r, clip_rect_.intersect(r), visuals_, Direction::top_down);
    panel.painter().rect_filled(r, 0.0f, frame.fill);
    panel.painter().rect_stroke(r, 0.0f, frame.stroke);
    Ui inner(ctx_, id.with("inner"), r.shrink(frame.inner_margin), panel.clip_rect().intersect(r),
             visuals_, Direction::top_down);
    contents(inner);
    // Set directly rather than through allocate_space(), so no item spacing separates this panel
    // from what follows.
    cursor_.y = r.max.y;
    used_.max = {std::max(used_.max.x, r.max.x), std::max(used_.max.y, r.max.y)};
}

void Ui::central_panel(const Frame& frame, const std::function<void(Ui&)>& contents) {
    const Rect r = available_rect();
    Ui panel(ctx_, id_.with("central"), r, clip_rect_.intersect(r), visuals_, Direction::top_down);
    panel.painter().rect_filled(r, 0.0f, frame.fill);
    panel.painter().rect_stroke(r, 0.0f, frame.stroke);
    Ui inner(ctx_, id_.with("central_inner"), r.shrink(frame.inner_margin), panel.clip_rect(),
             visuals_, Direction::top_down);
    contents(inner);
    // The panel takes all that is left, so it belongs after the other panels.
    cursor_ = r.max;
    used_.max = r.max;
}

void Ui::frame(const Frame& frame, const std::function<void(Ui&)>& contents) {
    const Rect avail = available_rect();
    // The frame's background goes under its contents: paint into a
    // channel split so the fill can be placed after measuring.
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);
    // Channel 1 is merged after channel 0, so the contents end up above the background although
    // they are drawn first. The list's own splitter does not nest, so the contents must not split
    // the same list again.
    list->ChannelsSetCurrent(1);
    Ui inner(ctx_, id_.with("frame").with(++child_counter_), avail.shrink(frame.inner_margin),
             clip_rect_, visuals_, dir_);
    try {
        contents(inner);
    } catch (...) {
        list->ChannelsMerge();  // the split must not outlive the pass
        throw;
    }
    const Rect used = inner.min_rect();
    // Undoes the shrink around the measured contents: 100 by 20 with a margin of 8 becomes 116 by
    // 36.
    const Rect outer{used.min - Vec2{frame.inner_margin, frame.inner_margin},
                     used.max + Vec2{frame.inner_margin, frame.inner_margin}};
    list->ChannelsSetCurrent(0);
    painter().rect_filled(outer, 0.0f, frame.fill);
    painter().rect_stroke(outer, 0.0f, frame.stroke);
    list->ChannelsMerge();
    allocate_space(outer.size());
}

}  // namespace quelm_gui
