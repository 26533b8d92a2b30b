#pragma once

#include <quelm-core/editor.hpp>
#include <quelm-gui/editor_scale.hpp>
#include <quelm-gui/visuals.hpp>
#include <quelm-imvex/editor_ui.hpp>
#include <quelm-imvex/editor_window.hpp>
#include <quelm-imvex/window_handle.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quelm_params {
class Params;
}

namespace quelm_imvex {

// The framework's editor for immediate-mode GUIs: owns the plugin's UI
// object, the shared size and scale cells, the optional theme and font, and
// opens the child window that draws it. All operations on the host
// window's thread.
class ImvexEditor final : public quelm_core::Editor {
public:
    // Initial scale: the X server's Xft.dpi / 96 (1.0 when unset).
    ImvexEditor(SharedEditorUi ui, std::shared_ptr<quelm_params::Params> params,
                std::uint32_t width, std::uint32_t height);
    // Closes, then releases the shared handles.
    ~ImvexEditor() override;

    // The sixteen operations.
    quelm_core::EditorSize size() const override;
    void open(const quelm_core::ParentWindow& parent,
              const quelm_core::EditorContext& context) override;
    void close() override;
    void idle() override;
    bool set_size(std::uint32_t width, std::uint32_t height) override;
    bool can_resize() const override;
    bool can_maximize() const override;
    quelm_core::EditorSize min_size() const override;
    quelm_core::EditorSize max_size() const override;
    std::optional<quelm_core::EditorSize> size_hint() const override;
    std::optional<quelm_core::AspectRatio> aspect_ratio() const override;
    bool extra_flag() const override;
    void set_scale(double scale) override;
    void set_standalone(bool standalone) override;
    void state_changed() override;
    std::optional<quelm_core::EditorImage> screenshot() override;

    // Set by a plugin's editor factory after construction.
    void set_theme(std::optional<quelm_gui::Visuals> theme) { theme_ = std::move(theme); }
    void set_default_font(std::optional<std::span<const std::uint8_t>> font) { font_ = font; }
    // The size answers; an open window takes new ones at once, so a view
    // that changes them (a compact one) is not held to the old ratio.
    void set_min_size(quelm_core::EditorSize s);
    void set_max_size(quelm_core::EditorSize s);
    void set_aspect_ratio(std::optional<quelm_core::AspectRatio> a);
    void set_resizable(bool r) { resizable_ = r; }
    void set_maximizable(bool m) { maximizable_ = m; }
    void set_extra_flag(bool f) { extra_flag_ = f; }

    double scale() const { return scale_->get(); }
    bool standalone() const { return standalone_; }
    std::uint64_t size_cell() const { return size_cell_->load(std::memory_order_acquire); }
    // The open window (none when closed).
    EditorWindowHandle* window() const { return window_.get(); }
    const std::optional<quelm_core::EditorContext>& context() const { return context_; }
    // For tests: how open builds the render thread and opens links.
    void set_window_hooks(RenderSpawner spawner, std::function<void(std::string)> open_url) {
        spawner_ = std::move(spawner);
        open_url_ = std::move(open_url);
    }

private:
    void publish_limits();

    std::shared_ptr<EditorWindowHandle> window_;
    std::optional<quelm_gui::Visuals> theme_;
    std::shared_ptr<quelm_params::Params> params_;
    std::shared_ptr<std::atomic<std::uint64_t>> size_cell_;
    SharedEditorUi ui_;
    std::shared_ptr<quelm_gui::EditorScale> scale_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::optional<std::span<const std::uint8_t>> font_;
    quelm_core::EditorSize min_size_{1, 1};
    quelm_core::EditorSize max_size_{0xFFFFFFFFu, 0xFFFFFFFFu};
    std::optional<quelm_core::EditorContext> context_;
    std::optional<quelm_core::AspectRatio> aspect_;
    bool resizable_ = false;
    bool maximizable_ = false;
    bool extra_flag_ = false;
    bool standalone_ = false;
    RenderSpawner spawner_;
    std::function<void(std::string)> open_url_;
};

}  // namespace quelm_imvex
