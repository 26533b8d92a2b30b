#pragma once
// The presets library's name for the framework's one result type.

#include <quelm-core/result.hpp>

namespace quelm_utils {

using quelm_core::Result;

}  // namespace quelm_utils
