/*
 * Runs an immediate-mode GUI pass on top of Dear ImGui and turns the result into plain draw lists,
 * texture changes and platform requests. A pass takes in scale and fonts first, then feeds input,
 * lets the caller build the UI, and finally copies the geometry out with premultiplied colours,
 * splicing in separately recorded shapes where marker commands stand. Setters mostly store state
 * that the next pass picks up, and raise a repaint flag. Work that cannot be finished in one pass,
 * such as surplus input events or a font size not baked yet, is kept and asks for another pass.
 * ImGui's current context is global, so code that touches it first enters a scope that locks a
 * process-wide mutex and selects the right context.
 */
#include "gui_context_impl.hpp"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace quelm_gui {

namespace {

// Shared by all contexts, because ImGui's current-context pointer is global. It is recursive so
// that a setter called from inside a pass, on the same thread, can open a second scope without
// deadlocking.
std::recursive_mutex& imgui_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Starts at 1 because the value 0 stands for "no texture" (see the atlas_texture check in the
// atlas rebuild). The counter is shared by all contexts, so their ids do not collide.
std::atomic<std::uint64_t> g_next_texture_id{1};

// Latin-1 plus the punctuation, arrows and symbols the editors print
// (en dash in "–60dB", ellipsis, infinity).
const ImWchar k_glyph_ranges[] = {
    0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2193, 0x2212, 0x2212, 0x221E, 0x221E, 0,
};

// The result is used as an index into ImGui's KeysDown, both in the key map and when events are
// applied, so the two must go through this same function.
int key_index(Key k) {
    return static_cast<int>(k);
}

// The position ImGui treats as "no mouse"; IsMousePosValid returns false for it.
ImVec2 k_gone_pos{-FLT_MAX, -FLT_MAX};

// The library reports each stack it unwinds after a failed pass; the
// failure itself is what the caller logs.
void ignore_recovery_log(void*, const char*, ...) {}

}  // namespace

TextureId next_texture_id() {
    return {g_next_texture_id.fetch_add(1, std::memory_order_relaxed)};
}

// The two marker functions do nothing. Their addresses serve as tags: copy_commands compares a
// command's callback with them and reads the slot or replay index from the callback data.
void slot_marker_callback(const ImDrawList*, const ImDrawCmd*) {}
void replay_marker_callback(const ImDrawList*, const ImDrawCmd*) {}

// Appends the library's vertices to `out` with their colours premultiplied
// (the library works with unmultiplied colours; the renderer blends
// premultiplied), in one pass over them.
void append_premultiplied(const ImDrawVert* src, std::size_t n, std::vector<Vertex>& out) {
    static_assert(sizeof(ImDrawVert) == sizeof(Vertex));
    static_assert(std::is_trivially_copyable_v<Vertex>);
    // One pass that reads each vertex once and writes it once (a range
    // insert followed by a second pass touches every vertex twice).
    out.reserve(out.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        const ImDrawVert& v = src[i];
        std::uint32_t c = v.col;
        const unsigned a = c >> 24;
        if (a == 0) {  // the outer edge of an anti-aliased fringe
            c = 0;
        } else if (a != 255) {
            // The same rounding as Color32's premultiply, done on the packed value: a channel of
            // 255 at alpha 128 becomes (32640 + 127) / 255 = 128. Opaque vertices skip it because
            // they would not change.
            const auto m = [a](unsigned ch) { return (ch * a + 127u) / 255u; };
            c = m(c & 0xffu) | (m((c >> 8) & 0xffu) << 8) | (m((c >> 16) & 0xffu) << 16) |
                (a << 24);
        }
        out.push_back(Vertex{v.pos.x, v.pos.y, v.uv.x, v.uv.y, c});
    }
}

namespace {

// Appends the library's 16-bit indices to `out` widened, in one pass.
void append_indices(const ImDrawIdx* src, std::size_t n, std::vector<std::uint32_t>& out) {
    out.reserve(out.size() + n);
    // Values are widened but not rebased; the vertex_offset of each draw command says where its
    // indices count from.
    for (std::size_t i = 0; i < n; ++i) out.push_back(src[i]);
}

}  // namespace

// ImGui expects straight alpha, so translucent colours are divided back here and multiplied again
// by append_premultiplied on the way out. A colour with a channel above its alpha is clamped and
// does not come back unchanged.
ImU32 to_imgui_color(Color32 c) {
    if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);  // opaque: nothing to undo
    std::uint8_t u[4];
    c.to_unmultiplied(u);
    return IM_COL32(u[0], u[1], u[2], u[3]);
}

// Takes the global lock for as long as the scope lives and remembers the context that was current,
// so that scopes can nest, even across different GuiContext objects.
ContextScope::ContextScope(ImGuiContext* ctx)
    : lock_(imgui_mutex()), previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(ctx);
}

ContextScope::~ContextScope() {
    // The destructor body runs before the members are destroyed, so the previous context is back
    // in place while the lock is still held.
    ImGui::SetCurrentContext(previous_);
}

// Runs when the last copy of a handle goes away. The id is only queued here; the next pass hands
// it out in its texture changes. The queue is held weakly, so a handle does not keep a destroyed
// context's queue alive.
TextureHandle::State::~State() {
    if (auto q = queue.lock()) q->pending.free.push_back(id);
}

TextureId TextureHandle::id() const {
    return state_ ? state_->id : TextureId{};
}

std::pair<std::uint32_t, std::uint32_t> TextureHandle::size() const {
    return state_ ? std::pair{state_->width, state_->height}
                  : std::pair<std::uint32_t, std::uint32_t>{0, 0};
}

