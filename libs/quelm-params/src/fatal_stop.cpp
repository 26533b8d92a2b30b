/*
 * Writes the message by its length, since a string_view need not be null-terminated, and flushes
 * because abort may not.
 */
#include "fatal_stop.hpp"

#include <cstdio>
#include <cstdlib>

namespace quelm_params::detail {

void fatal_stop(std::string_view message) noexcept {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace quelm_params::detail
