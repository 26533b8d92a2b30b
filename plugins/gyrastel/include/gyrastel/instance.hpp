#pragma once
// create_instance: a new Gyrastel instance (parameter set and processor wrapper).

#include <memory>

#include <gyrastel/processor_wrapper.hpp>

namespace gyrastel {

// A new plugin instance: a new parameter set behind a shared handle and a
// processor wrapper over it, with no background tasks.
// [main-thread] & !realtime
std::unique_ptr<ProcessorWrapper> create_instance();

}  // namespace gyrastel
