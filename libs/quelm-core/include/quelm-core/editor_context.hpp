#pragma once
// EditorContext: the host's services for an editor, in their fixed order.

#include <quelm-core/transport_info.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelm_params {
class Params;
}

namespace quelm_core {

class TaskHandle;

// The host's eleven services for an editor, in their fixed order. A host
// fills every member; each is an independently owned callable. Released in
// table order when the last context sharing them goes.
struct EditorCallbacks {
    std::function<void(std::uint32_t id)> begin_edit;
    std::function<void(std::uint32_t id, double normalized)> set_param;
    std::function<void(std::uint32_t id)> end_edit;
    std::function<bool(std::uint32_t width, std::uint32_t height)> request_resize;  // logical px
    std::function<double(std::uint32_t id)> get_param;                              // normalized
    std::function<double(std::uint32_t id)> get_param_plain;                        // plain
    std::function<std::string(std::uint32_t id)> format_param;
    std::function<float(std::uint32_t meter_id)> get_meter;
    std::function<std::vector<std::uint8_t>()> get_state;
    std::function<void(std::vector<std::uint8_t>&& bytes)> set_state;
    std::function<TransportInfo()> transport;

    EditorCallbacks() = default;
    EditorCallbacks(const EditorCallbacks&) = default;
    EditorCallbacks(EditorCallbacks&&) = default;
    EditorCallbacks& operator=(const EditorCallbacks&) = default;
    EditorCallbacks& operator=(EditorCallbacks&&) = default;
    ~EditorCallbacks();
};

// The one channel through which an editor reaches its host. Copies share
// one set of callbacks (and the task handle); each copy holds its own share
// of the parameter set. Used on the editor's thread.
class EditorContext {
public:
    EditorContext(std::shared_ptr<const EditorCallbacks> callbacks,
                  std::shared_ptr<quelm_params::Params> params,
                  std::shared_ptr<TaskHandle> tasks = nullptr);

    // A context for rendering an editor with no host: edits are dropped,
    // resize requests refused, unknown ids read 0.5 (normalized), 0.0
    // (plain) and format as "0.00"-style text of 0.0; meters read 0, state
    // is empty and the transport is a fixed 120 BPM, 4/4, playing snapshot.
    static EditorContext offline(std::shared_ptr<quelm_params::Params> params);

    // The twelve operations an editor calls, in order.
    void begin_edit(std::uint32_t id) const;
    void set_normalized(std::uint32_t id, double normalized) const;
    void end_edit(std::uint32_t id) const;
    bool request_resize(std::uint32_t width, std::uint32_t height) const;
    double normalized(std::uint32_t id) const;
    double plain(std::uint32_t id) const;
    std::string format(std::uint32_t id) const;
    // Replaces the contents of `out` with the text; `out` keeps its storage.
    void format_param_into(std::uint32_t id, std::string& out) const;
    float meter(std::uint32_t meter_id) const;
    std::vector<std::uint8_t> get_state() const;
    void set_state(std::vector<std::uint8_t>&& bytes) const;
    TransportInfo transport() const;

    const std::shared_ptr<quelm_params::Params>& params() const { return params_; }
    const std::shared_ptr<TaskHandle>& tasks() const { return tasks_; }
    const std::shared_ptr<const EditorCallbacks>& callbacks() const { return callbacks_; }

    // The copy an editor keeps: the same callbacks and tasks with the given
    // parameter-set handle.
    EditorContext with_params(std::shared_ptr<quelm_params::Params> params) const;

private:
    std::shared_ptr<const EditorCallbacks> callbacks_;
    std::shared_ptr<quelm_params::Params> params_;
    std::shared_ptr<TaskHandle> tasks_;
};

// The transport snapshot the offline context reports.
TransportInfo offline_transport();

}  // namespace quelm_core
