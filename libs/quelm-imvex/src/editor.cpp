/*
 * Keeps an editor's settings between windows and opens, resizes and closes the child window that
 * shows it. open() copies size, limits, theme, font and parameter values into a new config, while
 * the UI, the scale and the size cell stay shared with the window. Later size requests reach the
 * frame loop through the size cell, a new scale through the shared scale, and new limits through
 * publish_limits().
 */
#include <quelm-imvex/editor.hpp>

#include <quelm-imvex/screenshot.hpp>

#include <quelm-params/params.hpp>

namespace quelm_imvex {

namespace {

// The width takes the upper half: 800 x 600 becomes (800 << 32) | 600, and the window's frame_body
// splits it the same way.
std::uint64_t pack(std::uint32_t w, std::uint32_t h) {
    return (std::uint64_t{w} << 32) | h;
}

}  // namespace

ImvexEditor::ImvexEditor(SharedEditorUi ui, std::shared_ptr<quelm_params::Params> params,
                         std::uint32_t width, std::uint32_t height)
    : params_(std::move(params)),
      size_cell_(std::make_shared<std::atomic<std::uint64_t>>(pack(width, height))),
      ui_(std::move(ui)),
      scale_(std::make_shared<quelm_gui::EditorScale>(x11_system_scale())),
      width_(width),
      height_(height) {}

ImvexEditor::~ImvexEditor() {
    close();
}

quelm_core::EditorSize ImvexEditor::size() const {
    return {width_, height_};
}

void ImvexEditor::open(const quelm_core::ParentWindow& parent,
                       const quelm_core::EditorContext& context) {
    // Opening an open editor replaces its window.
    close();
    // 1. The stored copy shares the host's callbacks, with our own params share.
    context_ = context.with_params(params_);
    // 3. Scale from the parent: the X server's for an X11 parent, else 1.0.
    scale_->set(parent.kind == quelm_core::ParentWindow::Kind::x11 ? x11_system_scale() : 1.0);
    // 4.
    ui_->with([&](EditorUi& ui) { ui.opened(*context_); });
    // 5. Limits.
    EditorWindowConfig cfg(*context_);
    cfg.ui = ui_;
    // The cell is set to 0 further down, which the frame loop reads as no request: logical_size
    // already carries the size, and an old request must not resize the new window.
    cfg.size_cell = size_cell_;
    cfg.scale = scale_;
    cfg.logical_size = {width_, height_};
    // A fixed-size editor passes its present size as both limits.
    cfg.min_size = resizable_ ? min_size_ : quelm_core::EditorSize{width_, height_};
    cfg.max_size = resizable_ ? max_size_ : quelm_core::EditorSize{width_, height_};
    cfg.aspect = aspect_;
    // 6. Parameter ids in declaration order and their values.
    if (params_) {
        for (const auto& info : params_->param_infos()) {
            cfg.param_ids.push_back(info.id);
            cfg.param_values.push_back(context_->normalized(info.id));
        }
    }
    // 7.
    size_cell_->store(0, std::memory_order_release);
    // 8. A fresh device-lost flag, then the child window (2: its GUI context).
    cfg.device_lost = std::make_shared<std::atomic<bool>>(false);
    cfg.theme = theme_;
    cfg.font = font_;
    cfg.spawn_render_thread = spawner_;
    cfg.open_url = open_url_;
    window_ = open_editor_window(parent, "quelm-imvex", std::move(cfg));
}

void ImvexEditor::close() {
    // window_ is emptied before the call, so a repeated or nested close() finds nothing to do.
    if (auto w = std::move(window_)) w->close();
}

void ImvexEditor::idle() {}

void ImvexEditor::set_min_size(quelm_core::EditorSize s) {
    min_size_ = s;
    publish_limits();
}
void ImvexEditor::set_max_size(quelm_core::EditorSize s) {
    max_size_ = s;
    publish_limits();
}
void ImvexEditor::set_aspect_ratio(std::optional<quelm_core::AspectRatio> a) {
    aspect_ = a;
    publish_limits();
}

void ImvexEditor::publish_limits() {
    // A fixed-size window keeps the equal limits that open() gave it; the new values stay stored
    // for a later open().
    if (!window_ || window_->closed() || !resizable_) return;
    window_->window().set_size_limits(min_size_, max_size_, aspect_);
}

bool ImvexEditor::set_size(std::uint32_t width, std::uint32_t height) {
    // A zero side is refused because the frame loop takes a zero half of the cell for no request.
    if (width == 0 || height == 0) return false;
    width_ = width;
    height_ = height;
    size_cell_->store(pack(width, height), std::memory_order_release);
    return true;
}

bool ImvexEditor::can_resize() const {
    return resizable_;
}
bool ImvexEditor::can_maximize() const {
    return maximizable_;
}
quelm_core::EditorSize ImvexEditor::min_size() const {
    return min_size_;
}
quelm_core::EditorSize ImvexEditor::max_size() const {
    return max_size_;
}
std::optional<quelm_core::EditorSize> ImvexEditor::size_hint() const {
    return std::nullopt;
}
std::optional<quelm_core::AspectRatio> ImvexEditor::aspect_ratio() const {
    return aspect_;
}
bool ImvexEditor::extra_flag() const {
    return extra_flag_;
}
void ImvexEditor::set_scale(double scale) {
    scale_->set(scale);
}
void ImvexEditor::set_standalone(bool standalone) {
    standalone_ = standalone;
}

void ImvexEditor::state_changed() {
    // There is no context before the first open(); close() keeps it, so later changes still reach
    // the UI.
    if (!context_) return;
    ui_->with([&](EditorUi& ui) { ui.state_changed(*context_); });
}

std::optional<quelm_core::EditorImage> ImvexEditor::screenshot() {
    return capture_screenshot(quelm_core::EditorContext::offline(params_), width_, height_,
                              static_cast<float>(scale_->get()), font_, theme_, *ui_);
}

}  // namespace quelm_imvex
