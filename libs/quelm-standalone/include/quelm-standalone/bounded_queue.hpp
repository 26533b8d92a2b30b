#pragma once
// The host's queues are the framework's stamped ring: a fixed-capacity,
// lock-free, multi-producer multi-consumer queue whose force push on a full
// ring hands back the oldest element.

#include <quelm-core/bounded_queue.hpp>

namespace quelm_standalone {

using quelm_core::BoundedQueue;

}  // namespace quelm_standalone
