#pragma once
// Gives memory mappings back to the system on a background thread.
//
// Unmapping a region whose pages were written costs time in proportion to
// those pages (about a quarter of a second for the 2 GiB that long delay
// lines at 64x hold). A delay line that must read as zero again swaps in a
// fresh mapping, which costs nothing up front, and hands the old one here.

#include <cstddef>

namespace velmora_dsp {

class MappingReaper {
public:
    // The process-wide reaper; its thread starts on the first call, so a
    // first call belongs off the audio thread (delay lines make it when
    // constructed). It is never destroyed, so mappings handed over just
    // before exit are simply dropped with the process.
    // [any-thread]
    static MappingReaper& instance();

    // Queues the mapping [p, p + bytes) for munmap. Returns false, keeping
    // the mapping the caller's, when the queue is full or busy this moment;
    // never blocks.
    // [audio-thread]
    bool try_release(void* p, std::size_t bytes) noexcept;

    // Waits until every queued mapping is unmapped (tests use it).
    // [main-thread & !realtime]
    void drain();

private:
    MappingReaper();
    struct State;
    State* state_;
};

}  // namespace velmora_dsp