// `rgba` must hold width * height * 4 bytes. The pixels are stored premultiplied.
ColorImage ColorImage::from_rgba_unmultiplied(std::uint32_t width, std::uint32_t height,
                                              const std::uint8_t* rgba) {
    ColorImage img;
    img.width = width;
    img.height = height;
    // Widened before multiplying, so that on a 64-bit platform a large image does not overflow 32
    // bits.
    const std::size_t n = std::size_t{width} * height;
    img.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = rgba + i * 4;
        img.pixels[i] = Color32::from_rgba_unmultiplied(p[0], p[1], p[2], p[3]);
    }
    return img;
}

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions d;
    // A FontData without bytes is the marker for the built-in face: the atlas rebuild checks for
    // empty bytes and adds ImGui's default font instead of parsing a file.
    d.font_data[k_builtin_font_name] = FontData{};
    d.families[FontFamily::proportional()] = {k_builtin_font_name};
    d.families[FontFamily::monospace()] = {k_builtin_font_name};
    return d;
}

// Looks only at events this pass has consumed. A press that was held back for a later pass is
// reported in that pass.
bool InputState::key_pressed(Key key) const {
    for (const auto& e : events) {
        if (const auto* k = std::get_if<events::KeyEvent>(&e); k && k->key == key && k->pressed)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

GuiContext::Impl::Impl() {
    // The atlas is passed in, so ImGui shares it and does not free it with the context; it belongs
    // to this object.
    imgui = ImGui::CreateContext(&atlas);
    // GetIO and GetStyle work on the current context, so the new one must be selected before
    // anything is configured.
    ContextScope scope(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is persisted
    io.LogFilename = nullptr;
    // Allows a single list to grow past 65536 vertices with 16-bit indices, by giving each command
    // its own vertex offset. copy_commands carries that offset through to the output.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigInputTextCursorBlink = false;  // a blinking caret would need a pass every blink
    // KeyMap tells ImGui which KeysDown entry stands for each key it handles itself, such as for
    // caret movement or clipboard shortcuts.
    io.KeyMap[ImGuiKey_Tab] = key_index(Key::tab);
    io.KeyMap[ImGuiKey_LeftArrow] = key_index(Key::arrow_left);
    io.KeyMap[ImGuiKey_RightArrow] = key_index(Key::arrow_right);
    io.KeyMap[ImGuiKey_UpArrow] = key_index(Key::arrow_up);
    io.KeyMap[ImGuiKey_DownArrow] = key_index(Key::arrow_down);
    io.KeyMap[ImGuiKey_PageUp] = key_index(Key::page_up);
    io.KeyMap[ImGuiKey_PageDown] = key_index(Key::page_down);
    io.KeyMap[ImGuiKey_Home] = key_index(Key::home);
    io.KeyMap[ImGuiKey_End] = key_index(Key::end);
    io.KeyMap[ImGuiKey_Insert] = key_index(Key::insert);
    io.KeyMap[ImGuiKey_Delete] = key_index(Key::del);
    io.KeyMap[ImGuiKey_Backspace] = key_index(Key::backspace);
    io.KeyMap[ImGuiKey_Space] = key_index(Key::space);
    io.KeyMap[ImGuiKey_Enter] = key_index(Key::enter);
    io.KeyMap[ImGuiKey_Escape] = key_index(Key::escape);
    // Both enter keys read the same entry, as the toolkit's key set feeds them through one key.
    io.KeyMap[ImGuiKey_KeyPadEnter] = key_index(Key::enter);
    io.KeyMap[ImGuiKey_A] = key_index(Key::a);
    io.KeyMap[ImGuiKey_C] = key_index(Key::c);
    io.KeyMap[ImGuiKey_V] = key_index(Key::v);
    io.KeyMap[ImGuiKey_X] = key_index(Key::x);
    io.KeyMap[ImGuiKey_Y] = key_index(Key::y);
    io.KeyMap[ImGuiKey_Z] = key_index(Key::z);
    io.MousePos = k_gone_pos;
    apply_visuals_to_style();
}

GuiContext::Impl::~Impl() {
    {
        ContextScope scope(imgui);
        ImGui::DestroyContext(imgui);
    }
    // Handles that outlive the context find no queue and free nothing:
    // the renderer that drew this context is rebuilt with it.
    textures.reset();
}

// Folds a 64-bit id into ImGui's 32 bits by XORing its halves. Zero means "no item" in ImGui and
// in topmost_in, so it is replaced: 0x0000000500000005 folds to 0 and becomes 1.
std::uint32_t GuiContext::Impl::imgui_id(Id id) {
    const auto v = static_cast<std::uint32_t>(id.value ^ (id.value >> 32));
    return v == 0 ? 1u : v;
}

// Falls back from the family asked for to the proportional family and then to the built-in face.
// The list returned is never empty, but a name in it may have no entry in font_data. The built-in
// list is static so that a reference to it stays valid.
const std::vector<std::string>& GuiContext::Impl::family_faces(const FontFamily& family) const {
    if (auto it = fonts.families.find(family); it != fonts.families.end() && !it->second.empty()) {
        return it->second;
    }
    static const std::vector<std::string> builtin{k_builtin_font_name};
    if (auto it = fonts.families.find(FontFamily::proportional());
        it != fonts.families.end() && !it->second.empty()) {
        return it->second;
    }
    return builtin;
}

// Finds the font to draw with in this pass and records its pixel size as wanted. It does not touch
// the atlas, since fonts already used in this pass must stay alive. The result is null only when
// no font can be offered, for instance before the first atlas is built.
ImFont* GuiContext::Impl::font_for(const FontId& font) {
    // A small ring of recent answers that avoids the map lookups. An entry counts only in the pass
    // that stored it, because the next pass may rebuild the atlas and free the font.
    for (const auto& r : recent_fonts) {
        if (r.font && r.pass == pass_count && r.size == font.size && r.kind == font.family.kind &&
            r.name == font.family.name)
            return r.font;
    }
    // A size that is NaN, infinite, zero or negative is replaced by the body text size.
    const float size =
        std::isfinite(font.size) && font.size > 0.0f ? font.size : spacing.body_text_size;
    // Fonts are baked per whole physical pixel: 14 points at 1.5 pixels per point asks for 21 px.
    const int px = std::max(1, static_cast<int>(std::lround(size * ppp)));
    FontFamily family = font.family;
    // A name without a definition shares the proportional family's key, so unknown names do not
    // each take up room in the atlas.
    if (family.kind == FontFamily::Kind::name && !fonts.families.count(family)) {
        family = FontFamily::proportional();
    }
    const FontKey key{family, px};
    // Stamps the key with the current pass. The rebuild bakes the keys in `wanted` and drops those
    // whose stamp is old.
    wanted[key] = pass_count;
    // Only exact matches enter the ring. The nearest-size substitute below is looked up again on
    // each call, which also keeps atlas_missing raised.
    if (auto it = baked.find(key); it != baked.end()) {
        recent_fonts[recent_next] = {font.family.kind, font.family.name, font.size, pass_count,
                                     it->second};
        recent_next = (recent_next + 1) % recent_fonts.size();
        return it->second;
    }
    // Not baked at this size: draw with the nearest size of the family now,
    // bake the exact size before the next pass and repaint then.
    atlas_missing = true;
    repaint_requested = true;
    ImFont* best = nullptr;
    int best_diff = 1 << 30;
    for (const auto& [k, f] : baked) {
        if (k.family != family) continue;
        const int diff = std::abs(k.pixels - px);
        if (diff < best_diff) {
            best_diff = diff;
            best = f;
        }
    }
    // Nothing is baked for this family yet, so its text borrows the first font, which is the
    // default one, for this pass.
    if (!best && !baked.empty()) best = atlas.Fonts.Size > 0 ? atlas.Fonts[0] : nullptr;
    return best;
}

// Must run before NewFrame with this context selected: a rebuild frees the ImFont objects, which a
// running frame would still point to. It returns early when the wanted sizes are already baked at
// the current scale.
void GuiContext::Impl::rebuild_atlas_if_needed() {
    const FontKey default_key{
        FontFamily::proportional(),
        std::max(1, static_cast<int>(std::lround(spacing.body_text_size * ppp)))};
    // Stamped on each pass, so the default font stays wanted even if no text uses it. A changed
    // body text size shows up here as a key that is not baked.
    wanted[default_key] = pass_count;
    if (ppp != baked_ppp) {
        // Keep the families in use, at the sizes the new scale needs.
        std::map<FontKey, std::uint64_t> rescaled;
        for (const auto& [k, used] : wanted) {
            // Converts a key from the old scale to the new one by going through points: 21 px
            // baked at 1.5 is 14 points, which is 28 px at scale 2. Before the first bake there is
            // no old scale, so 1 is used.
            const int px = std::max(
                1, static_cast<int>(std::lround(static_cast<float>(k.pixels) /
                                                (baked_ppp > 0 ? baked_ppp : 1.0f) * ppp)));
            rescaled[FontKey{k.family, px}] = used;
        }
        rescaled[default_key] = pass_count;
        wanted = std::move(rescaled);
    }
    bool missing = fonts_dirty || ppp != baked_ppp || atlas_missing;
    if (!missing) {
        for (const auto& [k, used] : wanted) {
            if (!baked.count(k)) {
                missing = true;
                break;
            }
        }
    }
    if (!missing) return;
    // Forget sizes nobody drew with for a while, so zooming through many
    // sizes does not grow the atlas without bound.
    for (auto it = wanted.begin(); it != wanted.end();) {
        // A size last used in pass 100 is dropped by a rebuild in pass 701 or later. Checking this
        // only during a rebuild means that forgetting a size never causes one.
        if (pass_count > 600 && it->second + 600 < pass_count && !(it->first == default_key)) {
            it = wanted.erase(it);
        } else {
            ++it;
        }
    }
    // Clearing the atlas destroys its fonts, so the pointers in `baked` have to go with them.
    atlas.Clear();
    baked.clear();
    // Builds one font from a family's list of faces. The first face that is found creates the font
    // and later ones are merged into it, adding the glyphs it lacks, so the order of the list is
    // the order of preference.
    const auto add_family = [&](const FontKey& key) -> ImFont* {
        ImFont* first = nullptr;
        const auto& faces = family_faces(key.family);
        bool merge = false;
        for (const auto& name : faces) {
            auto it = fonts.font_data.find(name);
            // A listed name without data is skipped, leaving the next face to start or extend the
            // font.
            if (it == fonts.font_data.end()) continue;
            const FontData& data = it->second;
            ImFontConfig cfg;
            // The atlas only points at the bytes, which stay owned by `fonts`. They must not move
            // or change until Build has read them.
            cfg.FontDataOwnedByAtlas = false;
            cfg.MergeMode = merge;
            cfg.FontNo = static_cast<int>(data.index);
            const float px = static_cast<float>(key.pixels) *
                             (data.tweak.scale > 0.0f ? data.tweak.scale : 1.0f);
            cfg.SizePixels = px;
            // The first offset is in points and needs the scale; the second is a fraction of the
            // pixel size, so a factor of 0.1 at 20 px shifts glyphs down by 2 px.
            cfg.GlyphOffset.y = data.tweak.y_offset * ppp + data.tweak.y_offset_factor * px;
            cfg.OversampleH = 1;
            cfg.OversampleV = 1;
            ImFont* f = nullptr;
            if (data.bytes.empty()) {
                cfg.GlyphRanges = k_glyph_ranges;
                f = atlas.AddFontDefault(&cfg);
            } else {
                f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.bytes.data()),
                                               static_cast<int>(data.bytes.size()), px, &cfg,
                                               k_glyph_ranges);
            }
            if (!first) first = f;
            merge = true;
        }
        // None of the listed faces has data, so the built-in font is used and the key still gets a
        // usable font.
        if (!first) {
            ImFontConfig cfg;
            cfg.SizePixels = static_cast<float>(key.pixels);
            first = atlas.AddFontDefault(&cfg);
        }
        return first;
    };
    // The default font first: the library's stock widgets use Fonts[0].
    baked[default_key] = add_family(default_key);
    for (const auto& [k, used] : wanted) {
        if (!baked.count(k)) baked[k] = add_family(k);
    }
    // The builder must be chosen before Build, which is what rasterises the faces added so far.
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = 0;
    if (!atlas.Build()) {
        // A face the builder cannot read: fall back to the built-in face.
        atlas.Clear();
        baked.clear();
        ImFontConfig cfg;
        cfg.SizePixels = static_cast<float>(default_key.pixels);
        ImFont* f = atlas.AddFontDefault(&cfg);
        // All keys share this one font, so lookups still succeed. Text asked for at other sizes
        // uses the glyphs baked at the default size.
        for (const auto& [k, used] : wanted) baked[k] = f;
        baked[default_key] = f;
        atlas.Build();
    }
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    // The atlas comes as white pixels with coverage in alpha. Premultiplying turns a coverage of
    // 128 into 128 in all four channels, matching the premultiplied vertex colours.
    ColorImage image = ColorImage::from_rgba_unmultiplied(static_cast<std::uint32_t>(w),
                                                          static_cast<std::uint32_t>(h), pixels);
    // Each rebuild takes a new id and queues the old one for freeing, so an id always refers to
    // one atlas layout. There is no old id to free on the first build.
    const TextureId id = next_texture_id();
    if (atlas_texture.value != 0) textures->pending.free.push_back(atlas_texture);
    textures->pending.set.push_back(
        {id, ImageDelta{std::move(image), TextureOptions{}, std::nullopt}});
    atlas_texture = id;
    // ImGui copies this id into the commands that draw text and solid shapes, and copy_commands
    // reads it back from there.
    atlas.SetTexID(to_im_texture(id));
    white_uv = atlas.TexUvWhitePixel;
    ImGui::GetIO().FontDefault = baked[default_key];
    fonts_dirty = false;
    atlas_missing = false;
    ++atlas_generation;
    baked_ppp = ppp;
    repaint_requested = true;  // draw again with the exact sizes
}

// Needs the target context to be current. Call it again after changing `visuals` or `spacing`,
// because ImGui keeps its own copy of these values.
void GuiContext::Impl::apply_visuals_to_style() {
    ImGuiStyle& style = ImGui::GetStyle();
    // Fills the whole colour table first, so that roles not set below still have defined values.
    ImGui::StyleColorsDark(&style);
    const auto col = [](Color32 c) {
        std::uint8_t u[4];
        c.to_unmultiplied(u);
        return ImVec4(static_cast<float>(u[0]) / 255.0f, static_cast<float>(u[1]) / 255.0f,
                      static_cast<float>(u[2]) / 255.0f, static_cast<float>(u[3]) / 255.0f);
    };
    const Visuals& v = visuals;
    style.Colors[ImGuiCol_Text] = col(v.text_color());
    style.Colors[ImGuiCol_TextDisabled] = col(v.widgets.noninteractive.fg_stroke.color);
    style.Colors[ImGuiCol_WindowBg] = col(v.window_fill);
    style.Colors[ImGuiCol_ChildBg] = col(Color32::transparent);
    style.Colors[ImGuiCol_PopupBg] = col(v.window_fill);
    style.Colors[ImGuiCol_Border] = col(v.window_stroke.color);
    style.Colors[ImGuiCol_FrameBg] = col(v.widgets.inactive.bg_fill);
    style.Colors[ImGuiCol_FrameBgHovered] = col(v.widgets.hovered.bg_fill);
    style.Colors[ImGuiCol_FrameBgActive] = col(v.widgets.active.bg_fill);
    style.Colors[ImGuiCol_Button] = col(v.widgets.inactive.bg_fill);
    style.Colors[ImGuiCol_ButtonHovered] = col(v.widgets.hovered.bg_fill);
    style.Colors[ImGuiCol_ButtonActive] = col(v.widgets.active.bg_fill);
    style.Colors[ImGuiCol_Header] = col(v.widgets.inactive.bg_fill);
    style.Colors[ImGuiCol_HeaderHovered] = col(v.widgets.hovered.bg_fill);
    style.Colors[ImGuiCol_HeaderActive] = col(v.widgets.active.bg_fill);
    style.Colors[ImGuiCol_SliderGrab] = col(v.widgets.inactive.fg_stroke.color);
    style.Colors[ImGuiCol_SliderGrabActive] = col(v.widgets.active.bg_fill);
    style.Colors[ImGuiCol_CheckMark] = col(v.widgets.active.fg_stroke.color);
    // The selection fill is premultiplied and translucent, with more blue
    // than alpha: it has no straight-alpha form. The library draws the text
    // selection in a stand-in (the nearest straight colour), whose vertices
    // the copy-out gives the premultiplied bytes (restore_raw_colors).
    style.Colors[ImGuiCol_TextSelectedBg] = col(v.selection.bg_fill);
    style.FrameRounding = v.widgets.inactive.rounding;
    style.WindowRounding = v.window_rounding;
    style.ItemSpacing = ImVec2(spacing.item_spacing_x, spacing.item_spacing_y);
    style.FramePadding = ImVec2(spacing.button_padding_x, spacing.button_padding_y);
    style.DisabledAlpha = spacing.disabled_opacity;
}

// Feeds events to ImGui in order, up to the first one that would hide an earlier change. ImGui
// sees only the state at the start of a frame, so a press and release in one batch would cancel
// out. Here the press is applied, and the release and all that follows move to `carry` for the
// next pass.
void GuiContext::Impl::apply_events(std::vector<Event> events) {
    ImGuiIO& io = ImGui::GetIO();
    bool button_changed[k_pointer_button_count] = {};
    bool any_button_changed = false;
    bool moved_while_held = false;
    std::set<int> keys_changed;
    input.events.clear();
    input.scroll_delta = {};
    std::size_t i = 0;
    for (; i < events.size(); ++i) {
        Event& ev = events[i];
        bool stop = false;
        std::visit(
            [&](auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, events::PointerMoved>) {
                    // A move after a button change waits, so that the press
                    // is seen where it happened.
                    if (any_button_changed) {
                        stop = true;
                        return;
                    }
                    io.MousePos = to_im(e.pos);
                    for (int b = 0; b < k_pointer_button_count; ++b) {
                        if (io.MouseDown[b]) moved_while_held = true;
                    }
                } else if constexpr (std::is_same_v<E, events::PointerButtonEvent>) {
                    const auto b = static_cast<int>(e.button);
                    // An unknown button leaves ImGui's state alone, but the event is still
                    // recorded in `input.events`.
                    if (b < 0 || b >= k_pointer_button_count) return;
                    // A button change after a move with a button held waits
                    // too, so that a drag whose moves and release arrive in
                    // one tick is seen with the button still down.
                    if (button_changed[b] || moved_while_held) {
                        stop = true;
                        return;
                    }
                    io.MousePos = to_im(e.pos);
                    io.MouseDown[b] = e.pressed;
                    button_changed[b] = true;
                    any_button_changed = true;
                } else if constexpr (std::is_same_v<E, events::PointerGone>) {
                    io.MousePos = k_gone_pos;
                } else if constexpr (std::is_same_v<E, events::Wheel>) {
                    // 20 units of wheel delta make one ImGui wheel step, so a delta of 60 scrolls
                    // 3 steps. Several wheel events in a pass add up, and `scroll_delta` keeps the
                    // sum undivided.
                    io.MouseWheel += e.delta.y / 20.0f;
                    io.MouseWheelH += e.delta.x / 20.0f;
                    input.scroll_delta = input.scroll_delta + e.delta;
                } else if constexpr (std::is_same_v<E, events::Text>) {
                    io.AddInputCharactersUTF8(e.text.c_str());
                } else if constexpr (std::is_same_v<E, events::KeyEvent>) {
                    const int k = key_index(e.key);
                    // Keeps the index inside ImGui's KeysDown array.
                    if (k < 0 || k >= 512) return;
                    // Only a real change of state counts. A repeated press of a held key passes
                    // through, while a second change of the same key in one pass has to wait.
                    if (io.KeysDown[k] != e.pressed) {
                        if (keys_changed.count(k)) {
                            stop = true;
                            return;
                        }
                        keys_changed.insert(k);
                    }
                    io.KeysDown[k] = e.pressed;
                }
            },
            ev);
        if (stop) break;
        input.events.push_back(std::move(ev));
    }
    // `i` is the event that stopped the loop, or the end. That event was not applied, so it goes
    // first into the carry and order is preserved.
    carry.assign(std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(i)),
                 std::make_move_iterator(events.end()));
    consumed_input = !input.events.empty();
}

