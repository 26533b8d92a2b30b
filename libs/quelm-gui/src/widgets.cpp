// The stock widgets of the facade: the library's own buttons, selectables,
// combo boxes, popups and tooltips, placed at the facade's layout cursor.

#include "gui_context_impl.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace quelm_gui {

namespace {

// ImGui hashes the whole string, so two buttons reading "Apply" with ids 7 and 8 become "Apply##7"
// and "Apply##8" and do not share click state.
std::string label_with_id(std::string_view text, Id id) {
    // "text##id": the text shows, the id keeps the widget's identity.
    return std::string(text) + "##" + std::to_string(id.value);
}

// The library makes a framed widget (button, combo box, text field) as
// high as its text plus twice the vertical frame padding; the toolkit's are
// the interact height. Pushes the padding that gives `height` around the
// current font, so the text sits centred in it.
void push_frame_height(float height) {
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(pad.x, std::max(0.0f, (height - ImGui::GetFontSize()) * 0.5f)));
}

// The same for one widget's scope.
class FrameHeight {
public:
    explicit FrameHeight(float height) { push_frame_height(height); }
    ~FrameHeight() { ImGui::PopStyleVar(); }
    FrameHeight(const FrameHeight&) = delete;
    FrameHeight& operator=(const FrameHeight&) = delete;
};

}  // namespace

bool Ui::is_rect_visible(Rect rect) const {
    return rect.intersect(clip_rect_).is_positive();
}

// Moves the cursor directly along the layout direction and reserves no rectangle, unlike
// separator(), which goes through allocate_space.
void Ui::add_space(float amount) {
    if (dir_ == Direction::top_down) {
        cursor_.y += amount;
    } else {
        cursor_.x += amount;
    }
}

// Reserves a strip 6 points thick across the layout direction and draws the line through its
// middle. In a vertical layout the line runs over the full width of max_rect_; in a horizontal one
// it is as tall as an interactive row.
void Ui::separator() {
    const float room = 6.0f;
    const Stroke stroke = visuals_.widgets.noninteractive.bg_stroke;
    if (dir_ == Direction::top_down) {
        const Rect r = allocate_space({max_rect_.width(), room});
        painter().line_segment({max_rect_.min.x, r.center().y}, {max_rect_.max.x, r.center().y},
                               stroke);
    } else {
        const Rect r = allocate_space({room, spacing().interact_height});
        painter().line_segment({r.center().x, r.min.y}, {r.center().x, r.max.y}, stroke);
    }
}

// Reads ImGui's record of the last submitted item, so call it straight after the widget, before
// another item replaces that record. It leaves clicked and changed for the caller to fill in. A
// disabled item does not count as hovered, so it reports no secondary click either.
Response Ui::stock_item_response(Id id) const {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    Response r;
    r.id = id;
    const ImRect rect = g.LastItemData.Rect;
    r.rect = Rect{from_im(rect.Min), from_im(rect.Max)};
    r.hovered = ImGui::IsItemHovered();
    r.is_pointer_button_down_on = ImGui::IsItemActive();
    r.secondary_clicked = r.hovered && g.IO.MouseReleased[1];
    return r;
}

// ImGui keeps its own layout cursor, which the facade does not follow. Reserving the last item's
// size here is what moves cursor_ past it, so this too must run before another item is submitted.
void Ui::advance_past_stock_item() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImRect rect = g.LastItemData.Rect;
    allocate_space(Vec2{rect.GetWidth(), rect.GetHeight()});
}

// Shared path of button() and selectable(): place ImGui's cursor at the facade's, let draw submit
// the widget, then turn ImGui's item record into a Response and advance the layout. The draw
// callback must submit one item and return whether it was clicked.
template <class Draw>
Response Ui::stock_click(std::string_view text, Draw&& draw) {
    // The counter separates widgets with equal text in one Ui. It also ties the id to call order:
    // a stock widget added earlier in the pass shifts the ids of those after it.
    const Id id = id_.with(text).with(++child_counter_);
    ImGui::SetCursorScreenPos(to_im(cursor_));
    ImGui::BeginDisabled(!enabled_);
    // The temporary label lives until the end of this statement, so draw may use the pointer
    // during the call but must not keep it.
    const bool clicked = draw(label_with_id(text, id).c_str());
    ImGui::EndDisabled();
    Response r = stock_item_response(id);
    r.clicked = clicked;
    // A button or selectable holds no value of its own, so a click counts as the change.
    r.changed = clicked;
    advance_past_stock_item();
    return r;
}

Response Ui::button(std::string_view text) {
    return stock_click(text, [this](const char* label) {
        const FrameHeight height(spacing().interact_height);
        return ImGui::Button(label);
    });
}

