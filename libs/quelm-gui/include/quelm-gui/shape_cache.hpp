#pragma once
// ShapeCache and CacheKey: a painter's tessellated shapes kept from one pass
// to the next, and the key that says when they are stale.

#include <quelm-gui/color.hpp>
#include <quelm-gui/geometry.hpp>
#include <quelm-gui/mesh.hpp>
#include <quelm-gui/texture.hpp>

#include <cstdint>
#include <memory>
#include <string_view>

namespace quelm_gui {

// The triangles a painter drew once, as the toolkit tessellated them, so a
// later pass puts the same triangles in place without tessellating again
// (Painter::cached). A widget keeps one per part of its picture in the
// context's temporary memory under its own id. What it holds is the
// facade's business: it is replayed only for the key it was recorded with,
// under the same painter clip and opacity, the same clip and texture of the
// draw list and the same font atlas; anything else records it anew.
class ShapeCache {
public:
    // Vertices held (0 before the first recording, or when a recording
    // could not be kept).
    std::size_t vertex_count() const;

    struct Recording;  // the facade's: triangles ready for the renderer

private:
    friend class Painter;
    std::uint64_t key_ = 0;
    std::uint64_t atlas_generation_ = 0;
    Rect painter_clip_;
    float opacity_ = 0.0f;
    Rect list_clip_;
    TextureId list_texture_;
    bool valid_ = false;
    // Shared with the pass that replays it, so a cache dropped or
    // re-recorded during a pass leaves that pass's output whole; reused for
    // the next recording once no pass holds it.
    std::shared_ptr<Recording> recording_;
};

// A 64-bit key over what a drawing depends on (FNV-1a over the bytes of
// each part, in order). Floats count by their bits, so -0 and 0 differ and
// a changed NaN payload counts as a change: a spurious re-recording, never
// a stale picture.
class CacheKey {
public:
    CacheKey& add(std::uint64_t v) { return bytes(&v, sizeof v); }
    CacheKey& add(std::uint32_t v) { return bytes(&v, sizeof v); }
    CacheKey& add(bool v) { return add(std::uint32_t{v ? 1u : 0u}); }
    CacheKey& add(float v) { return bytes(&v, sizeof v); }
    CacheKey& add(double v) { return bytes(&v, sizeof v); }
    CacheKey& add(Vec2 v) { return add(v.x).add(v.y); }
    CacheKey& add(Rect r) { return add(r.min).add(r.max); }
    CacheKey& add(Color32 c) { return add(pack_color(c)); }
    CacheKey& add(TextureId t) { return add(t.value); }
    // The length counts, so ("ab", "c") and ("a", "bc") differ.
    CacheKey& add(std::string_view s) {
        add(std::uint64_t{s.size()});
        return bytes(s.data(), s.size());
    }
    std::uint64_t value() const { return hash_; }

private:
    CacheKey& bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            hash_ = (hash_ ^ p[i]) * 0x100000001b3ull;
        }
        return *this;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace quelm_gui
