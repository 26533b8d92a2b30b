#pragma once
// A ring-buffer delay line of 64-bit samples with up to four channels and
// fractional (linear) reads; the engine uses it as its lookahead line (four
// channels) and as its feedback delay line (two channels).
//
// Memory: each channel is an anonymous memory mapping. Its pages are taken
// from the system only when first written, so a fresh 8 MiB channel costs
// nothing until used, growth moves page tables instead of copying, and
// clearing hands the written pages back instead of writing zeros. Growth
// that the system refuses keeps the old size (reads stay inside it) and is
// reported through take_growth_failure for a non-audio thread to log.
//
// Bounded history: an owner that never reads deeper than some delay (the
// engine's lookahead line: 20 ms at most) says so with keep_history. The
// line then stores only the last history_for(depth) samples of each channel
// however large it grows, and every read within that depth returns exactly
// what the whole ring would hold. Its memory and cache footprint follow the
// depth instead of the size: 2 MiB for four channels at 48 kHz instead of
// 256 MiB once the size has grown for 64x oversampling.
//
// Background memory work: once start_background_release has run, a
// process-wide worker thread takes the page work off the writing thread.
// - clear swaps a largely written channel for a fresh mapping and the
//   worker unmaps the old one, so clear costs microseconds however much
//   was written;
// - the first write to a page would fault into the kernel (a page zeroed)
//   every 512 samples per channel, which at high oversampling is a tenth of
//   the audio thread's time and a real-time hazard. So whenever the write
//   position enters a new window of k_prefault_window samples, the line
//   asks the worker to back the next k_prefault_windows_ahead windows of
//   every channel ahead of time (without touching their contents). It asks
//   only while it writes beyond everything written since the last clear;
//   once the ring has wrapped every page is backed and it stops asking. So
//   the memory a line holds stays the part written since the last clear
//   plus at most k_prefault_windows_ahead windows per channel beyond the
//   window being written. Where the kernel cannot
//   back pages on request (before Linux 5.14, user-mode emulators), lines
//   fault on first write as they do without the worker.
//   The worker never touches a range the line no longer owns: growth,
//   clear and destruction first wait until it is not backing pages of this
//   line, which lasts at most the populate of one window of one channel
//   (16 pages: microseconds, what the writer would spend faulting them).

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora_dsp {

struct PopulateSlot;

// A growth the system refused: the size that was asked for and the size
// the line kept.
struct GrowthFailure {
    std::uint64_t requested_size;
    std::uint64_t kept_size;

    // A one-line warning for the log.
    // [any-thread] & !realtime
    std::string message() const;
};

class LookaheadDelay {
public:
    static constexpr std::uint64_t k_min_size = 1048576;  // samples per channel
    static constexpr std::uint64_t k_headroom = 32;       // samples added to every request
    static constexpr std::size_t k_max_channels = 4;
    // Background prefault granularity: samples per window, and how many
    // windows past the one being written are backed ahead of the writer.
    static constexpr std::uint64_t k_prefault_window = 8192;
    static constexpr std::uint64_t k_prefault_windows_ahead = 2;

    // A line of `channels` (1..4, default 4) zero channels of k_min_size
    // samples, write index 0 and both delays 0. If the system cannot map
    // even that, the program stops (as for any failed allocation). The line
    // enrols with the background worker (whether it runs yet or not) and
    // withdraws at destruction.
    // A line of fewer than four channels serves only the operations on the
    // channels it has (write2 and read_channel for two). A moved-from line
    // may only be destroyed or assigned to.
    // [main-thread] & !realtime
    explicit LookaheadDelay(std::size_t channels = k_max_channels);
    ~LookaheadDelay();
    LookaheadDelay(const LookaheadDelay&) = delete;
    LookaheadDelay& operator=(const LookaheadDelay&) = delete;
    LookaheadDelay(LookaheadDelay&& other) noexcept;
    LookaheadDelay& operator=(LookaheadDelay&& other) noexcept;

    // The ring size that ensure_capacity(len) aims for: the smallest power
    // of two ≥ len + 32 (saturating; 2^20 when that does not fit in 64
    // bits), and at least 2^20.
    // [any-thread]
    static std::uint64_t capacity_for(std::uint64_t len) noexcept;

    // The samples per channel that keep_history(depth) stores: the smallest
    // power of two ≥ depth + 32 (saturating), at least k_prefault_window.
    // [any-thread]
    static std::uint64_t history_for(std::uint64_t depth) noexcept;

    // Makes room for a delay of len samples. Only ever grows; existing
    // samples keep their positions, new ones read 0, the write index and
    // both delays stay. Returns false when the system refused the memory:
    // the line then keeps its old size and the failure is recorded for
    // take_growth_failure. When it remaps, it first waits (spinning) for a
    // populate of this line in progress on the worker to finish. A line
    // with a bounded history grows without taking memory; its stored
    // samples from before position 0 of the ring (those a read deeper than
    // the write index finds), which the larger ring places in its new
    // part, become 0. A page-table operation, no copy; it zeroes at most
    // the bounded history.
    // [audio-thread]
    bool ensure_capacity(std::uint64_t len) noexcept;

    // A promise of the owner: no read of this line goes deeper than depth
    // samples from now on. The first call bounds the history (until then
    // the line stores its whole size); later calls only widen it. Storage
    // never shrinks under content: a line with nothing written since its
    // last clear takes exactly the new history, one holding content keeps
    // at least what it has. Widening beyond what is stored drops the
    // content (every sample reads 0 again; the write index and the delays
    // stay), so owners widen it where the content is reset anyway: after a
    // sample-rate change. Reads deeper than the storage are limited to it,
    // as reads deeper than the size are. Returns false (recorded as for a
    // refused growth) when the system refused the memory; the line then
    // keeps its storage.
    // [audio-thread]
    bool keep_history(std::uint64_t depth) noexcept;

    // Every sample 0, write index 0, both delays 0. Only the part of each
    // channel written (or backed ahead of the writer) since the last clear
    // costs anything: it is dropped in
    // place (time in proportion to it), or, above 1 MiB per channel and
    // with background release started, swapped for a fresh mapping. Like
    // growth it first waits for a populate of this line in progress; then
    // prefault requests start again from position 0.
    // [audio-thread]
    void clear() noexcept;

    // Starts the process-wide memory worker that unmaps the memory that
    // clear swaps out and backs pages ahead of the writers (once per
    // process; later calls do nothing; lines made before it are served
    // too). Programs call it at start-up; without it clear frees the pages
    // itself and writers fault on first write. Returns false if the thread
    // could not be started.
    // [main-thread] & !realtime
    static bool start_background_release();

    // True when the worker runs and the system backs pages on request, i.e.
    // when lines prefault ahead of their writers.
    // [any-thread]
    static bool background_prefault_active() noexcept;

    // The growth failure recorded since the last call, if any.
    // [any-thread]
    std::optional<GrowthFailure> take_growth_failure() noexcept;

    // Sample operations, once per sample period in the order write, read,
    // advance (so a delay of 0 reads the sample just written).
    // [audio-thread]
    void write4(double c0, double c1, double c2, double c3) noexcept {
        assert(channel_count_ == 4);
        channels_[0][head_] = c0;
        channels_[1][head_] = c1;
        channels_[2][head_] = c2;
        channels_[3][head_] = c3;
    }
    void write2(double c0, double c1) noexcept {
        assert(channel_count_ >= 2);
        channels_[0][head_] = c0;
        channels_[1][head_] = c1;
    }
    // n sample periods of write2 and advance at once: channel 0 takes
    // c0[0..n), channel 1 c1[0..n). The line ends as after the n periods,
    // for an owner that reads nothing in between.
    void write_block2(const double* c0, const double* c1, std::uint64_t n) noexcept;
    // The same for four channels (write4 and advance).
    void write_block4(const double* c0, const double* c1, const double* c2, const double* c3,
                      std::uint64_t n) noexcept;
    [[gnu::always_inline]] std::array<double, 4> read4(double delay) const noexcept {
        assert(channel_count_ == 4);
        const Tap t = tap(delay);
        return {read_at(0, t), read_at(1, t), read_at(2, t), read_at(3, t)};
    }
    [[gnu::always_inline]] double read_channel(std::size_t channel, double delay) const noexcept {
        return read_at(channel, tap(delay));
    }
    void advance() noexcept {
        // The highest written position since the last clear bounds what
        // clear must hand back.
        if (head_ >= dirty_) {
            dirty_ = head_ + 1;
        }
        write_index_ = (write_index_ + 1) & mask_;
        head_ = (head_ + 1) & storage_mask_;
        if (head_ == next_window_) [[unlikely]] {
            enter_window();
        }
    }

    std::uint64_t size() const noexcept { return size_; }
    std::uint64_t mask() const noexcept { return mask_; }
    // Samples stored per channel: the size, or less with a bounded history.
    std::uint64_t storage() const noexcept { return storage_; }
    std::uint64_t write_index() const noexcept { return write_index_; }
    std::size_t channel_count() const noexcept { return channel_count_; }
    double current_delay() const noexcept { return current_delay_; }
    double target_delay() const noexcept { return target_delay_; }
    void set_current_delay(double samples) noexcept { current_delay_ = samples; }
    void set_target_delay(double samples) noexcept { target_delay_ = samples; }

    // The sample at ring position index & mask of a channel (tests and
    // meters look at the raw ring through it). With a bounded history only
    // the positions within it behind the write index are meaningful.
    double at(std::size_t channel, std::uint64_t index) const noexcept {
        return channels_[channel][index & storage_mask_];
    }

    // The first sample of a channel's storage (storage() samples); for tests and
    // diagnostics that look at the mapping itself (e.g. which pages are
    // resident).
    const double* channel_data(std::size_t channel) const noexcept { return channels_[channel]; }

    // Test seam: the largest storage in samples per channel that growth may
    // map (default: no limit beyond the system's). A larger request fails
    // exactly like a refused mapping.
    void set_size_limit_for_testing(std::uint64_t max_size) noexcept { size_limit_ = max_size; }

private:
    static constexpr double read_limit_of(std::uint64_t storage) noexcept {
        return static_cast<double>(storage - 2);
    }
    // Sets the stored samples per channel and what follows from them.
    void set_storage(std::uint64_t storage) noexcept {
        storage_ = storage;
        storage_mask_ = storage - 1;
        read_limit_ = read_limit_of(storage);
    }

    struct Tap {
        std::uint64_t p;
        std::uint64_t q;
        double f;
        bool direct;
    };

    // Fractional position of a delay: d ≤ 0.0001 reads the sample just
    // written; otherwise d is limited to size − 2 (storage − 2 with a
    // bounded history; NaN reads there too) and split into whole periods
    // and a fraction. The storage holds the latest storage() positions of
    // the ring, so ring position (write index − i) & mask is stored at
    // (head − i) & storage mask.
    [[gnu::always_inline]] Tap tap(double delay) const noexcept {
        if (delay <= 0.0001) {
            return Tap{0, 0, 0.0, true};
        }
        // The comparison is false for NaN, so NaN takes the limit.
        const double d = delay < read_limit_ ? delay : read_limit_;
        // d > 0 here, so truncation is floor. Below 2^63 (every line but
        // an empty one) the whole periods go through the signed
        // conversions, one instruction each where the unsigned ones take a
        // branch and several; the values are the same.
        std::uint64_t i;
        double f;
        if (d < 9223372036854775808.0) [[likely]] {
            const auto whole = static_cast<std::int64_t>(d);
            i = static_cast<std::uint64_t>(whole);
            f = d - static_cast<double>(whole);
        } else {
            i = static_cast<std::uint64_t>(d);
            f = d - static_cast<double>(i);
        }
        const std::uint64_t p = (head_ + storage_ - i) & storage_mask_;
        return Tap{p, (p - 1) & storage_mask_, f, false};
    }

    [[gnu::always_inline]] double read_at(std::size_t channel, const Tap& t) const noexcept {
        assert(channel < channel_count_);
        const double* c = channels_[channel];
        if (t.direct) {
            return c[head_];
        }
        return (1.0 - t.f) * c[t.p] + t.f * c[t.q];
    }

    // The head has reached next_window_ (or the storage changed): asks for
    // the pages ahead when they can still be unbacked, and sets the next
    // point to look.
    [[gnu::cold]] void enter_window() noexcept;
    // n sample periods of writes to the first `channels` channels from
    // c[0..channels) (advanced past what they wrote) and advances.
    void write_block(const double** c, std::size_t channels, std::uint64_t n) noexcept;
    // Remaps every channel to `samples` of storage; false if the system
    // refused (the channels remapped so far keep their new length).
    bool remap_storage(std::uint64_t samples) noexcept;
    // Hands back the first `used` stored samples of every channel (they
    // read 0 again).
    void drop_stored(std::uint64_t used) noexcept;
    void record_failure(std::uint64_t requested, std::uint64_t kept) noexcept;
    // Tells the worker where the channels are now (inside a change).
    void publish_mappings() noexcept;
    void release() noexcept;

    std::array<double*, k_max_channels> channels_{};
    std::array<std::size_t, k_max_channels> mapped_bytes_{};
    std::size_t channel_count_ = 0;
    std::uint64_t write_index_ = 0;  // ring position, below size_
    std::uint64_t size_ = 0;
    std::uint64_t mask_ = 0;
    std::uint64_t head_ = 0;     // stored position of the write index: write_index_ & storage_mask_
    std::uint64_t storage_ = 0;  // a power of two, at most size_
    std::uint64_t storage_mask_ = 0;
    // storage_ − 2 as a double, the deepest read; kept beside storage_
    // because the unsigned conversion costs a branch and several
    // instructions on every read.
    double read_limit_ = read_limit_of(0);
    std::uint64_t history_ = 0;  // bounded history in samples; 0: the whole size
    std::uint64_t dirty_ = 0;    // stored positions [0, dirty_) may hold nonzero samples
    std::uint64_t next_window_ = ~std::uint64_t{0};  // head at which enter_window runs
    PopulateSlot* slot_ = nullptr;  // shared with the worker; moves with the mappings
    double current_delay_ = 0.0;
    double target_delay_ = 0.0;
    std::uint64_t size_limit_ = ~std::uint64_t{0};
    std::atomic<std::uint64_t> failed_request_{0};
    std::atomic<std::uint64_t> failed_kept_{0};
};

}  // namespace velmora_dsp
