/*
 * Keeps a channel's count of live senders in step with the RequestSender objects that hold it:
 * construction and copying add one, destruction removes one, and a move passes the registration
 * on. A sender without a channel counts nowhere, and its send returns false.
 */
#pragma once
// The members of RequestSender, for the source file that defines a channel
// (with add_sender, remove_sender and send) and instantiates its sender.

#include <quelm-standalone/request_sender.hpp>

#include <utility>

namespace quelm_standalone {

template <class Request, class Channel>
RequestSender<Request, Channel>::RequestSender(std::shared_ptr<Channel> channel)
    : channel_(std::move(channel)) {
    if (channel_) channel_->add_sender();
}

template <class Request, class Channel>
RequestSender<Request, Channel>::~RequestSender() {
    if (channel_) channel_->remove_sender();
}

template <class Request, class Channel>
RequestSender<Request, Channel>::RequestSender(const RequestSender& other)
    : RequestSender(other.channel_) {}

template <class Request, class Channel>
RequestSender<Request, Channel>& RequestSender<Request, Channel>::operator=(
    const RequestSender& other) {
    if (this != &other) {
        // The copy registers first, and after the swap its destructor releases the old channel.
        // When both share one channel, its count doesn't drop in between.
        RequestSender copy(other);
        std::swap(channel_, copy.channel_);
    }
    return *this;
}

// The source is left with a null channel, so its destructor removes nothing.
template <class Request, class Channel>
RequestSender<Request, Channel>::RequestSender(RequestSender&& other) noexcept
    : channel_(std::move(other.channel_)) {}

template <class Request, class Channel>
RequestSender<Request, Channel>& RequestSender<Request, Channel>::operator=(
    RequestSender&& other) noexcept {
    if (this != &other) {
        if (channel_) channel_->remove_sender();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

template <class Request, class Channel>
bool RequestSender<Request, Channel>::send(Request request) const {
    return channel_ && channel_->send(std::move(request));
}

}  // namespace quelm_standalone
