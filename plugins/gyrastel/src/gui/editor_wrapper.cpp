/*
 * Stands between the host and the framework editor, forwarding drawing and lifetime calls while
 * answering the resize, limit and aspect-ratio questions itself. The limits and the ratio follow
 * the compact flag, read from the shared parameters at each call, so nothing cached needs updating
 * when the flag flips. When a state is loaded, the wrapper also brings the framework editor to the
 * stored zoom's size.
 */
#include "gui/editor_wrapper.hpp"

#include "gui/size_rules.hpp"

namespace gyrastel {

namespace {

// The minimum is half the design, rounded up: 1521 x 974.5 halves to 760.5 x 487.25, hence 761 x
// 488.
constexpr quelm_core::EditorSize k_min_full{761, 488};
constexpr quelm_core::EditorSize k_min_compact{761, 338};
constexpr quelm_core::EditorSize k_max_full{3042, 1950};
constexpr quelm_core::EditorSize k_max_compact{3042, 1350};

}  // namespace

EditorWrapper::EditorWrapper(std::unique_ptr<quelm_core::Editor> editor,
                             std::shared_ptr<GyrastelParams> params)
    : editor_(std::move(editor)), params_(std::move(params)) {}

EditorWrapper::~EditorWrapper() {
    // Reset by hand: members would otherwise be destroyed in reverse order of declaration, params_
    // before editor_.
    editor_.reset();
    params_.reset();
}

bool EditorWrapper::compact() const {
    return params_->compact_view.load(std::memory_order_relaxed) != 0;
}

quelm_core::EditorSize EditorWrapper::size() const {
    return editor_->size();
}
void EditorWrapper::open(const quelm_core::ParentWindow& parent,
                         const quelm_core::EditorContext& context) {
    editor_->open(parent, context);
}
void EditorWrapper::close() {
    editor_->close();
}
void EditorWrapper::idle() {
    editor_->idle();
}
bool EditorWrapper::set_size(std::uint32_t width, std::uint32_t height) {
    return editor_->set_size(width, height);
}
bool EditorWrapper::can_resize() const {
    return true;
}
bool EditorWrapper::can_maximize() const {
    return false;
}
quelm_core::EditorSize EditorWrapper::min_size() const {
    return compact() ? k_min_compact : k_min_full;
}
quelm_core::EditorSize EditorWrapper::max_size() const {
    return compact() ? k_max_compact : k_max_full;
}
std::optional<quelm_core::EditorSize> EditorWrapper::size_hint() const {
    return editor_->size_hint();
}
std::optional<quelm_core::AspectRatio> EditorWrapper::aspect_ratio() const {
    // The casts to whole numbers drop any fraction of the design size.
    return quelm_core::AspectRatio{static_cast<std::uint32_t>(k_design_width),
                                   static_cast<std::uint32_t>(design_height(compact()))};
}
bool EditorWrapper::extra_flag() const {
    return editor_->extra_flag();
}
void EditorWrapper::set_scale(double scale) {
    editor_->set_scale(scale);
}
void EditorWrapper::set_standalone(bool standalone) {
    editor_->set_standalone(standalone);
}

void EditorWrapper::state_changed() {
    // The new size is requested before the state change is forwarded, and only when it differs
    // from the current one.
    const std::uint32_t stored = params_->zoom_percent.load(std::memory_order_relaxed);
    const float zoom = zoom_factor_of(effective_zoom_percent(stored));
    const quelm_core::EditorSize target = editor_size_at(zoom, compact());
    if (editor_->size() != target) editor_->set_size(target.width, target.height);
    editor_->state_changed();
}

std::optional<quelm_core::EditorImage> EditorWrapper::screenshot() {
    return editor_->screenshot();
}

}  // namespace gyrastel
