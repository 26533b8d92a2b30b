#include <velmora-dsp/lookahead_delay.hpp>

#include "memory_worker.hpp"

#include <fmt/format.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace velmora_dsp {

static_assert(LookaheadDelay::k_prefault_window == MemoryWorker::k_window_samples);
static_assert(LookaheadDelay::k_prefault_windows_ahead == MemoryWorker::k_windows_ahead);
// Rings are powers of two of at least k_min_size, so windows tile them.
static_assert(LookaheadDelay::k_min_size % LookaheadDelay::k_prefault_window == 0);

namespace {

// Below this many written bytes per channel, clearing in place is cheaper
// than a fresh mapping and the hand-over.
constexpr std::size_t k_swap_threshold_bytes = std::size_t{1} << 20;

constexpr std::uint64_t k_max_mappable_size =
    std::numeric_limits<std::size_t>::max() / sizeof(double);

std::size_t page_size() noexcept {
    static const std::size_t size = [] {
        const long s = ::sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t{4096};
    }();
    return size;
}

// Anonymous private memory reads as zero until written, and the system
// backs only the pages that are written (or that the worker backs just
// ahead of the writer).
double* map_zero_samples(std::size_t bytes) noexcept {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    // Small pages on purpose: the ring is written sequentially, so the
    // first-touch cost is spread evenly over the samples, where a huge
    // page would zero 2 MiB inside one audio block.
    return static_cast<double*>(p);
}

}  // namespace

std::string GrowthFailure::message() const {
    return fmt::format(
        "Could not reserve memory for a delay line of {} samples per channel; it keeps {} "
        "samples, so longer delays are limited to that.",
        requested_size, kept_size);
}

LookaheadDelay::LookaheadDelay(std::size_t channels)
    : channel_count_(channels < 1 ? 1 : (channels > k_max_channels ? k_max_channels : channels)),
      size_(k_min_size),
      mask_(k_min_size - 1),
      storage_(k_min_size),
      storage_mask_(k_min_size - 1),
      read_limit_(read_limit_of(k_min_size)) {
    // Enrolled before anything is mapped, so that a failed allocation here
    // leaves nothing behind. The worker ignores the slot until asked.
    auto slot = std::make_unique<PopulateSlot>(channel_count_);
    MemoryWorker::enrol(slot.get());
    slot_ = slot.release();
    const std::size_t bytes = static_cast<std::size_t>(k_min_size) * sizeof(double);
    for (std::size_t ch = 0; ch < channel_count_; ++ch) {
        channels_[ch] = map_zero_samples(bytes);
        if (channels_[ch] == nullptr) {
            std::fprintf(stderr, "Out of memory: could not map %zu bytes for a delay line.\n",
                         bytes);
            std::abort();
        }
        mapped_bytes_[ch] = bytes;
    }
    slot_->publish(channels_.data(), mapped_bytes_.data());
    next_window_ = 0;
    enter_window();
}

LookaheadDelay::~LookaheadDelay() {
    release();
}

LookaheadDelay::LookaheadDelay(LookaheadDelay&& other) noexcept
    : channels_(std::exchange(other.channels_, {})),
      mapped_bytes_(std::exchange(other.mapped_bytes_, {})),
      channel_count_(std::exchange(other.channel_count_, 0)),
      write_index_(std::exchange(other.write_index_, 0)),
      size_(std::exchange(other.size_, 0)),
      mask_(std::exchange(other.mask_, 0)),
      head_(std::exchange(other.head_, 0)),
      storage_(std::exchange(other.storage_, 0)),
      storage_mask_(std::exchange(other.storage_mask_, 0)),
      read_limit_(std::exchange(other.read_limit_, read_limit_of(0))),
      history_(std::exchange(other.history_, 0)),
      dirty_(std::exchange(other.dirty_, 0)),
      next_window_(std::exchange(other.next_window_, ~std::uint64_t{0})),
      slot_(std::exchange(other.slot_, nullptr)),
      current_delay_(other.current_delay_),
      target_delay_(other.target_delay_),
      size_limit_(other.size_limit_),
      failed_request_(other.failed_request_.exchange(0)),
      failed_kept_(other.failed_kept_.exchange(0)) {}

