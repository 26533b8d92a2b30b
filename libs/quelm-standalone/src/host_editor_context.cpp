#include <quelm-standalone/host_editor_context.hpp>

#include <quelm-core/meter_slots.hpp>
#include <quelm-params/params.hpp>

#include <utility>

namespace quelm_standalone {

quelm_core::EditorContext attach_editor(const SharedPlugin& plugin,
                                        std::shared_ptr<TransportState> transport,
                                        std::shared_ptr<StateMailbox> state_mailbox,
                                        std::shared_ptr<ResizeRequestCell> resize_request) {
    // Two short lock pairs rather than one long hold: the output callback
    // only try-locks and outputs silence while any of them is held. This
    // plugin interface carries no task-pool handle, so the context gets none.
    std::shared_ptr<quelm_params::Params> params;
    {
        auto guard = plugin->mutex.lock();
        params = plugin->instance->params();
    }
    std::shared_ptr<quelm_core::MeterSlots> meters;
    {
        auto guard = plugin->mutex.lock();
        meters = plugin->instance->meters();
    }

    auto cb = std::make_shared<quelm_core::EditorCallbacks>();
    // Begin and end of a gesture mean nothing here: no host records
    // automation, and set_param alone is heard at the next block.
    cb->begin_edit = [](std::uint32_t) {};
    cb->set_param = [params](std::uint32_t id, double normalized) {
        params->set_normalized(id, normalized);
    };
    cb->end_edit = [](std::uint32_t) {};
    cb->request_resize = [cell = std::move(resize_request)](std::uint32_t w, std::uint32_t h) {
        if (w == 0 || h == 0) return false;
        cell->store(pack_resize_request(w, h), std::memory_order_release);
        return true;
    };
    cb->get_param = [params](std::uint32_t id) { return params->get_normalized(id).value_or(0.0); };
    cb->get_param_plain = [params](std::uint32_t id) {
        return params->get_plain(id).value_or(0.0);
    };
    cb->format_param = [params](std::uint32_t id) {
        return params->format_value(id, params->get_plain(id).value_or(0.0))
            .value_or(std::string());
    };
    cb->get_meter = [meters = std::move(meters)](std::uint32_t id) {
        return meters ? meters->load(id) : 0.0f;
    };
    cb->get_state = [plugin]() -> std::vector<std::uint8_t> {
        auto guard = plugin->mutex.lock();
        if (guard.was_poisoned()) return {};
        const auto shared = plugin->instance->shared_state();
        if (!shared) return {};
        return shared->published_copy().value_or(std::vector<std::uint8_t>{});
    };
    cb->set_state = [mailbox = std::move(state_mailbox)](std::vector<std::uint8_t>&& bytes) {
        mailbox->push(std::move(bytes));
    };
    cb->transport = [transport = std::move(transport)] { return transport_info(*transport); };
    return quelm_core::EditorContext(std::move(cb), std::move(params));
}

}  // namespace quelm_standalone
