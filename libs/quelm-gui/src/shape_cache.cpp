#include "gui_context_impl.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace quelm_gui {

namespace {

ImDrawList* dl(void* p) {
    return static_cast<ImDrawList*>(p);
}

Rect rect_of(const ImVec4& r) {
    return Rect{{r.x, r.y}, {r.z, r.w}};
}

TextureId texture_of(ImTextureID t) {
    return TextureId{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t))};
}

}  // namespace

std::size_t ShapeCache::vertex_count() const {
    return valid_ ? recording_->vertices.size() : 0;
}

bool Painter::replay(ShapeCache& cache, std::uint64_t key) const {
    auto& d = ctx_->impl();
    ImDrawList* list = dl(list_);
    const ImDrawCmdHeader& header = list->_CmdHeader;
    if (!d.in_pass || !cache.valid_ || cache.key_ != key ||
        cache.atlas_generation_ != d.atlas_generation || !(cache.painter_clip_ == clip_) ||
        cache.opacity_ != opacity_ || !(cache.list_clip_ == rect_of(header.ClipRect)) ||
        !(cache.list_texture_ == texture_of(header.TextureId))) {
        return false;
    }
    // A marker in the drawing order: the copy-out of the pass appends the
    // recorded triangles there as they are, so they are neither copied
    // into the library's list nor premultiplied again.
    const auto index = static_cast<std::uintptr_t>(d.replays.size());
    d.replays.push_back(cache.recording_);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the library's pointer-sized user data
    list->AddCallback(replay_marker_callback, reinterpret_cast<void*>(index));
    return true;
}

Painter::RecordStart Painter::begin_record() const {
    const ImDrawList* list = dl(list_);
    RecordStart s;
    s.vertices = static_cast<std::uint32_t>(list->VtxBuffer.Size);
    s.indices = static_cast<std::uint32_t>(list->IdxBuffer.Size);
    s.command = static_cast<std::uint32_t>(std::max(0, list->CmdBuffer.Size - 1));
    s.slots = static_cast<std::uint32_t>(ctx_->impl().slots.size());
    s.vertex_offset = list->_CmdHeader.VtxOffset;
    s.vertex_index = list->_VtxCurrentIdx;
    s.list_clip = rect_of(list->_CmdHeader.ClipRect);
    s.list_texture = texture_of(list->_CmdHeader.TextureId);
    return s;
}

void Painter::end_record(ShapeCache& cache, std::uint64_t key, const RecordStart& start) const {
    const ImDrawList* list = dl(list_);
    cache.valid_ = false;
    // A drawing that crossed into a new vertex window (a list past 64k
    // vertices) or reserved a shape slot is drawn, not kept.
    if (!ctx_->impl().in_pass || list->_CmdHeader.VtxOffset != start.vertex_offset ||
        ctx_->impl().slots.size() != start.slots)
        return;
    const auto vertex_end = static_cast<std::uint32_t>(list->VtxBuffer.Size);
    if (vertex_end < start.vertices) return;
    if (!cache.recording_ || cache.recording_.use_count() != 1) {
        cache.recording_ = std::make_shared<ShapeCache::Recording>();
    }
    ShapeCache::Recording* rec = cache.recording_.get();
    rec->vertices.clear();
    rec->indices.clear();
    rec->runs.clear();
    rec->indices.reserve(static_cast<std::size_t>(list->IdxBuffer.Size) - start.indices);
    // Each run's vertices follow the previous run's: the library writes a
    // shape's vertices and indices under one command.
    std::uint32_t run_base = start.vertex_index;
    // The command open at the start may have been merged into the one
    // before it (an emptied command whose clip matched its predecessor's),
    // so the search starts one earlier; commands wholly before the
    // recording hold none of its indices.
    for (int c = std::max(0, static_cast<int>(start.command) - 1); c < list->CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list->CmdBuffer[c];
        const std::uint32_t first = std::max(cmd.IdxOffset, start.indices);
        const std::uint32_t last = cmd.IdxOffset + cmd.ElemCount;
        if (last <= first) continue;
        if (cmd.UserCallback || cmd.VtxOffset != start.vertex_offset) return;
        std::uint32_t low = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t high = 0;
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t v = list->IdxBuffer[static_cast<int>(i)];
            low = std::min(low, v);
            high = std::max(high, v);
        }
        if (low < run_base) return;
        for (std::uint32_t i = first; i < last; ++i) {
            rec->indices.push_back(list->IdxBuffer[static_cast<int>(i)] - run_base);
        }
        rec->runs.push_back(ShapeCache::Recording::Run{
            rect_of(cmd.ClipRect), texture_of(cmd.TextureId), high + 1 - run_base, last - first});
        run_base = high + 1;
    }
    // Every vertex written belongs to a run, or the recording is not kept.
    if (run_base - start.vertex_index != vertex_end - start.vertices) return;
    append_premultiplied(list->VtxBuffer.Data + start.vertices, vertex_end - start.vertices,
                         rec->vertices);
    // Colours the painter marked as premultiplied at the source are kept
    // as given, as the pass's own copy-out keeps them.
    ctx_->impl().restore_raw_colors(list, start.vertices, vertex_end, rec->vertices.data());
    cache.valid_ = true;
    cache.key_ = key;
    cache.atlas_generation_ = ctx_->impl().atlas_generation;
    cache.painter_clip_ = clip_;
    cache.opacity_ = opacity_;
    cache.list_clip_ = start.list_clip;
    cache.list_texture_ = start.list_texture;
}

}  // namespace quelm_gui
