#pragma once
// The process-wide verbose flag: written once by the runner before any other
// thread starts, read by every thread of the host to decide whether status
// chatter prints.

namespace quelm_standalone {

// [any-thread]
bool verbose() noexcept;
// Called before other threads exist.
// [main-thread]
void set_verbose(bool on) noexcept;

}  // namespace quelm_standalone
