#pragma once
// Vertex and mesh types: the triangles one GUI pass hands the renderer.

#include <quelm-gui/geometry.hpp>
#include <quelm-gui/texture.hpp>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace quelm_gui {

// One vertex, 20 bytes: position in points, texture coordinate, colour as
// premultiplied RGBA8 (r in the lowest byte). A trivial type (no member
// initialisers), so a pass copies runs of vertices as blocks; Vertex{} and
// a resized vector hold zeros.
struct Vertex {
    float x;
    float y;
    float u;
    float v;
    std::uint32_t color;
};
static_assert(sizeof(Vertex) == 20);
static_assert(std::is_trivial_v<Vertex>);

inline std::uint32_t pack_color(Color32 c) {
    return std::uint32_t{c.r} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.b} << 16) |
           (std::uint32_t{c.a} << 24);
}

// A run of triangles sharing one clip rectangle and one texture. Indices
// are relative to vertex_offset within the list's vertices.
struct DrawCommand {
    Rect clip_rect;  // points
    TextureId texture;
    std::uint32_t index_offset = 0;
    std::uint32_t index_count = 0;
    std::uint32_t vertex_offset = 0;
};

struct DrawList {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawCommand> commands;
};

// The tessellated, clipped meshes of one GUI pass, in drawing order.
struct Primitives {
    std::vector<DrawList> lists;
    bool empty() const { return lists.empty(); }
};

// A free-standing mesh in points (for shapes the painter does not offer).
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    TextureId texture;
};

}  // namespace quelm_gui
