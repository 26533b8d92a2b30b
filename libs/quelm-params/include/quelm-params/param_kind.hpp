#pragma once
// What sort of value a parameter holds; Int is a float shown rounded.

#include <cstdint>

namespace quelm_params {

enum class ParamKind : std::uint8_t {
    Float = 0,
    Int = 1,
    Bool = 2,
    Enum = 3,
};

}  // namespace quelm_params