LookaheadDelay& LookaheadDelay::operator=(LookaheadDelay&& other) noexcept {
    if (this != &other) {
        release();
        channels_ = std::exchange(other.channels_, {});
        mapped_bytes_ = std::exchange(other.mapped_bytes_, {});
        channel_count_ = std::exchange(other.channel_count_, 0);
        write_index_ = std::exchange(other.write_index_, 0);
        size_ = std::exchange(other.size_, 0);
        mask_ = std::exchange(other.mask_, 0);
        head_ = std::exchange(other.head_, 0);
        storage_ = std::exchange(other.storage_, 0);
        storage_mask_ = std::exchange(other.storage_mask_, 0);
        read_limit_ = std::exchange(other.read_limit_, read_limit_of(0));
        history_ = std::exchange(other.history_, 0);
        dirty_ = std::exchange(other.dirty_, 0);
        next_window_ = std::exchange(other.next_window_, ~std::uint64_t{0});
        slot_ = std::exchange(other.slot_, nullptr);
        current_delay_ = other.current_delay_;
        target_delay_ = other.target_delay_;
        size_limit_ = other.size_limit_;
        failed_request_.store(other.failed_request_.exchange(0));
        failed_kept_.store(other.failed_kept_.exchange(0));
    }
    return *this;
}

void LookaheadDelay::release() noexcept {
    if (slot_ != nullptr) {
        // After this the worker no longer sees the slot, whatever it was
        // asked for.
        MemoryWorker::withdraw(slot_);
        delete slot_;
        slot_ = nullptr;
    }
    for (std::size_t ch = 0; ch < k_max_channels; ++ch) {
        if (channels_[ch] != nullptr) {
            ::munmap(channels_[ch], mapped_bytes_[ch]);
            channels_[ch] = nullptr;
            mapped_bytes_[ch] = 0;
        }
    }
}

std::uint64_t LookaheadDelay::capacity_for(std::uint64_t len) noexcept {
    constexpr std::uint64_t k_top = std::uint64_t{1} << 63;
    // len + 32 saturates, so a request near 2^64 takes the "does not fit"
    // path instead of wrapping to a small size.
    const std::uint64_t n = len > std::numeric_limits<std::uint64_t>::max() - k_headroom
                                ? std::numeric_limits<std::uint64_t>::max()
                                : len + k_headroom;
    std::uint64_t candidate = k_min_size;
    if (n <= k_top) {
        candidate = 1;
        while (candidate < n) {
            candidate <<= 1;
        }
    }
    return candidate > k_min_size ? candidate : k_min_size;
}

std::uint64_t LookaheadDelay::history_for(std::uint64_t depth) noexcept {
    const std::uint64_t n = depth > std::numeric_limits<std::uint64_t>::max() - k_headroom
                                ? std::numeric_limits<std::uint64_t>::max()
                                : depth + k_headroom;
    std::uint64_t candidate = k_prefault_window;
    while (candidate < n && candidate < (std::uint64_t{1} << 63)) {
        candidate <<= 1;
    }
    return candidate;
}

void LookaheadDelay::record_failure(std::uint64_t requested, std::uint64_t kept) noexcept {
    failed_kept_.store(kept, std::memory_order_relaxed);
    failed_request_.store(requested, std::memory_order_release);
}

bool LookaheadDelay::remap_storage(std::uint64_t samples) noexcept {
    if (samples > k_max_mappable_size || samples > size_limit_) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(samples) * sizeof(double);
    // mremap may move the mapping: the worker must not be backing pages
    // at the old address meanwhile.
    if (slot_ != nullptr) {
        slot_->begin_change();
    }
    bool ok = true;
    for (std::size_t ch = 0; ch < channel_count_; ++ch) {
        // A channel may already have this length: an earlier growth that
        // failed part-way leaves the channels it did grow as they are.
        if (mapped_bytes_[ch] == bytes) {
            continue;
        }
        void* p = ::mremap(channels_[ch], mapped_bytes_[ch], bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) {
            ok = false;
            break;
        }
        channels_[ch] = static_cast<double*>(p);
        mapped_bytes_[ch] = bytes;
    }
    if (slot_ != nullptr) {
        // Also after a failure part-way: the channels remapped so far moved.
        slot_->publish(channels_.data(), mapped_bytes_.data());
        slot_->end_change();
    }
    return ok;
}

