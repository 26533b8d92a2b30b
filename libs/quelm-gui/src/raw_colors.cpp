// Premultiplied colours that reach the vertex buffer as they are.
//
// The library keeps straight-alpha colours and the copy-out of a pass
// multiplies them by their alpha. A premultiplied colour with a channel
// above its alpha (the theme's selection fill, 40 % of the accent in
// linear light: (48, 100, 161, 102)) has no straight-alpha form: its
// unmultiplied blue saturates at 255 and comes back as 102. The painter
// marks the vertices of such shapes, and the copy-out writes the source
// bytes into them.

#include "gui_context_impl.hpp"

#include <algorithm>

namespace quelm_gui {

bool survives_unmultiply(Color32 c) {
    // Opaque colours pass unchanged; a fully transparent one draws
    // nothing either way.
    if (c.a == 255 || c.a == 0) return true;
    const ImU32 u = to_imgui_color(c);
    const unsigned a = c.a;
    const auto m = [a](ImU32 ch) { return ((ch & 0xffu) * a + 127u) / 255u; };
    return m(u) == c.r && m(u >> 8) == c.g && m(u >> 16) == c.b;
}

void GuiContext::Impl::note_raw_color(const ImDrawList* list, int vertex_begin, int vertex_end,
                                      Color32 c) {
    if (survives_unmultiply(c)) return;
    const auto begin = static_cast<std::uint32_t>(std::max(vertex_begin, 0));
    const auto end = static_cast<std::uint32_t>(std::max(vertex_end, 0));
    if (end <= begin) return;
    const std::uint32_t packed = pack_color(c);
    // Shapes of one colour in a row (the cells of a selected entry's
    // highlight, a mesh's vertices) make one run.
    if (!raw_runs.empty()) {
        RawColorRun& last = raw_runs.back();
        if (last.list == list && last.end == begin && last.color == packed) {
            last.end = end;
            return;
        }
    }
    raw_runs.push_back(RawColorRun{list, begin, end, packed});
}

void GuiContext::Impl::forget_raw_colors(const ImDrawList* list) {
    std::erase_if(raw_runs, [list](const RawColorRun& r) { return r.list == list; });
}

void GuiContext::Impl::restore_raw_colors(const ImDrawList* src, std::uint32_t first,
                                          std::uint32_t last, Vertex* out) const {
    last = std::min(last, static_cast<std::uint32_t>(src->VtxBuffer.Size));
    for (const RawColorRun& run : raw_runs) {
        if (run.list != src) continue;
        const std::uint32_t begin = std::max(run.begin, first);
        const std::uint32_t end = std::min(run.end, last);
        for (std::uint32_t i = begin; i < end; ++i) {
            Vertex& v = out[i - first];
            // The anti-aliased fringe fades to nothing: it stays 0.
            if ((v.color >> 24) != 0) v.color = run.color;
        }
    }
    if (!text_selection_live) return;
    const std::uint32_t fill = pack_color(visuals.selection.bg_fill);
    for (std::uint32_t i = first; i < last; ++i) {
        if (src->VtxBuffer.Data[i].col == text_selection_stand_in) out[i - first].color = fill;
    }
}

}  // namespace quelm_gui
