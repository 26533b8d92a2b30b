#pragma once

// Private: the state behind GuiContext and the bridge to ImGui. Only the
// facade's own sources include this header.

#include <quelm-gui/gui_context.hpp>
#include <quelm-gui/ui.hpp>

#include <imgui.h>

// The facade's sources use ImGui's internal header (imgui_internal.h),
// whose types and functions change between releases without notice: they
// are written against this one release, and another must be checked by hand
// before this number moves.
static_assert(IMGUI_VERSION_NUM == 18600, "quelm-gui is written against Dear ImGui 1.86");

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quelm_gui {

// Texture frees of dropped handles wait here for the next pass's output.
struct TextureQueue {
    TexturesDelta pending;
};

struct TextureHandle::State {
    TextureId id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::weak_ptr<TextureQueue> queue;
    ~State();
};

// A process-wide lock over ImGui's single global context pointer, plus the
// switch to a context for the scope's lifetime (restoring the previous one).
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* ctx);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::unique_lock<std::recursive_mutex> lock_;
    ImGuiContext* previous_;
};

struct FontKey {
    FontFamily family;
    int pixels = 0;
    // NOLINTNEXTLINE(modernize-use-nullptr): a false positive on a defaulted <=>
    friend auto operator<=>(const FontKey&, const FontKey&) = default;
};

struct TempKey {
    std::uint64_t id;
    std::type_index type;
    friend bool operator==(const TempKey&, const TempKey&) = default;
};
// By the id alone: ids are 64-bit hashes already, and hashing the type too
// would hash its name on every lookup; the few types kept under one id
// share a bucket and are told apart by the key's equality.
struct TempKeyHash {
    std::size_t operator()(const TempKey& k) const noexcept {
        return static_cast<std::size_t>(k.id ^ (k.id >> 29));
    }
};

// A shape slot of the current pass: where its marker sits is the marker
// command in the reserving draw list; what replaces it is drawn into a
// draw list of its own and spliced in when the pass's lists are copied out.
struct SlotState {
    Rect clip;
    float opacity = 1.0f;
    ImDrawList* list = nullptr;  // from slot_lists, empty until painted
};

// A run of one draw list's vertices drawn with a premultiplied colour that
// the library's straight-alpha colours cannot carry exactly (a channel
// above its alpha, or one that unmultiplying and multiplying again would
// round): the copy-out of the pass writes `color` into the run's vertices
// as it is, instead of multiplying the library's colour again.
struct RawColorRun {
    const ImDrawList* list = nullptr;
    std::uint32_t begin = 0;  // vertex indices in the list's buffer
    std::uint32_t end = 0;
    std::uint32_t color = 0;  // premultiplied, packed as a Vertex's
};

// One sensed rectangle of a pass, for the next pass's topmost-wins hover.
struct HitRect {
    std::uint32_t id = 0;
    Rect rect;
    const void* window = nullptr;
};

// The triangles of a shape cache, colours premultiplied as the renderer
// takes them: the copy-out of a pass appends them as they are.
struct ShapeCache::Recording {
    // One run of triangles under one clip rectangle and texture; its
    // indices count from the run's first vertex.
    struct Run {
        Rect clip;
        TextureId texture;
        std::uint32_t vertex_count = 0;
        std::uint32_t index_count = 0;
    };
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Run> runs;
};

struct GuiContext::Impl {
    ImFontAtlas atlas;
    ImGuiContext* imgui = nullptr;
    Visuals visuals = Visuals::dark();
    Spacing spacing;
    FontDefinitions fonts = FontDefinitions::defaults();
    bool fonts_dirty = true;

    float zoom = 1.0f;
    float pending_zoom = 1.0f;
    float native_ppp = 1.0f;
    float ppp = 1.0f;
    float baked_ppp = 0.0f;

    bool repaint_requested = false;
    double repaint_after = std::numeric_limits<double>::infinity();

    std::shared_ptr<TextureQueue> textures = std::make_shared<TextureQueue>();
    TextureId atlas_texture;
    ImVec2 white_uv{0.0f, 0.0f};

    std::map<FontKey, ImFont*> baked;
    // The last fonts found baked in this pass: most texts of a pass ask for
    // one of a few fonts in a row, and the lookup then costs no copy of the
    // family's name and no map walk.
    struct RecentFont {
        FontFamily::Kind kind = FontFamily::Kind::proportional;
        std::string name;
        float size = 0.0f;
        std::uint64_t pass = 0;
        ImFont* font = nullptr;
    };
    std::array<RecentFont, 4> recent_fonts;
    std::size_t recent_next = 0;
    std::map<FontKey, std::uint64_t> wanted;  // key -> last pass that used it
    bool atlas_missing = false;
    // Counts atlas rebuilds: glyph and white-pixel coordinates recorded in a
    // shape cache hold only for the atlas they were recorded with.
    std::uint64_t atlas_generation = 0;

