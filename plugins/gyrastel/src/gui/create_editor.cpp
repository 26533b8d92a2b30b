/*
 * Builds the effect's editor around one shared parameter set: the stored zoom and compact flag
 * give the opening size, the framework editor gets its theme, font and limits, and a wrapper then
 * takes it over to answer later size questions.
 */
#include <gyrastel/editor.hpp>

#include "gui/editor_theme.hpp"
#include "gui/editor_ui.hpp"
#include "gui/editor_wrapper.hpp"
#include "gui/size_rules.hpp"

#include <quelm-imvex/editor.hpp>
#include <velmora-gui/fonts.hpp>

namespace gyrastel {

std::unique_ptr<quelm_core::Editor> create_editor(std::shared_ptr<GyrastelParams> params) {
    // Copied before params is moved into the framework editor below; the wrapper needs its own
    // share to read zoom and compact flag live.
    std::shared_ptr<GyrastelParams> kept = params;
    const std::uint32_t percent =
        effective_zoom_percent(params->zoom_percent.load(std::memory_order_relaxed));
    const bool compact = params->compact_view.load(std::memory_order_relaxed) != 0;
    const quelm_core::EditorSize size = editor_size_at(zoom_factor_of(percent), compact);
    auto editor =
        std::make_unique<quelm_imvex::ImvexEditor>(quelm_imvex::make_editor_ui<GyrastelEditorUi>(),
                                                   std::move(params), size.width, size.height);
    editor->set_theme(editor_theme().visuals);
    editor->set_default_font(velmora_gui::default_font_bytes());
    editor->set_min_size({761, 338});
    editor->set_max_size({3042, 3150});
    editor->set_resizable(true);
    return std::make_unique<EditorWrapper>(std::move(editor), std::move(kept));
}

}  // namespace gyrastel