// Hit testing works on the rectangles recorded in the previous pass, since those of this pass are
// not known until the UI has run. The old list is set aside, an empty one takes its place, and the
// topmost item under the pointer is worked out for each window.
void GuiContext::Impl::begin_hit_testing() {
    hits_prev.swap(hits);
    hits.clear();
    topmost.clear();
    prev_ids.clear();
    for (const auto& h : hits_prev) prev_ids.push_back(h.id);
    // was_sensed does a binary search, so the ids must be sorted.
    std::sort(prev_ids.begin(), prev_ids.end());
    const ImVec2 p = ImGui::GetIO().MousePos;
    if (!ImGui::IsMousePosValid(&p)) return;
    // Walks backwards because later rectangles lie above earlier ones; the first hit per window
    // wins and further hits in that window are ignored.
    for (auto it = hits_prev.rbegin(); it != hits_prev.rend(); ++it) {
        if (!it->rect.contains(from_im(p))) continue;
        bool seen = false;
        for (const auto& [w, id] : topmost) seen = seen || w == it->window;
        if (!seen) topmost.emplace_back(it->window, it->id);
    }
}

// Returns 0 when nothing in the window is under the pointer. That cannot be confused with an item,
// as imgui_id never yields 0.
std::uint32_t GuiContext::Impl::topmost_in(const void* window) const {
    for (const auto& [w, id] : topmost) {
        if (w == window) return id;
    }
    return 0;
}