Response Ui::selectable(bool selected, std::string_view text) {
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    // A selected entry shows the selection fill, which the library's
    // straight-alpha header colours cannot carry (it is premultiplied with
    // more blue than alpha): the facade paints it, under the entry's text,
    // into a slot kept before the entry, clipped as the entry is (a
    // scrolled list hides it with the entry).
    ShapeSlot fill;
    if (selected) {
        const ImDrawList* list = ImGui::GetWindowDrawList();
        const Rect clip{from_im(list->GetClipRectMin()), from_im(list->GetClipRectMax())};
        fill = painter().with_clip_rect(clip).add_placeholder();
    }
    // The library grows a selectable's highlight by half the item spacing on
    // each side; rows that set their own gaps (3 points) would then have
    // each highlight cover its neighbour's text.
    Response r = stock_click(text, [&](const char* label) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
        if (selected) {
            for (const ImGuiCol c :
                 {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
                ImGui::PushStyleColor(c, IM_COL32(0, 0, 0, 0));
        }
        const bool clicked = ImGui::Selectable(label, selected, 0, size);
        if (selected) ImGui::PopStyleColor(3);
        ImGui::PopStyleVar();
        return clicked;
    });
    if (selected) slot_painter(fill).rect_filled(r.rect, 0.0f, visuals_.selection.bg_fill);
    return r;
}

Response Ui::selectable(bool selected, std::string_view text, Color32 text_color) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_color(text_color));
    const Response r = selectable(selected, text);
    ImGui::PopStyleColor();
    return r;
}

Response Ui::checkbox(bool& value, std::string_view text) {
    return stock_click(text, [&](const char* label) { return ImGui::Checkbox(label, &value); });
}

void Ui::set_min_width(float width) {
    if (!std::isfinite(width) || width <= 0.0f) return;
    used_.max.x = std::max(used_.max.x, max_rect_.min.x + width);
    note_extent(Vec2{max_rect_.min.x + width, used_.max.y});
}

namespace {

// Edit state of one drag field, kept in the context's temporary memory under the field's id so
// that it survives from pass to pass.
struct DragEdit {
    bool editing = false;
    // Set for one pass only: asking for focus on each pass would pull the keyboard back after the
    // user clicks elsewhere.
    bool focus_pending = false;
    bool was_active = false;  // the field took the keyboard (a frame after opening)
    int frames = 0;
    // ImGui edits this buffer in place, so it must outlive the pass. It holds at most 127
    // characters and the terminator.
    char text[128] = {};
};

std::string default_format(double v) {
    char buf[64];
    // Negative zero compares equal to 0.0, so it is replaced and prints as "0.00" rather than
    // "-0.00".
    std::snprintf(buf, sizeof(buf), "%.2f", v == 0.0 ? 0.0 : v);
    return buf;
}

}  // namespace

