#pragma once
// The unbounded request channel between the main thread and each worker
// thread (the output worker, the input control thread, the MIDI thread):
// senders push, the one receiver waits with or without a timeout, and
// learns that the channel is closed once every sender is gone. Senders are
// counted by the public sender handles.
//
// A channel whose last sender goes drops what was still queued: the
// session that sent it is gone, nobody can see what a late request would
// do, and acting on it would only delay the worker's end (a device switch
// would even build a stream, holding the device that a run starting anew
// opens next).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quelm_standalone::detail {

template <class T>
class RequestQueue {
public:
    struct Timeout {};
    struct Closed {};
    using Received = std::variant<T, Timeout, Closed>;

    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }
    void remove_sender() {
        {
            std::lock_guard lock(mutex_);
            if (senders_ > 0) --senders_;
            if (senders_ != 0) return;
            queue_.clear();
        }
        wake_.notify_all();
    }

    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (senders_ == 0) return false;
            queue_.push_back(std::move(value));
        }
        wake_.notify_one();
        return true;
    }

    // Blocks until a request arrives or the channel closes.
    Received receive() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !queue_.empty() || senders_ == 0; });
        return take(lock);
    }

    Received receive_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, timeout, [&] { return !queue_.empty() || senders_ == 0; })) {
            return Timeout{};
        }
        return take(lock);
    }

private:
    Received take(std::unique_lock<std::mutex>&) {
        if (!queue_.empty()) {
            T value = std::move(queue_.front());
            queue_.pop_front();
            return value;
        }
        return Closed{};
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<T> queue_;
    std::size_t senders_ = 0;
};

}  // namespace quelm_standalone::detail
