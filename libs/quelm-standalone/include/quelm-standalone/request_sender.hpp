#pragma once
// The sending end of a worker thread's request channel (the output worker,
// the input control thread, the MIDI thread). Copies share the channel;
// it closes, and the worker ends, when the last copy goes. The channel type
// stays private to its worker's source file, which instantiates the
// sender (request_sender_impl.hpp).

#include <memory>

namespace quelm_standalone {

template <class Request, class Channel>
class RequestSender {
public:
    explicit RequestSender(std::shared_ptr<Channel> channel);
    ~RequestSender();
    RequestSender(const RequestSender& other);
    RequestSender& operator=(const RequestSender& other);
    RequestSender(RequestSender&& other) noexcept;
    RequestSender& operator=(RequestSender&& other) noexcept;

    // False when the channel is closed (the request is then dropped).
    // [any-thread] & !realtime
    bool send(Request request) const;

private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace quelm_standalone
