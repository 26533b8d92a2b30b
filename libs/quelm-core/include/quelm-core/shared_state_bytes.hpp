#pragma once
// SharedStateBytes: plugin state bytes shared between the audio side and the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <quelm-core/poison_mutex.hpp>

namespace quelm_core {

// Plugin state bytes shared between the audio side and the main thread: a
// working byte buffer that the audio side refreshes after a block (only ever
// try-locked there) and a published snapshot that state queries and saves
// copy out. The two locks are independent and never held together.
//
// This effect writes no bytes: the buffer is emptied once when the
// processor wrapper is created and the snapshot stays absent, so queries get
// empty bytes.
class SharedStateBytes {
public:
    // A new shared instance whose byte buffer has room for `capacity` bytes.
    // [main-thread] & !realtime
    static std::shared_ptr<SharedStateBytes> create(std::size_t capacity);

    explicit SharedStateBytes(std::size_t capacity);
    SharedStateBytes(const SharedStateBytes&) = delete;
    SharedStateBytes& operator=(const SharedStateBytes&) = delete;

    // The audio side's refresh after a block. Never waits: false when the
    // buffer is locked elsewhere or its last holder failed while holding it
    // (then it is released again); otherwise empties the buffer (capacity
    // stays) and returns true.
    // [audio-thread]
    bool try_refresh();

    // A copy of the published snapshot, or none when nothing is published
    // (callers treat none as empty bytes). Waits for the lock; a failure of
    // a previous holder is ignored.
    // [main-thread] & !realtime
    std::optional<std::vector<std::uint8_t>> published_copy();

    // Replaces the published snapshot (none clears it).
    // [main-thread] & !realtime
    void publish(std::shared_ptr<const std::vector<std::uint8_t>> snapshot);

    // When not 0, the wrapper refreshes after every block rather than once.
    std::uint8_t refresh_every_block() const noexcept { return refresh_every_block_; }

    // Access to the working buffer under its lock, for code that fills it.
    // [any-thread] & !realtime
    PoisonMutex& bytes_mutex() noexcept { return bytes_mutex_; }
    std::vector<std::uint8_t>& bytes_unlocked() noexcept { return bytes_; }

private:
    PoisonMutex bytes_mutex_;
    std::vector<std::uint8_t> bytes_;
    PoisonMutex published_mutex_;
    std::shared_ptr<const std::vector<std::uint8_t>> published_;
    std::uint8_t refresh_every_block_ = 0;
};

}  // namespace quelm_core
