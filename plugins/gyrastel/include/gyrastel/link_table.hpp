#pragma once
// The effect's stereo links: the 41 left/right parameter pairs with their
// link parameters and menu texts, and the widget kit's StereoLink over them.

#include <velmora-gui/stereo_link.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace gyrastel {

inline constexpr std::size_t k_link_row_count = 41;

// The rows in menu order (by section: Input, Dynamics, Envelope, Output,
// Feedback Delay, Filter Mod). Ids are the parameters' own (gyrastel_params).
// [any-thread]
std::span<const velmora_gui::LinkRow, k_link_row_count> link_table() noexcept;

// The id of the "Stereo Link" parameter (Linked, Adjustable, Unlinked), the
// global mode the link menu writes.
inline constexpr std::uint32_t k_stereo_link_mode_id = 0xF4DFCC;

// The "Stereo Link" parameter's normalized value as the mode
// sync_linked_params takes: variant 2 (1.0) unlinked, variant 1 (0.5)
// adjustable, anything else linked.
// [any-thread]
velmora_gui::LinkMode link_mode_from_normalized(double normalized) noexcept;

// The widget kit's StereoLink over link_table(); it holds no data of its own.
class GyrastelStereoLink final : public velmora_gui::TableStereoLink {
public:
    GyrastelStereoLink() : TableStereoLink(link_table(), k_stereo_link_mode_id) {}
};

}  // namespace gyrastel
