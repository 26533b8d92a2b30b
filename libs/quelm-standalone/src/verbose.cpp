/*
 * Keeps one process-wide flag, off at start; relaxed access makes it atomic without ordering other
 * memory.
 */
#include <quelm-standalone/verbose.hpp>

#include <atomic>

namespace quelm_standalone {
namespace {
std::atomic<bool> g_verbose{false};
}

bool verbose() noexcept {
    return g_verbose.load(std::memory_order_relaxed);
}
void set_verbose(bool on) noexcept {
    g_verbose.store(on, std::memory_order_relaxed);
}

}  // namespace quelm_standalone
