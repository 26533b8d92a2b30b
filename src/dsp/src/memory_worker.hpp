#pragma once
// The delay lines' background memory worker: one process-wide thread that
// takes the page work of the lines off the threads that write them.
//
// It does two jobs.
// - Release: unmapping a region whose pages were written costs time in
//   proportion to those pages (about a quarter of a second for the 2 GiB
//   that long delay lines at 64x hold). A line that must read as zero again
//   swaps in a fresh mapping and hands the old one here. The worker unmaps
//   it in slices so that prefault requests wait at most one slice.
// - Prefault: a line's pages are backed only when first written, and the
//   fault (a page zeroed inside the kernel) would otherwise land on the
//   audio thread every few dozen samples at high oversampling. A line asks
//   for the pages a little ahead of its write position; the worker backs
//   them with MADV_POPULATE_WRITE, which commits writable page-table
//   entries without touching the contents, so it cannot race with the
//   writer's own stores. Kernels before 5.14 (and user-mode emulators)
//   refuse or ignore the advice; a probe at start-up finds out, and then
//   lines fault on first write as they would without the worker.
//
// The thread runs only once the program starts it, so code that never asks
// for it (tests, other hosts) stays single-threaded.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora_dsp {

// What one line shares with the worker. It describes the line's mappings,
// not the line object, so it moves with them when the line is moved.
//
// Handshake (all seq_cst): before remapping, swapping or unmapping a
// channel the owner makes `generation` odd and waits until `busy` is 0; it
// then changes the mappings, publishes the new addresses and makes
// `generation` even again. The worker sets `busy`, re-reads `generation`
// and touches the mapping only when it is even and unchanged, clearing
// `busy` after each populate of one window of one channel. By the store-then-load order
// on both sides, either the owner sees `busy` and waits, or the worker sees
// the odd generation and backs off; so the worker never touches a range the
// line no longer owns, and the owner's wait is bounded by one populate.
// Destruction instead withdraws the slot from the registry, whose lock the
// worker holds while it serves slots, and only then unmaps and frees it.
struct PopulateSlot {
    static constexpr std::size_t k_max_channels = 4;

    explicit PopulateSlot(std::size_t channel_count) noexcept : channels(channel_count) {}

    // Owner side; begin_change spins for at most one populate of one
    // window.
    // [audio-thread]
    void begin_change() noexcept;
    void publish(double* const* bases, const std::size_t* bytes) noexcept;
    void end_change() noexcept;

    // Asks for the pages below window `end_window` (in windows of the line's
    // prefault window size) to be backed in every channel. No effect (and
    // no wake) when it repeats the last request, while the worker is not
    // running or where the kernel refuses to populate.
    // Wait-free: one store and at most one futex wake.
    // [audio-thread]
    void request(std::uint64_t end_window) noexcept;

    const std::size_t channels;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint32_t> busy{0};
    std::atomic<std::uint64_t> requested_end{0};  // windows; 0 = nothing asked
    std::atomic<double*> base[k_max_channels]{};
    std::atomic<std::size_t> mapped_bytes[k_max_channels]{};

    // The worker's own progress (only the worker touches these).
    std::uint64_t done_generation = ~std::uint64_t{0};
    std::uint64_t done_end = 0;  // windows below this are backed in every channel
    std::uint64_t window = 0;    // the window being backed, channel by channel
    std::size_t next_channel = 0;
};

class MemoryWorker {
public:
    // Samples per prefault window and how many windows ahead of the one
    // being written a line asks for.
    static constexpr std::uint64_t k_window_samples = 8192;
    static constexpr std::uint64_t k_windows_ahead = 2;

    // Starts the process-wide worker thread (once; later calls do nothing)
    // and probes whether the kernel honours MADV_POPULATE_WRITE. Returns
    // false if the thread could not be started.
    // [main-thread] & !realtime
    static bool start();

    // The worker, or null while it has not been started.
    // [any-thread]
    static MemoryWorker* get() noexcept;

    // True once the worker runs and the kernel backs pages on request.
    // [any-thread]
    static bool prefault_enabled() noexcept;

    // Lines enrol their slot at construction and withdraw it before they
    // unmap; withdraw waits until the worker is done with the slot. Lines
    // enrol whether or not the worker runs yet, so that a worker started
    // later serves them too.
    // [main-thread] & !realtime
    static void enrol(PopulateSlot* slot);
    static void withdraw(PopulateSlot* slot) noexcept;

    // Queues the mapping [p, p + bytes) for munmap. Returns false, keeping
    // the mapping the caller's, when the queue is full or busy this moment;
    // never blocks.
    // [audio-thread]
    bool try_release(void* p, std::size_t bytes) noexcept;

    // Wakes the worker for new work (no system call while it is awake).
    // [any-thread]
    void wake() noexcept;

private:
    MemoryWorker();
    struct State;
    State* state_;
};

}  // namespace velmora_dsp