bool LookaheadDelay::ensure_capacity(std::uint64_t len) noexcept {
    const std::uint64_t candidate = capacity_for(len);
    if (candidate <= size_) {
        return true;
    }
    // The whole ring is stored unless the history is bounded; storage that
    // already holds the bounded history (or more) stays as it is.
    std::uint64_t storage = history_ == 0 ? candidate : std::min(candidate, history_);
    storage = std::max(storage, storage_);
    if (storage > storage_) {
        // Only a line that stored its whole ring gets here, so the stored
        // positions are the ring positions and stay where they are.
        if (!remap_storage(storage)) {
            record_failure(candidate, size_);
            return false;
        }
        set_storage(storage);
    }
    size_ = candidate;
    mask_ = candidate - 1;
    // Before the larger ring's first wrap, the positions older than the
    // write index lie in its new part and read 0. With the whole ring
    // stored they are new storage; with a bounded history they are the
    // stored positions after the head, which are zeroed here (at most the
    // history: 2 MiB at 48 kHz). Once the head has passed them they hold
    // the larger ring's own samples.
    if (storage_ < size_ && write_index_ + 1 < storage_) {
        const std::uint64_t to = std::min(dirty_, storage_);
        if (to > head_ + 1) {
            for (std::size_t ch = 0; ch < channel_count_; ++ch) {
                std::memset(channels_[ch] + head_ + 1, 0,
                            static_cast<std::size_t>(to - head_ - 1) * sizeof(double));
            }
            dirty_ = head_ + 1;
        }
    }
    enter_window();
    return true;
}

bool LookaheadDelay::keep_history(std::uint64_t depth) noexcept {
    const std::uint64_t want = history_for(depth);
    history_ = history_ == 0 ? want : std::max(history_, want);
    std::uint64_t storage = std::min(size_, history_);
    const bool empty = dirty_ == 0;
    if (!empty) {
        storage = std::max(storage, storage_);
    }
    if (storage == storage_) {
        return true;
    }
    if (!remap_storage(storage)) {
        // The channels may now differ in length; the storage stays the
        // shortest of them (the old one) for reads and writes alike, with
        // its content where it was.
        record_failure(storage, storage_);
        return false;
    }
    if (!empty) {
        // Widening beyond what was stored: the stored samples would belong
        // on other positions of the larger storage, so the content goes.
        drop_stored(std::min(dirty_, storage_));
        dirty_ = 0;
    } else if (slot_ != nullptr) {
        // Requests made for the old storage end with it.
        slot_->requested_end.store(0, std::memory_order_relaxed);
    }
    set_storage(storage);
    head_ = write_index_ & storage_mask_;
    enter_window();
    return true;
}

void LookaheadDelay::clear() noexcept {
    std::uint64_t used = dirty_ > head_ + 1 ? dirty_ : head_ + 1;
    if (slot_ != nullptr) {
        // The worker may have backed pages up to the last request, beyond
        // anything written; they go back too.
        const std::uint64_t asked =
            slot_->requested_end.load(std::memory_order_relaxed) * k_prefault_window;
        used = asked > used ? asked : used;
    }
    drop_stored(used < storage_ ? used : storage_);
    write_index_ = 0;
    head_ = 0;
    dirty_ = 0;
    current_delay_ = 0.0;
    target_delay_ = 0.0;
    enter_window();
}