bool GuiContext::Impl::was_sensed(std::uint32_t id) const {
    return std::binary_search(prev_ids.begin(), prev_ids.end(), id);
}

// Hands out draw lists from a pool that is kept between passes; run() rewinds the counter, so
// buffers are reused. The lists are held by pointer, so their addresses stay fixed when the pool
// grows.
ImDrawList* GuiContext::Impl::new_slot_list() {
    if (slot_lists_used == slot_lists.size()) {
        slot_lists.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
    }
    return slot_lists[slot_lists_used++].get();
}

// Splices a slot's shapes into `dst`. A slot may contain markers itself, in which case
// copy_commands calls back into this method. An index out of range or a slot without a list adds
// nothing.
void GuiContext::Impl::copy_slot(std::uint32_t index, DrawList& dst) const {
    if (index >= slots.size() || !slots[index].list) return;
    const ImDrawList& src = *slots[index].list;
    // Both bases are taken before appending, as they are where this slot's data will begin.
    const auto vbase = static_cast<std::uint32_t>(dst.vertices.size());
    const auto ibase = static_cast<std::uint32_t>(dst.indices.size());
    append_premultiplied(src.VtxBuffer.Data, static_cast<std::size_t>(src.VtxBuffer.Size),
                         dst.vertices);
    // Has to follow the premultiply step, which has just written the vertices it works on.
    restore_raw_colors(&src, 0, static_cast<std::uint32_t>(src.VtxBuffer.Size),
                       dst.vertices.data() + vbase);
    append_indices(src.IdxBuffer.Data, static_cast<std::size_t>(src.IdxBuffer.Size), dst.indices);
    copy_commands(src, vbase, ibase, dst);
}

