#pragma once
// Gives memory mappings back to the system on a background thread.
//
// Unmapping a region whose pages were written costs time in proportion to
// those pages (about a quarter of a second for the 2 GiB that long delay
// lines at 64x hold). A delay line that must read as zero again swaps in a
// fresh mapping, which costs nothing up front, and hands the old one here.
// The thread runs only once the program starts it, so that code that never
// asks for it (tests, other hosts) stays single-threaded.

#include <cstddef>

namespace velmora_dsp {

class MappingReaper {
public:
    // Starts the process-wide reaper thread (once; later calls do nothing).
    // Returns false if the thread could not be started.
    // [main-thread & !realtime]
    static bool start();

    // The reaper, or null while it has not been started.
    // [any-thread]
    static MappingReaper* get() noexcept;

    // Queues the mapping [p, p + bytes) for munmap. Returns false, keeping
    // the mapping the caller's, when the queue is full or busy this moment;
    // never blocks.
    // [audio-thread]
    bool try_release(void* p, std::size_t bytes) noexcept;

private:
    MappingReaper();
    struct State;
    State* state_;
};

}  // namespace velmora_dsp
