#pragma once
// The effect's Editor: the framework editor behind it draws; the wrapper
// answers the size questions from the zoom and the compact-view flag at
// the moment they are asked, so a window follows the compact toggle at
// once.

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor.hpp>

#include <memory>

namespace gyrastel {

class EditorWrapper final : public quelm_core::Editor {
public:
    EditorWrapper(std::unique_ptr<quelm_core::Editor> editor,
                  std::shared_ptr<GyrastelParams> params);
    // Drops the framework editor, then the parameter-set share.
    ~EditorWrapper() override;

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
    // Resizes to the stored zoom (a loaded state may carry another), then
    // forwards.
    void state_changed() override;
    std::optional<quelm_core::EditorImage> screenshot() override;

    quelm_core::Editor& inner() { return *editor_; }

private:
    bool compact() const;

    std::unique_ptr<quelm_core::Editor> editor_;
    std::shared_ptr<GyrastelParams> params_;
};

}  // namespace gyrastel
