#pragma once
// The effect's bus layouts, in menu order:
//   0: stereo "Main" in, stereo "Main" out, stereo "Sidechain" aux in
//   1: mono "Main" in,   stereo "Main" out, stereo "Sidechain" aux in
//   2: mono "Main" in,   mono "Main" out,   stereo "Sidechain" aux in
// so 4, 3 and 3 input channels and 2, 2 and 1 output channels.

#include <quelm-core/bus_layout.hpp>

#include <vector>

namespace gyrastel {

// A new list each call.
// [any-thread] & !realtime
std::vector<quelm_core::BusLayout> bus_layouts();

}  // namespace gyrastel