// Splices a recording whose vertices are already in output form, so no colour conversion is done.
// Runs lie back to back in the recording, and the two cursors step over one run at a time.
void GuiContext::Impl::copy_replay(std::uint32_t index, DrawList& dst) const {
    if (index >= replays.size() || !replays[index]) return;
    const ShapeCache::Recording& rec = *replays[index];
    const Vertex* vertices = rec.vertices.data();
    const std::uint32_t* indices = rec.indices.data();
    for (const auto& run : rec.runs) {
        const auto vbase = static_cast<std::uint32_t>(dst.vertices.size());
        const auto ibase = static_cast<std::uint32_t>(dst.indices.size());
        dst.vertices.insert(dst.vertices.end(), vertices, vertices + run.vertex_count);
        DrawCommand* last = dst.commands.empty() ? nullptr : &dst.commands.back();
        // A run under the clip and texture of the command before it, whose
        // indices end where this run's begin, extends that command.
        if (last && last->clip_rect == run.clip && last->texture == run.texture &&
            last->index_offset + last->index_count == ibase) {
            // Indices count from their command's vertex_offset, so joining an earlier command
            // means shifting them. With that command at 100 and this run's vertices at 140 the
            // shift is 40, and index 3 becomes 43.
            const std::uint32_t shift = vbase - last->vertex_offset;
            dst.indices.resize(ibase + run.index_count);
            std::uint32_t* out = dst.indices.data() + ibase;
            for (std::uint32_t i = 0; i < run.index_count; ++i) out[i] = indices[i] + shift;
            last->index_count += run.index_count;
        } else {
            dst.indices.insert(dst.indices.end(), indices, indices + run.index_count);
            dst.commands.push_back(
                DrawCommand{run.clip, run.texture, ibase, run.index_count, vbase});
        }
        vertices += run.vertex_count;
        indices += run.index_count;
    }
}

