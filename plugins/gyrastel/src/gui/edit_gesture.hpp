#pragma once
// One complete parameter edit from a click: begin, set, end, in the frame
// of the click.

#include <quelm-core/editor_context.hpp>

#include <cstdint>

namespace gyrastel {

// [main-thread]
inline void edit_once(const quelm_core::EditorContext& ctx, std::uint32_t id, double normalized) {
    ctx.begin_edit(id);
    ctx.set_normalized(id, normalized);
    ctx.end_edit(id);
}

}  // namespace gyrastel
