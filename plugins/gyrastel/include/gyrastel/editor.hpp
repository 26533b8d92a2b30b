#pragma once
// The effect's editor: the framework's immediate-mode editor drawing the
// Gyrastel panels, wrapped so that the size rules (zoom, compact view)
// are the effect's own.

#include <gyrastel/gyrastel_params.hpp>
#include <quelm-core/editor.hpp>

#include <memory>

namespace gyrastel {

// Builds the editor over the shared parameter set, sized by its stored zoom
// and compact-view flag. Always answers an editor.
// [main-thread] & !realtime
std::unique_ptr<quelm_core::Editor> create_editor(std::shared_ptr<GyrastelParams> params);

}  // namespace gyrastel