// Translates ImGui's commands into output commands. The caller must have appended the list's
// vertices and indices already, with the bases saying where they start. Spliced shapes land behind
// them in the buffers, but draw order follows the order of the commands, so they still appear at
// their marker's place.
void GuiContext::Impl::copy_commands(const ImDrawList& src, std::uint32_t vertex_base,
                                     std::uint32_t index_base, DrawList& dst) const {
    for (const ImDrawCmd& cmd : src.CmdBuffer) {
        // For marker commands this pointer-sized field holds a plain index, not an address.
        const auto data =
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(cmd.UserCallbackData));
        if (cmd.UserCallback == slot_marker_callback) {
            copy_slot(data, dst);
            continue;
        }
        if (cmd.UserCallback == replay_marker_callback) {
            copy_replay(data, dst);
            continue;
        }
        // Other callbacks are not carried over, and commands without indices draw nothing.
        if (cmd.UserCallback || cmd.ElemCount == 0) continue;
        DrawCommand c;
        // ImGui stores a clip rectangle as its minimum and maximum corners, not as a position and
        // a size.
        c.clip_rect = Rect{{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}};
        c.texture =
            TextureId{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId))};
        c.index_offset = index_base + cmd.IdxOffset;
        c.index_count = cmd.ElemCount;
        c.vertex_offset = vertex_base + cmd.VtxOffset;
        dst.commands.push_back(c);
    }
}

// ---------------------------------------------------------------------------

GuiContext::GuiContext() : impl_(std::make_unique<Impl>()) {}
GuiContext::~GuiContext() = default;

// Requests a repaint even when the new visuals equal the old ones, unlike set_spacing.
void GuiContext::set_visuals(const Visuals& visuals) {
    impl_->visuals = visuals;
    ContextScope scope(impl_->imgui);
    impl_->apply_visuals_to_style();
    impl_->repaint_requested = true;
}

const Visuals& GuiContext::visuals() const {
    return impl_->visuals;
}
const Spacing& GuiContext::spacing() const {
    return impl_->spacing;
}

void GuiContext::set_spacing(const Spacing& spacing) {
    // Setting equal values has no effect, so this can be called on each pass without causing
    // endless repaints.
    if (spacing == impl_->spacing) return;
    impl_->spacing = spacing;
    ContextScope scope(impl_->imgui);
    impl_->apply_visuals_to_style();
    impl_->repaint_requested = true;
}

// Only stores the definitions and marks them dirty. The atlas is rebuilt at the start of the next
// pass, because fonts may be in use right now.
void GuiContext::set_fonts(FontDefinitions definitions) {
    impl_->fonts = std::move(definitions);
    impl_->fonts_dirty = true;
    impl_->repaint_requested = true;
}

const FontDefinitions& GuiContext::fonts() const {
    return impl_->fonts;
}

// Reports the value last set, which takes effect at the next pass; pixels_per_point still gives
// the scale of the latest pass until then.
float GuiContext::zoom_factor() const {
    return impl_->pending_zoom;
}

void GuiContext::set_zoom_factor(float zoom) {
    // NaN, infinity, zero and negative values are ignored, and the old zoom stays.
    if (!std::isfinite(zoom) || !(zoom > 0.0f)) return;
    if (zoom != impl_->pending_zoom) impl_->repaint_requested = true;
    impl_->pending_zoom = zoom;
}

