#pragma once
// The block driver: one device block cut into sub-blocks at its events and run through a processor.

#include <cstdint>

#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/process_inputs.hpp>
#include <quelm-core/processor.hpp>
#include <quelm-params/params.hpp>

namespace quelm_core {

// Runs one device block of `buffer.frames()` frames through `processor`,
// cut into sub-blocks wherever an event must take effect at its exact
// frame. Split events are Transport events, ParamValue events of parameters
// flagged to split at changes, and kind-22 events with whole-parameter
// scope on such a parameter; a cut lands no earlier than min_sub_block
// frames after the previous one (events before that are applied at the
// start of the current sub-block). Before each sub-block the driver applies
// the events that fall before its end (values through `params.set_plain`,
// transports into `inputs.transport`), copies the sub-block's events into
// `inputs.block_events`, advances a copy of the transport to the sub-block's
// first frame and calls `processor.process`. Output events appended by a
// sub-block are re-timed to the device block (offsets saturate at
// 0xFFFFFFFF). Kind-22 events only split; nothing applies them.
//
// Events at or past the end of the block are never lost: they are applied
// before the last sub-block and reach it at its last frame.
//
// Returns the status of the last process call, 0 for an empty block (no
// call). Allocates nothing once the event lists have their capacity.
// [audio-thread]
std::int32_t call_plugin_process(Processor& processor, quelm_params::Params& params,
                                 const AudioBuffer& buffer, ProcessInputs& inputs);

}  // namespace quelm_core
