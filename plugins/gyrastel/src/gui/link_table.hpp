#pragma once
// The effect's 41 linkable parameter pairs (menu name, group, left, right
// and link parameter ids) and the stereo link the widgets use over them.

#include <velmora-gui/stereo_link.hpp>

#include <array>
#include <cstddef>
#include <cstdint>

namespace gyrastel {

inline constexpr std::size_t k_link_row_count = 41;
// "Stereo Link": Linked, Adjustable, Unlinked.
inline constexpr std::uint32_t k_stereo_link_id = 0xf4dfcc;

extern const std::array<velmora_gui::LinkRow, k_link_row_count> k_link_table;

// The widget kit's stereo link over the table, with "Stereo Link" as the
// global mode the link menu writes. It holds no data of its own.
class GyrastelStereoLink final : public velmora_gui::TableStereoLink {
public:
    GyrastelStereoLink() : TableStereoLink(k_link_table, k_stereo_link_id) {}
};

// The one instance the panels hand to their widgets.
// [any-thread]
const GyrastelStereoLink& gyrastel_stereo_link();

}  // namespace gyrastel