float GuiContext::pixels_per_point() const {
    return impl_->ppp;
}

void GuiContext::request_repaint() {
    impl_->repaint_requested = true;
}

void GuiContext::request_repaint_after(double seconds) {
    // Of several requests the soonest one wins. NaN has no place in that ordering and is dropped.
    if (std::isnan(seconds)) return;
    if (seconds <= 0.0) {
        impl_->repaint_requested = true;
        return;
    }
    impl_->repaint_after = std::min(impl_->repaint_after, seconds);
}

// Input events still waiting in `carry` count as a request, since they need another pass to be
// applied.
bool GuiContext::has_requested_repaint() const {
    return impl_->repaint_requested || !impl_->carry.empty();
}

bool GuiContext::wants_keyboard_input() const {
    return impl_->wants_keyboard;
}

void GuiContext::open_url(std::string url) {
    impl_->urls.push_back(std::move(url));
}

// One id can hold a value for each type, because the type is part of the key. With `create` a
// missing slot is added as an empty std::any; otherwise the result is null.
std::any* GuiContext::temp_slot(Id id, std::type_index type, bool create) {
    const TempKey key{id.value, type};
    auto it = impl_->temp.find(key);
    if (it != impl_->temp.end()) return &it->second;
    if (!create) return nullptr;
    return &impl_->temp[key];
}

