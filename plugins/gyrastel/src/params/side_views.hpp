#pragma once
// Builders of the per-side views (side_params.hpp) over a parameter set;
// the set's constructor keeps their results.

#include <gyrastel/side_params.hpp>

namespace gyrastel {

class GyrastelParams;

SideParams side_view(GyrastelParams& params, Side s) noexcept;
ConstSideParams side_view(const GyrastelParams& params, Side s) noexcept;
SideLinks links_view(GyrastelParams& params) noexcept;
ConstSideLinks links_view(const GyrastelParams& params) noexcept;

}  // namespace gyrastel
