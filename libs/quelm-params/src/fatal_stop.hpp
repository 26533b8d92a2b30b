#pragma once
// Declaration errors stop the program: the message and a newline go to
// stderr, then abort. Input can never reach these.

#include <string_view>

namespace quelm_params::detail {

[[noreturn]] void fatal_stop(std::string_view message) noexcept;

}  // namespace quelm_params::detail