void GuiContext::remove_temp_slot(Id id, std::type_index type) {
    impl_->temp.erase(TempKey{id.value, type});
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the signature callers use
TextureHandle GuiContext::load_texture(std::string name, ColorImage image, TextureOptions options) {
    (void)name;  // names are for debugging only; identity is the id
    auto state = std::make_shared<TextureHandle::State>();
    state->id = next_texture_id();
    // The size is copied before the image is moved into the queue below. The upload itself goes
    // out with the output of the next pass to finish.
    state->width = image.width;
    state->height = image.height;
    state->queue = impl_->textures;
    impl_->textures->pending.set.push_back(
        {state->id, ImageDelta{std::move(image), options, std::nullopt}});
    return TextureHandle(std::move(state));
}

// Runs one whole pass under the context scope. The order matters: scale, then atlas, then input,
// then NewFrame, then the UI, then Render, and only then the copy out. If `ui_fn` throws, the
// frame is abandoned and the exception goes on to the caller.
FullOutput GuiContext::run(RawInput raw, const std::function<void(Ui&)>& ui_fn) {
    Impl& d = *impl_;
    ContextScope scope(d.imgui);
    ImGuiIO& io = ImGui::GetIO();

    // The zoom is fixed here for the whole pass, so a change made by the UI cannot mix two scales
    // in one frame.
    d.zoom = d.pending_zoom;
    // A missing or unusable scale keeps the last good one.
    if (raw.native_pixels_per_point && std::isfinite(*raw.native_pixels_per_point) &&
        *raw.native_pixels_per_point > 0.0f) {
        d.native_ppp = *raw.native_pixels_per_point;
    }
    d.ppp = d.native_ppp * d.zoom;
    // Requests made before this pass are served by it.
    d.repaint_requested = false;
    d.repaint_after = std::numeric_limits<double>::infinity();
    ++d.pass_count;

    // Comes after the reset of repaint_requested, so that the repaint a rebuild asks for survives
    // into this pass's output. It also follows the increment of pass_count, which makes the
    // recent-font entries stale before their fonts are freed.
    d.rebuild_atlas_if_needed();

    const Rect screen = raw.screen_rect;
    io.DisplaySize = ImVec2(std::max(1.0f, screen.width()), std::max(1.0f, screen.height()));
    io.DisplayFramebufferScale = ImVec2(d.ppp, d.ppp);
    // Fonts are baked in physical pixels; the library's own widgets lay
    // their text out in points, so its font scale undoes the bake.
    io.FontGlobalScale = 1.0f / d.ppp;
    double dt = raw.predicted_dt > 0.0f ? raw.predicted_dt : 1.0 / 60.0;
    if (raw.time) {
        // The real time step is used once two timestamps are known; before that the predicted one
        // is, or a 60th of a second.
        if (d.last_time) dt = *raw.time - *d.last_time;
        d.last_time = raw.time;
    }
    // ImGui requires a positive step, so a clock that stands still or runs backwards is raised to
    // 0.0001 seconds.
    io.DeltaTime = static_cast<float>(std::max(1e-4, std::isfinite(dt) ? dt : 1.0 / 60.0));
    io.KeyAlt = raw.modifiers.alt;
    io.KeyCtrl = raw.modifiers.ctrl;
    io.KeyShift = raw.modifiers.shift;
    io.KeySuper = false;

    // Events held back by the last pass go ahead of the new ones, so the order in which they
    // arrived is kept.
    std::vector<Event> events = std::move(d.carry);
    d.carry.clear();
    for (auto& e : raw.events) events.push_back(std::move(e));
    d.apply_events(std::move(events));
    ImGui::NewFrame();
    d.in_pass = true;
    // Markers refer to slots and replays by index within one pass, so these lists start empty each
    // time.
    d.slots.clear();
    d.replays.clear();
    d.slot_lists_used = 0;
    d.raw_runs.clear();
    // Follows NewFrame, as does the input snapshot below, because NewFrame works out the mouse
    // delta and the clicked and released flags from the state set above.
    d.begin_hit_testing();

    InputState& in = d.input;
    in.pointer_pos = ImGui::IsMousePosValid(&io.MousePos)
                         ? std::optional<Vec2>(from_im(io.MousePos))
                         : std::nullopt;
    in.pointer_delta = in.pointer_pos ? from_im(io.MouseDelta) : Vec2{};
    for (int b = 0; b < k_pointer_button_count; ++b) {
        in.down[b] = io.MouseDown[b];
        in.pressed[b] = io.MouseClicked[b];
        in.released[b] = io.MouseReleased[b];
    }
    in.modifiers = raw.modifiers;
    // Without a timestamp the clock carries on from its last value by the step used for this
    // frame.
    in.time = raw.time.value_or(in.time + io.DeltaTime);
    in.stable_dt = raw.predicted_dt;
    in.screen_rect = Rect{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};

    // A bare window covering the whole display holds the root Ui. It has no background or
    // decoration and is not raised on focus, so it stays behind other windows.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("##quelm_root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav |
                     ImGuiWindowFlags_NoScrollWithMouse);
    // Popped straight after Begin, so the zero padding, border and rounding apply to this window
    // only and not to those opened inside it.
    ImGui::PopStyleVar(3);
    {
        Ui root(this, Id::from_text("root"), in.screen_rect, in.screen_rect, d.visuals,
                Ui::Direction::top_down);
        try {
            ui_fn(root);
        } catch (...) {
            // The UI may have left windows, popups and style stacks open:
            // unwind them all so the library's checks hold, then drop the
            // frame.
            ImGuiContext& g = *ImGui::GetCurrentContext();
            // Works from the innermost window outwards. The last one on the stack is the implicit
            // window that NewFrame opens, which EndFrame closes itself.
            while (g.CurrentWindowStack.Size > 1) {
                // The stack sizes noted when the window began show which disabled blocks were
                // opened inside it; only those are closed here.
                const ImGuiStackSizes& begun = g.CurrentWindowStack.back().StackSizesOnBegin;
                while (g.DisabledStackSize > begun.SizeOfDisabledStack) ImGui::EndDisabled();
                ImGui::ErrorCheckEndWindowRecover(ignore_recovery_log, nullptr);
                // ImGui insists that child windows are closed with EndChild and others with End.
                if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow) {
                    ImGui::EndChild();
                } else {
                    ImGui::End();
                }
            }
            // EndFrame without Render produces no draw data. Pending textures and links stay
            // queued and go out with the next pass that completes.
            ImGui::EndFrame();
            d.in_pass = false;
            throw;
        }
    }
    ImGui::End();
    ImGui::Render();
    d.in_pass = false;
    // The library updates WantTextInput only at the next frame's start; a
    // text field that took the keyboard in this pass counts now.
    {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        d.wants_keyboard =
            io.WantTextInput || (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID);
        // Only the text field being edited draws a selection.
        d.text_selection_live = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
        d.text_selection_stand_in = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
    }

    FullOutput out;
    // The draw data belongs to ImGui and is valid only until the next frame, so everything is
    // copied into the output.
    const ImDrawData* dd = ImGui::GetDrawData();
    if (dd) {
        out.shapes.lists.lists.reserve(static_cast<std::size_t>(dd->CmdListsCount));
        for (int l = 0; l < dd->CmdListsCount; ++l) {
            const ImDrawList* src = dd->CmdLists[l];
            DrawList dst;
            // Room for the list and the shapes of its slots and replays, so
            // that no spliced shape moves the whole list to a larger buffer.
            std::size_t vertices = static_cast<std::size_t>(src->VtxBuffer.Size);
            std::size_t indices = static_cast<std::size_t>(src->IdxBuffer.Size);
            // All slots and replays are counted for each list, without looking up which list holds
            // their markers. With several lists this reserves more than needed.
            for (const SlotState& slot : d.slots) {
                if (!slot.list) continue;
                vertices += static_cast<std::size_t>(slot.list->VtxBuffer.Size);
                indices += static_cast<std::size_t>(slot.list->IdxBuffer.Size);
            }
            for (const auto& rec : d.replays) {
                vertices += rec->vertices.size();
                indices += rec->indices.size();
            }
            dst.vertices.reserve(vertices);
            dst.indices.reserve(indices);
            append_premultiplied(src->VtxBuffer.Data, static_cast<std::size_t>(src->VtxBuffer.Size),
                                 dst.vertices);
            d.restore_raw_colors(src, 0, static_cast<std::uint32_t>(src->VtxBuffer.Size),
                                 dst.vertices.data());
            append_indices(src->IdxBuffer.Data, static_cast<std::size_t>(src->IdxBuffer.Size),
                           dst.indices);
            // The bases are 0 because `dst` held nothing before this list was copied in.
            d.copy_commands(*src, 0, 0, dst);
            if (!dst.commands.empty()) out.shapes.lists.lists.push_back(std::move(dst));
        }
    }
    // The library hides new windows for a frame and hover lags a frame:
    // after input, and on a context's first passes, one more pass settles.
    if (d.consumed_input || d.pass_count <= 2 || !d.carry.empty() || d.atlas_missing) {
        d.repaint_requested = true;
    }
    // Taken after the UI has run, so textures loaded during the pass go out together with the
    // shapes that use them.
    out.textures_delta = std::move(d.textures->pending);
    d.textures->pending = {};
    out.platform_output.open_urls = std::move(d.urls);
    d.urls.clear();
    // Zero means run again at once, and infinity means that no further pass was asked for.
    out.repaint_delay = d.repaint_requested ? 0.0 : d.repaint_after;
    out.pixels_per_point = d.ppp;
    // What this pass asked for is now in its output; the gate reads new
    // requests only.
    d.repaint_requested = false;
    d.repaint_after = std::numeric_limits<double>::infinity();
    return out;
}

Primitives GuiContext::tessellate(Shapes shapes, float pixels_per_point) {
    (void)pixels_per_point;  // the library tessellated in points already
    // The copy out of the pass already premultiplied the colours.
    return std::move(shapes.lists);
}

}  // namespace quelm_gui
