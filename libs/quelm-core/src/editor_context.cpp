/*
 * Gives an editor one object for edits, parameter reads, meters, state and transport, and forwards
 * each request to a shared table of callbacks. The context adds no checks or caching, so results
 * and threading rules are those of the callbacks behind it. Copies made by with_params share the
 * same table and tasks.
 */
#include <quelm-core/editor_context.hpp>

#include <utility>

namespace quelm_core {

EditorCallbacks::~EditorCallbacks() {
    // Released in table order (members would otherwise go in reverse).
    begin_edit = nullptr;
    set_param = nullptr;
    end_edit = nullptr;
    request_resize = nullptr;
    get_param = nullptr;
    get_param_plain = nullptr;
    format_param = nullptr;
    get_meter = nullptr;
    get_state = nullptr;
    set_state = nullptr;
    transport = nullptr;
}

// The callback table must not be null, since the methods below call through it unchecked.
EditorContext::EditorContext(std::shared_ptr<const EditorCallbacks> callbacks,
                             std::shared_ptr<quelm_params::Params> params,
                             std::shared_ptr<TaskHandle> tasks)
    : callbacks_(std::move(callbacks)), params_(std::move(params)), tasks_(std::move(tasks)) {}

// Nothing here pairs begin_edit with end_edit or tracks open edits; the caller keeps that order.
void EditorContext::begin_edit(std::uint32_t id) const {
    callbacks_->begin_edit(id);
}

void EditorContext::set_normalized(std::uint32_t id, double normalized) const {
    callbacks_->set_param(id, normalized);
}

void EditorContext::end_edit(std::uint32_t id) const {
    callbacks_->end_edit(id);
}

bool EditorContext::request_resize(std::uint32_t width, std::uint32_t height) const {
    return callbacks_->request_resize(width, height);
}

double EditorContext::normalized(std::uint32_t id) const {
    return callbacks_->get_param(id);
}

double EditorContext::plain(std::uint32_t id) const {
    return callbacks_->get_param_plain(id);
}

std::string EditorContext::format(std::uint32_t id) const {
    return callbacks_->format_param(id);
}

// The callback returns a new string, so this saves reallocating the caller's buffer but not the
// formatting itself.
void EditorContext::format_param_into(std::uint32_t id, std::string& out) const {
    const std::string text = callbacks_->format_param(id);
    out.assign(text);  // keeps out's storage when it is large enough
}

float EditorContext::meter(std::uint32_t meter_id) const {
    return callbacks_->get_meter(meter_id);
}

std::vector<std::uint8_t> EditorContext::get_state() const {
    return callbacks_->get_state();
}

// The caller gives up the bytes: the callback receives them as an rvalue and may empty the vector.
void EditorContext::set_state(std::vector<std::uint8_t>&& bytes) const {
    callbacks_->set_state(std::move(bytes));
}

TransportInfo EditorContext::transport() const {
    return callbacks_->transport();
}

// Replaces the held parameter set only. Calls such as normalized() and plain() still go through
// the shared callbacks, which keep reading whatever set they were built on.
EditorContext EditorContext::with_params(std::shared_ptr<quelm_params::Params> params) const {
    return EditorContext(callbacks_, std::move(params), tasks_);
}

// A fixed snapshot with the transport marked as running; repeated calls return the same values, so
// nothing moves between them.
TransportInfo offline_transport() {
    TransportInfo t;
    t.tempo = 120.0;
    t.position_samples = 96000;
    t.position_seconds = 0.0;
    t.position_beats = 4.0;
    t.reserved_a = t.reserved_b = t.reserved_c = 0.0;
    t.time_sig_numerator = 4;
    t.time_sig_denominator = 4;
    t.playing = 1;
    t.reserved_flag_a = t.reserved_flag_b = 0;
    return t;
}

}  // namespace quelm_core