Response Ui::drag_value(Id id, double& value, const DragValueOptions& o) {
    const Vec2 size{o.width, spacing().interact_height};
    const Rect rect = allocate_space(size);
    DragEdit& edit = ctx_->temp_or_insert(id.with("drag_edit"), DragEdit{});
    const auto format = [&](double v) { return o.format ? o.format(v) : default_format(v); };
    Response r;
    if (edit.editing) {
        ImGui::SetCursorScreenPos(to_im(rect.min));
        ImGui::SetNextItemWidth(rect.width());
        if (edit.focus_pending) {
            ImGui::SetKeyboardFocusHere();
            edit.focus_pending = false;
        }
        bool enter = false;
        {
            // The field fills the value's box.
            const FrameHeight height(rect.height());
            enter = ImGui::InputText(
                ("##drag" + std::to_string(id.value)).c_str(), edit.text, sizeof(edit.text),
                ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
        }
        r = stock_item_response(id);
        r.rect = rect;
        const bool cancelled = ImGui::IsKeyPressed(static_cast<int>(Key::escape), false);
        const bool active = ImGui::IsItemActive();
        ++edit.frames;
        if (active) edit.was_active = true;
        // Left by a click elsewhere (or never focused at all).
        const bool left = !active && !enter && (edit.was_active || edit.frames > 3);
        if (cancelled) {
            edit.editing = false;
        } else if (enter || left) {
            edit.editing = false;
            if (o.parse) {
                if (auto v = o.parse(edit.text); v && !std::isnan(*v)) {
                    const double nv = std::clamp(*v, o.min, o.max);
                    r.changed = nv != value;
                    value = nv;
                }
            }
        }
        return r;
    }
    r = interact(rect, id, Sense::click_and_drag);
    if (r.dragged && r.drag_delta.x != 0.0f) {
        const double nv =
            std::clamp(value + static_cast<double>(r.drag_delta.x) * o.speed, o.min, o.max);
        r.changed = nv != value;
        value = nv;
    }
    // A press that never moved is a click: type a value instead.
    if (r.clicked && o.parse && enabled_) {
        edit.editing = true;
        edit.focus_pending = true;
        edit.was_active = false;
        edit.frames = 0;
        const std::string text = format(value);
        std::snprintf(edit.text, sizeof(edit.text), "%s", text.c_str());
        ctx_->request_repaint();
    }
    const WidgetVisuals& wv = !enabled_                     ? visuals_.widgets.noninteractive
                              : r.is_pointer_button_down_on ? visuals_.widgets.active
                              : r.hovered                   ? visuals_.widgets.hovered
                                                            : visuals_.widgets.inactive;
    const Painter p = painter();
    p.rect_filled(rect, wv.rounding, wv.bg_fill);
    p.rect_stroke(rect, wv.rounding, wv.bg_stroke);
    p.with_clip_rect(rect).text(rect.center(), Align2::center_center(), format(value),
                                FontId{o.text_size, FontFamily::proportional()},
                                visuals_.text_color());
    return r;
}

Response Ui::combo_box(Id id, float width, std::string_view shown,
                       const std::function<void(Ui&)>& contents, const ComboText* shown_text) {
    ImGui::SetCursorScreenPos(to_im(cursor_));
    ImGui::SetNextItemWidth(width);
    // Disabled around the whole combo: the library checks that the
    // disabled stack is balanced within each window.
    ImGui::BeginDisabled(!enabled_);
    const std::string preview(shown_text ? std::string_view{} : shown);
    // The box is the interact height. While the list is open the padding
    // stays pushed, so that the list's window ends with the stack it began
    // with.
    push_frame_height(spacing().interact_height);
    const bool open =
        ImGui::BeginCombo(("##combo" + std::to_string(id.value)).c_str(), preview.c_str());
    if (!open) ImGui::PopStyleVar();
    Response r = stock_item_response(id);
    // The box is the last item before the popup's contents.
    const Rect box = r.rect;
    if (shown_text) {
        // Our own text in the box, left of the arrow button (a square as
        // high as the box).
        const float pad = spacing().button_padding_x;
        const Rect text_area{box.min, {std::max(box.min.x, box.max.x - box.height()), box.max.y}};
        painter().with_clip_rect(text_area).text({box.min.x + pad, box.center().y},
                                                 Align2::left_center(), shown, shown_text->font,
                                                 shown_text->color);
    }
    if (open) {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        Ui inner(ctx_, id.with("combo_popup"),
                 Rect{from_im(start), from_im(start) + Vec2{width, 10000.0f}},
                 Rect{{-1e9f, -1e9f}, {1e9f, 1e9f}}, visuals_, Direction::top_down);
        try {
            contents(inner);
        } catch (...) {
            // The pass's recovery ends the list's window; the padding goes
            // now, or it would outlive the pass in the root window.
            ImGui::PopStyleVar();
            throw;
        }
        ImGui::EndCombo();
        ImGui::PopStyleVar();
    }
    ImGui::EndDisabled();
    r.rect = box;
    allocate_space(box.size());
    return r;
}

// Call this on every pass, not just on the click: the click only marks the popup open, and its
// contents have to be submitted again each pass while it stays open. The same pid must serve both
// calls, or the opened popup is never found.
void Ui::context_menu(const Response& response, Id popup,
                      const std::function<void(Ui&)>& contents) {
    const ImGuiID pid = GuiContext::Impl::imgui_id(popup);
    if (response.secondary_clicked) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    if (ImGui::BeginPopupEx(pid, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
        const ImVec2 start = ImGui::GetCursorScreenPos();
        Ui inner(ctx_, popup.with("inner"),
                 Rect{from_im(start), from_im(start) + Vec2{400.0f, 10000.0f}},
                 Rect{{-1e9f, -1e9f}, {1e9f, 1e9f}}, visuals_, Direction::top_down);
        contents(inner);
        ImGui::EndPopup();
    }
}

// Acts on the popup whose contents are being built, so it belongs inside a contents callback.
void Ui::close_popup() {
    ImGui::CloseCurrentPopup();
}

void Ui::tooltip(const Response& response, std::string_view text) {
    if (!response.hovered) return;
    ImGui::BeginTooltip();
    // Passing both ends works without a null terminator, and percent signs are shown as they are.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

// Runs contents on this same Ui, so layout carries on from the current cursor. The state is held
// twice: enabled_ for the facade's own checks and ImGui's disabled stack for stock widgets and
// dimming.
void Ui::enabled_scope(bool enabled, const std::function<void(Ui&)>& contents) {
    const bool before = enabled_;
    // A scope can only narrow: enabled_scope(true) inside a disabled scope stays disabled.
    enabled_ = enabled_ && enabled;
    // Remembered so the catch block can tell whether the exception left ImGui in the window where
    // BeginDisabled was called.
    ImGuiWindow* const window = ImGui::GetCurrentWindow();
    ImGui::BeginDisabled(!enabled_);
    try {
        contents(*this);
    } catch (...) {
        // Inside a window the contents opened (a popup), the pass's
        // recovery unwinds the disabled stack with that window.
        if (ImGui::GetCurrentWindow() == window) ImGui::EndDisabled();
        // Restored on the failure path too; otherwise a caller that catches the exception would go
        // on with the inner state.
        enabled_ = before;
        throw;
    }
    ImGui::EndDisabled();
    enabled_ = before;
}

}  // namespace quelm_gui
