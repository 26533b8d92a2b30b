#pragma once
// ParamInfo: the descriptor of one parameter.

#include <quelm-params/param_kind.hpp>
#include <quelm-params/param_range.hpp>
#include <quelm-params/param_unit.hpp>

#include <cstdint>
#include <string_view>

namespace quelm_params {

// Value events of a parameter with this flag split the processing block at
// their offset, so the change lands on the exact sample.
inline constexpr std::uint32_t k_split_block_at_changes = 0x10;
// Set on every parameter of the framework's sets; nothing tests it.
inline constexpr std::uint32_t k_param_flag_0x01 = 0x01;

struct ParamInfo {
    ParamRange range;  // plain-value range and its mapping
    // The three texts are static literals that outlive every descriptor;
    // the descriptor never owns them, copying one copies the views. Each
    // view's data() is NUL-terminated.
    std::string_view name;          // display name ("Input Gain L")
    std::string_view short_name;    // short display name
    std::string_view extra_text;    // a further text; never read
    double default_value = 0.0;     // plain: variant index for enums, 0/1 for bools
    std::uint32_t id = 0;           // stable id (24 significant bits), stored in state
    std::uint32_t flags = 0;        // k_split_block_at_changes | k_param_flag_0x01 ...
    std::uint8_t reserved_a = 0;    // never read
    std::uint8_t reserved_b = 255;  // never read
    ParamKind kind = ParamKind::Float;
    ParamUnit unit = ParamUnit::None;

    constexpr bool splits_block_at_changes() const noexcept {
        return (flags & k_split_block_at_changes) != 0;
    }
};

}  // namespace quelm_params
