#include "host_window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quelm_standalone {

WindowSizeLimits size_limits_of(const quelm_core::Editor& editor) {
    WindowSizeLimits l;
    if (editor.can_resize()) {
        if (const auto a = editor.aspect_ratio(); a && a->width != 0 && a->height != 0) {
            l.aspect_present = 1;
            l.aspect_width = a->width;
            l.aspect_height = a->height;
        }
        const quelm_core::EditorSize mn = editor.min_size();
        const quelm_core::EditorSize mx = editor.max_size();
        l.min_width = mn.width;
        l.min_height = mn.height;
        l.max_width = mx.width;
        l.max_height = mx.height;
    } else {
        const quelm_core::EditorSize s = editor.size();
        l.min_width = l.max_width = s.width;
        l.min_height = l.max_height = s.height;
    }
    return l;
}

std::int32_t scale_to_physical(double logical, double scale) noexcept {
    const double v = std::round(logical * scale);  // halves away from zero
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(
        std::clamp(v, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::uint32_t scale_to_logical(std::uint32_t physical, double scale) noexcept {
    if (!(scale > 0.0)) return physical;
    const double v = std::round(static_cast<double>(physical) / scale);
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

PhysicalLimits physical_limits(const WindowSizeLimits& l, double scale) noexcept {
    PhysicalLimits p;
    p.min_width = scale_to_physical(l.min_width, scale);
    p.min_height = scale_to_physical(l.min_height, scale);
    if (l.max_width != k_no_maximum) {
        p.max_width = std::max(p.min_width, scale_to_physical(l.max_width, scale));
    }
    if (l.max_height != k_no_maximum) {
        p.max_height = std::max(p.min_height, scale_to_physical(l.max_height, scale));
    }
    if (l.aspect_present != 0) p.aspect = quelm_core::AspectRatio{l.aspect_width, l.aspect_height};
    return p;
}

HostWindow::HostWindow(HostWindowShell& shell, std::unique_ptr<quelm_core::Editor> editor,
                       std::shared_ptr<ResizeRequestCell> resize_request, HostKeyboard keyboard,
                       std::shared_ptr<std::atomic<std::uint8_t>> midi_stop)
    : shell_(shell),
      editor_(std::move(editor)),
      resize_request_(std::move(resize_request)),
      keyboard_(std::move(keyboard)),
      midi_stop_(std::move(midi_stop)),
      size_(editor_->size()) {
    refresh_limits();
}

HostWindow::~HostWindow() {
    close_editor();
    editor_.reset();
    if (midi_stop_) midi_stop_->store(1);
}

void HostWindow::close_editor() {
    if (editor_closed_) return;
    editor_closed_ = true;
    editor_->close();
}

void HostWindow::refresh_limits() {
    const WindowSizeLimits now = size_limits_of(*editor_);
    const bool hold = request_in_flight_ && now.aspect_present != 0;
    if (limits_installed_ && now == limits_ && hold == aspect_held_) return;
    limits_ = now;
    limits_installed_ = true;
    aspect_held_ = hold;
    WindowSizeLimits installed = now;
    if (hold) {
        // While the window moves to a requested size, a window manager that
        // meets a new aspect first fits the old size to it and may drop the
        // request; the aspect returns with the first resize after it.
        installed.aspect_present = 0;
        installed.aspect_width = installed.aspect_height = 0;
    }
    shell_.apply_limits(installed);
}

void HostWindow::on_resized(std::uint32_t pw, std::uint32_t ph, double scale) {
    const std::uint32_t w = scale_to_logical(pw, scale);
    const std::uint32_t h = scale_to_logical(ph, scale);
    // A layout pass at the old size is no answer to the request.
    if (quelm_core::EditorSize{w, h} != size_before_request_) request_in_flight_ = false;
    if (w != 0 && h != 0 && quelm_core::EditorSize{w, h} != size_) {
        size_ = {w, h};
        if (editor_->set_size(w, h)) {
            const quelm_core::EditorSize e = editor_->size();
            if (e != size_ && e.width != 0 && e.height != 0) {
                // The editor's size wins: the window snaps to it.
                size_ = e;
                shell_.resize_client(e.width, e.height);
            }
        }
    }
    // The editor's answers may depend on its size or view: a window whose
    // limits were read once would hold a compact view at the tall minimum.
    refresh_limits();
}

void HostWindow::on_frame() {
    const std::uint64_t request = resize_request_->exchange(0, std::memory_order_acq_rel);
    if (request == 0) return;
    const auto w = static_cast<std::uint32_t>(request >> 32);
    const auto h = static_cast<std::uint32_t>(request & 0xFFFFFFFFu);
    if (w == 0 || h == 0 || quelm_core::EditorSize{w, h} == size_) return;
    // New limits first: the request may be for a view (compact) whose
    // minimum the old limits would refuse.
    request_in_flight_ = true;
    size_before_request_ = size_;
    refresh_limits();
    shell_.resize_client(w, h);
    size_ = {w, h};
    (void)editor_->set_size(w, h);
    refresh_limits();
}

}  // namespace quelm_standalone
