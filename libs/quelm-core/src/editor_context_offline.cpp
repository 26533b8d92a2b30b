/*
 * Builds an editor context that works without a host: reads come from the given parameter set,
 * edits are ignored, and meters, state and transport return fixed values. A null parameter set is
 * allowed and gives the same fallbacks as an unknown id.
 */
#include <quelm-core/editor_context.hpp>

#include <quelm-params/params.hpp>

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace quelm_core {

EditorContext EditorContext::offline(std::shared_ptr<quelm_params::Params> params) {
    auto cb = std::make_shared<EditorCallbacks>();
    cb->begin_edit = [](std::uint32_t) {};
    cb->set_param = [](std::uint32_t, double) {};  // edits are dropped
    cb->end_edit = [](std::uint32_t) {};
    cb->request_resize = [](std::uint32_t, std::uint32_t) { return false; };
    // Callbacks 5 to 7 each hold their own share of the parameter set.
    cb->get_param = [p = params](std::uint32_t id) {
        return p ? p->get_normalized(id).value_or(0.5) : 0.5;
    };
    cb->get_param_plain = [p = params](std::uint32_t id) {
        return p ? p->get_plain(id).value_or(0.0) : 0.0;
    };
    // The parameter's own text comes first. Without one, the plain value is shown with two
    // decimals, so 3.14159 gives "3.14".
    cb->format_param = [p = params](std::uint32_t id) {
        const double plain = p ? p->get_plain(id).value_or(0.0) : 0.0;
        if (p) {
            if (auto text = p->format_value(id, plain)) return std::move(*text);
        }
        // Handled apart so the spelling does not depend on the formatter, which writes "nan".
        if (std::isnan(plain)) return std::string("NaN");
        // -0 shows as 0.
        return fmt::format("{:.2f}", plain == 0.0 ? 0.0 : plain);
    };
    cb->get_meter = [](std::uint32_t) { return 0.0f; };
    cb->get_state = [] { return std::vector<std::uint8_t>{}; };
    cb->set_state = [](std::vector<std::uint8_t>&& bytes) {
        // Swapping with a temporary frees the storage; clear() would leave the caller's vector
        // holding its capacity.
        std::vector<std::uint8_t>().swap(bytes);
    };
    cb->transport = [] { return offline_transport(); };
    // params is moved only here, after the callbacks above have taken their copies.
    return EditorContext(std::move(cb), std::move(params), nullptr);
}

}  // namespace quelm_core