void LookaheadDelay::drop_stored(std::uint64_t used) noexcept {
    const std::size_t page = page_size();
    const std::size_t used_bytes = static_cast<std::size_t>(used) * sizeof(double);
    const std::size_t rounded = ((used_bytes + page - 1) / page) * page;
    // Dropping pages in place or swapping the mapping: the worker must
    // neither back pages of the old content meanwhile nor serve a request
    // made before the drop afterwards.
    if (slot_ != nullptr) {
        slot_->begin_change();
        slot_->requested_end.store(0, std::memory_order_relaxed);
    }
    for (std::size_t ch = 0; ch < channel_count_; ++ch) {
        const std::size_t span = rounded < mapped_bytes_[ch] ? rounded : mapped_bytes_[ch];
        // Much written, and the reaper runs: a fresh mapping reads as zero
        // at once, and the old one is unmapped on the reaper's thread, so
        // the caller does not pay for freeing the pages.
        MemoryWorker* reaper = span >= k_swap_threshold_bytes ? MemoryWorker::get() : nullptr;
        if (reaper != nullptr) {
            double* fresh = map_zero_samples(mapped_bytes_[ch]);
            if (fresh != nullptr) {
                if (reaper->try_release(channels_[ch], mapped_bytes_[ch])) {
                    channels_[ch] = fresh;
                    continue;
                }
                ::munmap(fresh, mapped_bytes_[ch]);
            }
        }
        // Otherwise drop the written pages in place: private anonymous
        // pages read as zero again and their memory goes back, where
        // writing zeros would touch (and keep) every page. Some
        // environments (user-mode emulators) accept the advice without
        // acting on it, so a sentinel checks that the pages really dropped.
        double* c = channels_[ch];
        c[0] = 1.0;
        if (::madvise(c, span, MADV_DONTNEED) != 0 || c[0] != 0.0) {
            std::memset(c, 0, used_bytes > sizeof(double) ? used_bytes : sizeof(double));
        }
    }
    if (slot_ != nullptr) {
        slot_->publish(channels_.data(), mapped_bytes_.data());
        slot_->end_change();
    }
}

void LookaheadDelay::write_block2(const double* c0, const double* c1, std::uint64_t n) noexcept {
    assert(channel_count_ >= 2);
    const double* c[2] = {c0, c1};
    write_block(c, 2, n);
}

void LookaheadDelay::write_block4(const double* c0, const double* c1, const double* c2,
                                  const double* c3, std::uint64_t n) noexcept {
    assert(channel_count_ == 4);
    const double* c[4] = {c0, c1, c2, c3};
    write_block(c, 4, n);
}

void LookaheadDelay::write_block(const double** c, std::size_t channels, std::uint64_t n) noexcept {
    while (n > 0) {
        // Up to the storage's end, and up to the head where advance would
        // next look ahead.
        std::uint64_t part = storage_ - head_;
        if (next_window_ > head_ && next_window_ - head_ < part) {
            part = next_window_ - head_;
        }
        if (part > n) {
            part = n;
        }
        for (std::size_t ch = 0; ch < channels; ++ch) {
            std::memcpy(channels_[ch] + head_, c[ch],
                        static_cast<std::size_t>(part) * sizeof(double));
            c[ch] += part;
        }
        n -= part;
        if (head_ + part > dirty_) {
            dirty_ = head_ + part;
        }
        write_index_ = (write_index_ + part) & mask_;
        head_ = (head_ + part) & storage_mask_;
        if (head_ == next_window_) {
            enter_window();
        }
    }
}

void LookaheadDelay::enter_window() noexcept {
    if (head_ < dirty_) {
        // Behind what was written since the last clear (the storage
        // wrapped): every page below dirty_ is backed. The next one that
        // may not be is at dirty_, which after a wrap is the storage's end,
        // reached only once the storage has grown.
        next_window_ = (dirty_ + k_prefault_window - 1) / k_prefault_window * k_prefault_window;
        return;
    }
    // Writing beyond everything written: the pages ahead are fresh.
    const std::uint64_t window = head_ / k_prefault_window;
    next_window_ = (window + 1) * k_prefault_window;
    if (slot_ != nullptr) {
        // Never past the storage: after a growth the worker would otherwise
        // back the start of the new part long before the writer gets there.
        const std::uint64_t storage_windows = storage_ / k_prefault_window;
        const std::uint64_t end = window + 1 + k_prefault_windows_ahead;
        slot_->request(end < storage_windows ? end : storage_windows);
    }
}

bool LookaheadDelay::start_background_release() {
    return MemoryWorker::start();
}

bool LookaheadDelay::background_prefault_active() noexcept {
    return MemoryWorker::prefault_enabled();
}

std::optional<GrowthFailure> LookaheadDelay::take_growth_failure() noexcept {
    const std::uint64_t requested = failed_request_.exchange(0, std::memory_order_acquire);
    if (requested == 0) {
        return std::nullopt;
    }
    return GrowthFailure{requested, failed_kept_.load(std::memory_order_relaxed)};
}

}  // namespace velmora_dsp