    std::vector<SlotState> slots;
    // The shape caches replayed in this pass, by the index their marker
    // command carries.
    std::vector<std::shared_ptr<const ShapeCache::Recording>> replays;
    std::vector<std::unique_ptr<ImDrawList>> slot_lists;  // reused across passes
    std::size_t slot_lists_used = 0;

    std::vector<RawColorRun> raw_runs;  // this pass, in drawing order per list
    // While a text field is being edited, the library draws its selection
    // in its own colour (the selection fill's straight-alpha stand-in);
    // the copy-out gives those vertices the premultiplied fill.
    bool text_selection_live = false;
    ImU32 text_selection_stand_in = 0;

    std::vector<HitRect> hits;       // this pass, in submission order
    std::vector<HitRect> hits_prev;  // the previous pass
    // Per window, the last rectangle of the previous pass under the pointer.
    std::vector<std::pair<const void*, std::uint32_t>> topmost;
    std::vector<std::uint32_t> prev_ids;  // sorted ids of hits_prev
    std::uint32_t dragging = 0;           // the click-and-drag item whose drag started
    std::uint32_t press_count = 0;

    std::vector<Event> carry;
    std::unordered_map<TempKey, std::any, TempKeyHash> temp;
    std::vector<std::string> urls;
    InputState input;
    std::uint64_t pass_count = 0;
    std::optional<double> last_time;
    bool in_pass = false;
    bool consumed_input = false;
    bool wants_keyboard = false;

    Impl();
    ~Impl();

    void rebuild_atlas_if_needed();
    ImFont* font_for(const FontId& font);
    const std::vector<std::string>& family_faces(const FontFamily& family) const;
    void apply_visuals_to_style();
    void apply_events(std::vector<Event> events);
    void begin_hit_testing();
    // The id of the topmost previous-pass rectangle under the pointer in
    // `window`, 0 when none.
    std::uint32_t topmost_in(const void* window) const;
    bool was_sensed(std::uint32_t id) const;
    ImDrawList* new_slot_list();
    void copy_slot(std::uint32_t index, DrawList& dst) const;
    // Marks the vertices [vertex_begin, vertex_end) of `list` as drawn with
    // `c`, when `c` needs it (see RawColorRun).
    void note_raw_color(const ImDrawList* list, int vertex_begin, int vertex_end, Color32 c);
    // Drops the marks of a list that starts over.
    void forget_raw_colors(const ImDrawList* list);
    // Writes the marked colours of `src`'s vertices [first, last) into
    // their copy, `out` holding the copy of vertex `first`: every vertex
    // of a run that the library did not make fully transparent (the
    // anti-aliased fringe) takes the run's colour.
    void restore_raw_colors(const ImDrawList* src, std::uint32_t first, std::uint32_t last,
                            Vertex* out) const;
    void copy_replay(std::uint32_t index, DrawList& dst) const;
    // Appends the commands of `src` to `dst` (whose vertices and indices
    // `src`'s already start at `vertex_base` and `index_base`), splicing in
    // the shapes of slot and replay markers.
    void copy_commands(const ImDrawList& src, std::uint32_t vertex_base, std::uint32_t index_base,
                       DrawList& dst) const;
    static std::uint32_t imgui_id(Id id);
};

ImU32 to_imgui_color(Color32 c);
// Whether `c` comes back byte for byte from its straight-alpha form
// (to_imgui_color) multiplied again as the copy-out does.
bool survives_unmultiply(Color32 c);
inline ImVec2 to_im(Vec2 v) {
    return {v.x, v.y};
}
inline Vec2 from_im(ImVec2 v) {
    return {v.x, v.y};
}
inline ImTextureID to_im_texture(TextureId id) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): ImGui's texture id is a pointer-sized handle
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id.value));
}
TextureId next_texture_id();
// The marker command of a shape slot (its data is the slot's index); never
// called: the copy-out of a pass puts the slot's shape in its place.
void slot_marker_callback(const ImDrawList* list, const ImDrawCmd* cmd);
// The marker command of a replayed shape cache (its data is the index in
// the pass's replays); never called, like the slot marker.
void replay_marker_callback(const ImDrawList* list, const ImDrawCmd* cmd);
// Appends the library's vertices to `out` with their colours premultiplied.
void append_premultiplied(const ImDrawVert* src, std::size_t n, std::vector<Vertex>& out);

}  // namespace quelm_gui
