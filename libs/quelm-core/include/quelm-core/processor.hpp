#pragma once
// Processor: the audio-side object the block driver calls once per sub-block.

#include <cstdint>

#include <quelm-core/audio_buffer.hpp>
#include <quelm-core/event_list.hpp>
#include <quelm-core/process_context.hpp>

namespace quelm_core {

// What the block driver calls once per sub-block: a plugin's audio-side
// object (for the effect, its processor wrapper).
class Processor {
public:
    virtual ~Processor() = default;

    // Processes the frames of `buffer` with the sub-block's events (offsets
    // relative to the sub-block) and returns a status, 0 for success.
    // [audio-thread]
    virtual std::int32_t process(const AudioBuffer& buffer, const EventList& events,
                                 const ProcessContext& context) = 0;
};

}  // namespace quelm_core
